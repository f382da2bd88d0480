#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs them for about SECONDS seconds in
# all: each target runs SECONDS seconds, or its share when the targets outnumber the cores.
#
# Usage: scripts/fuzz.sh SECONDS [bmp|gif|jpeg|png|tiff ...] (every fuzz/Fuzz_<format>.cpp by default)
#
# The corpora live in $FUZZ_DIR/corpus/<format> (default build-fuzz/) and grow from run to run.
# They start from the regression fixtures in tests/data/robust/<format>, the format's fixtures
# in tests/data/, and the public corpus (../shared/testdata, or $SPINDRA_SHARED_TESTDATA) when
# it is there. Crash, leak, timeout and out-of-memory inputs go to $FUZZ_DIR/findings/<format>;
# copy each one into tests/data/robust/<format>/ once it is fixed. The targets run side by
# side, at most $FUZZ_PARALLEL at a time (default: the number of cores). With $FUZZ_FORK=N each
# target runs N libFuzzer workers. Exits non-zero when any target reported a finding.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: scripts/fuzz.sh SECONDS [format ...]}
shift
formats=("$@")
# By default every target: one fuzz/Fuzz_<format>.cpp each.
if [ ${#formats[@]} -eq 0 ]; then
  for source in fuzz/Fuzz_*.cpp; do
    name=${source#fuzz/Fuzz_}
    formats+=("${name%.cpp}")
  done
fi

build=${FUZZ_DIR:-build-fuzz}
shared=${SPINDRA_SHARED_TESTDATA:-../shared/testdata}
parallel=${FUZZ_PARALLEL:-$(nproc)}
fork=${FUZZ_FORK:-0}
if [ ${#formats[@]} -gt "$parallel" ]; then
  seconds=$(( seconds * parallel / ${#formats[@]} ))
  [ "$seconds" -ge 1 ] || seconds=1
fi

scripts/install-deps.sh
# Line tables (-g1) are all a finding's stack trace needs.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DSPINDRA_BUILD_FUZZ=ON -DSPINDRA_BUILD_GUI=OFF -DSPINDRA_BUILD_TESTS=OFF -DSPINDRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${formats[@]/#/fuzz_}"

# Extensions each format's seeds carry.
extensions() {
  case $1 in
    bmp) echo bmp ;;
    gif) echo gif ;;
    jpeg) echo "jpg jpeg jpe jfif" ;;
    png) echo png ;;
    tiff) echo "tif tiff" ;;
    heif) echo "heic heif hif avif" ;;
    webp) echo webp ;;
    jxl) echo jxl ;;
    raw) echo "dng cr2 cr3 nef arw raf orf rw2 pef" ;;
  esac
}

seed() {
  local format=$1 corpus=$2 ext
  mkdir -p "$corpus"
  [ -d "tests/data/robust/$format" ] && cp -n tests/data/robust/"$format"/* "$corpus"/ 2>/dev/null || true
  for ext in $(extensions "$format"); do
    # Copies under their checksum: several corpora reuse the same file names.
    find tests/data "$shared" -type f -iname "*.$ext" -size -1024k -print0 2>/dev/null |
      while IFS= read -r -d '' f; do
        cp -n "$f" "$corpus/seed-$(sha1sum "$f" | cut -c1-16)"
      done
  done
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0

pids=()
names=()
for format in "${formats[@]}"; do
  corpus=$build/corpus/$format
  findings=$build/findings/$format
  log=$build/logs/$format.log
  seed "$format" "$corpus"
  mkdir -p "$findings" "$(dirname "$log")"
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
  args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=1048576
        -artifact_prefix="$findings/" -print_final_stats=1)
  [ -n "${FUZZ_VERBOSE:-}" ] || args+=(-close_fd_mask=3)
  [ "$fork" -gt 0 ] && args+=(-fork="$fork" -ignore_crashes=0)
  echo "fuzz_$format: ${seconds}s, corpus $corpus ($(ls "$corpus" | wc -l) inputs)"
  "$build/fuzz/fuzz_$format" "${args[@]}" "$corpus" >"$log" 2>&1 &
  pids+=($!)
  names+=("$format")
done

status=0
for i in "${!pids[@]}"; do
  format=${names[$i]}
  log=$build/logs/$format.log
  if wait "${pids[$i]}"; then
    summary=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
    runs=$(grep -E 'stat::number_of_executed_units' "$log" | tail -1 | awk '{print $2}' || true)
    echo "fuzz_$format: ok, ${runs:-?} runs; ${summary}"
  else
    echo "fuzz_$format: FINDING (see $log and $build/findings/$format/)"
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 || true
    status=1
  fi
done
exit $status
