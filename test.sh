#!/usr/bin/env bash
# Builds Spindra and runs every test. With --sanitize, the build and the tests use
# AddressSanitizer and UndefinedBehaviorSanitizer (in build-sanitize/). SPINDRA_WERROR=ON in the
# environment makes the core libraries' warnings errors (CI sets it).
set -euo pipefail
cd "$(dirname "$0")"

build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  # Line tables (-g1) are all the sanitizers' reports need (functions, files, lines); full debug
  # information would only lengthen the build.
  flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DSPINDRA_SANITIZE=ON
    -DSPINDRA_BUILD_BENCH=OFF)
fi
flags+=("-DSPINDRA_WERROR=${SPINDRA_WERROR:-OFF}")

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja "${flags[@]}"
cmake --build "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export XDG_CONFIG_HOME="$(mktemp -d)"
log="$build/ctest-output.txt"
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" | tee "$log" || status=$?

# A test that skips (no shared corpus, no second locale, no mount permission) passes quietly;
# name each one so that a run without them is never taken for a full one.
skipped=$(sed -n 's/^[[:space:]]*[0-9]\+ - \(.*\) (Skipped)$/\1/p' "$log")
if [ -n "$skipped" ]; then
  echo
  echo "Skipped tests (see their output for why):"
  echo "$skipped" | sed 's/^/  /'
fi
exit "$status"
