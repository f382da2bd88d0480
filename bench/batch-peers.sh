#!/usr/bin/env bash
# A batch of 200 photos of 12 megapixels (150 JPEG, 50 PNG) turned 3.5 degrees and written
# into a folder: spindra-cli's batch (crop to fit) against vips through GNU parallel (one vips
# a core; vips has no crop to fit, so it writes the grown canvas, a little more than spindra
# writes), on every core and on two (taskset -c 0,1). Every run is a whole process, timed by
# wall clock with its peak resident memory (for parallel: its largest vips); the rounds are
# interleaved and the median kept. Last, the most threads a `--threads 2` run of spindra had at
# once, sampled from /proc, for one photo and for a batch of 12. Peers: bench/install-peers.sh.
#
#   bench/batch-peers.sh CLI [ROUNDS]
# SPINDRA_BATCH_EXTRA="--auto-level" adds options to spindra's runs; SPINDRA_BATCH_CPUS=12,13
# picks the two cores (0,1 by default), so that a run can keep off cores another holds.
set -euo pipefail
cli=$1
rounds=${2:-3}
two=${SPINDRA_BATCH_CPUS:-0,1}
py=/usr/bin/python3
work=$(mktemp -d "${SPINDRA_BENCH_DIR:-/tmp}/batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"

# Six photos with grain, copied under 200 names.
"$py" - "$work/in" <<'PY'
import sys, numpy as np
from PIL import Image
d = sys.argv[1]
w, h = 4000, 3000
x = np.arange(w, dtype=np.float64)[None, :]
y = np.arange(h, dtype=np.float64)[:, None]
for k in range(6):
    grain = np.random.default_rng(k).integers(0, 8, size=(h, w))
    r = (128 + 100 * np.sin(x * 0.003 + k) + grain) % 256
    g = (128 + 90 * np.cos(y * 0.004 + x * 0.001) + grain) % 256
    b = ((x + y) / (40 + k) + grain) % 256
    img = Image.fromarray(np.dstack([r, g, b]).astype(np.uint8), "RGB")
    img.save(f"{d}/seed{k}.jpg", quality=95) if k < 4 else img.save(f"{d}/seed{k}.png")
PY
for i in $(seq 0 149); do cp "$work/in/seed$((i % 4)).jpg" "$work/in/p$i.jpg"; done
for i in $(seq 150 199); do cp "$work/in/seed$((4 + i % 2)).png" "$work/in/p$i.png"; done
rm "$work"/in/seed*

run() {  # label cores command...
  local label=$1 cores=$2
  shift 2
  local pin=()
  [ "$cores" != all ] && pin=(taskset -c "$cores")
  rm -rf "$work/out" && mkdir "$work/out"
  /usr/bin/time -o "$work/time" -f '%e %M' "${pin[@]}" "$@" > /dev/null 2> "$work/err" || {
    echo "failed: $*" >&2
    tail -3 "$work/err" >&2
  }
  read -r seconds kilobytes < <(tail -n 1 "$work/time")
  times[$label.$cores]+="$seconds "
  peaks[$label.$cores]+="$kilobytes "
}

declare -A times peaks
load_before=$(cut -d' ' -f1 /proc/loadavg)
for ((round = 0; round < rounds; ++round)); do
  for cores in all "$two"; do
    jobs=$(nproc)
    [ "$cores" != all ] && jobs=2
    # shellcheck disable=SC2086
    run spindra "$cores" "$cli" rotate --degrees 3.5 --crop-to-fit ${SPINDRA_BATCH_EXTRA:-} --output-dir "$work/out" "$work"/in/*
    run vips "$cores" parallel -j "$jobs" vips rotate {} "$work/out/{/}[Q=95]" 3.5 ::: "$work"/in/*
  done
done

median() { tr ' ' '\n' | { grep . || true; } | sort -g | awk 'NR { a[NR] = $1 } END { if (NR) printf "%.3f", a[int((NR + 1) / 2)] }'; }
echo "200 photos of 12 Mpx, median of $rounds rounds, load $load_before before and $(cut -d' ' -f1 /proc/loadavg) after"
for cores in all "$two"; do
  s=$(echo "${times[spindra.$cores]}" | median)
  v=$(echo "${times[vips.$cores]}" | median)
  sk=$(echo "${peaks[spindra.$cores]}" | median)
  vk=$(echo "${peaks[vips.$cores]}" | median)
  workers=$(nproc)
  [ "$cores" != all ] && workers=2
  goal=$(echo "(($workers + 1) * 4 * 12000000 + 256 * 1048576) / 1048576" | bc)
  printf 'cores %-4s spindra %7.2f s (%5.2f photos/s, peak %5.0f MB, goal %s MB)  vips+parallel %7.2f s (%5.2f photos/s, largest vips %4.0f MB)  ratio %.2f\n' \
    "$cores" "$s" "$(echo "200 / $s" | bc -l)" "$(echo "$sk / 1024" | bc -l)" "$goal" "$v" "$(echo "200 / $v" | bc -l)" \
    "$(echo "$vk / 1024" | bc -l)" "$(echo "$s / $v" | bc -l)"
done

peak_threads() {  # the most threads the command had at once
  local pid line peak=0
  "$@" > /dev/null 2>&1 &
  pid=$!
  while kill -0 "$pid" 2> /dev/null; do
    while read -r line; do
      case $line in Threads:*) ((${line#Threads:} > peak)) && peak=$((${line#Threads:})) ;; esac
    done 2> /dev/null < "/proc/$pid/status" || true
  done
  wait "$pid" || echo "failed: $*" >&2
  echo "$peak"
}
rm -rf "$work/out" && mkdir "$work/out"
one=$(peak_threads taskset -c "$two" "$cli" rotate --degrees 3.5 --crop-to-fit --threads 2 --output-dir "$work/out" "$work/in/p150.png")
rm -rf "$work/out" && mkdir "$work/out"
twelve=$(peak_threads taskset -c "$two" "$cli" rotate --degrees 3.5 --crop-to-fit --threads 2 --output-dir "$work/out" \
  "$work"/in/p{0..8}.jpg "$work"/in/p{150..152}.png)
echo "threads of a --threads 2 run: one photo $one, a batch of 12 $twelve (goal 3)"
