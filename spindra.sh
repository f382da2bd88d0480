#!/usr/bin/env bash
# Builds Spindra and starts it, opening the picture given (optional).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build"
exec "$here/build/app/spindra" "$@"
