#!/usr/bin/env bash
# Builds Spindra and runs every test. With --sanitize, the build and the tests use
# AddressSanitizer and UndefinedBehaviorSanitizer (in build-sanitize/).
set -euo pipefail
cd "$(dirname "$0")"

build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  flags=(-DCMAKE_BUILD_TYPE=Debug -DSPINDRA_SANITIZE=ON -DSPINDRA_BUILD_BENCH=OFF)
fi

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja "${flags[@]}"
cmake --build "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export XDG_CONFIG_HOME="$(mktemp -d)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
