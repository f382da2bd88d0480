#!/usr/bin/env bash
# Builds and tests Spindra from source on a freshly bootstrapped minimal Debian 12, as root
# with nothing else installed: the README's commands must bring in everything they need.
# In that system it runs ./test.sh, then .ci/run, then ./spindra.sh photo.png under Xvfb and
# keeps a screenshot of the window, which must appear within 60 seconds.
#
# It needs root, debootstrap and the network and takes a long while, so it is run by hand,
# never by ctest or CI:
#   sudo tests/install/check-minimal-debian.sh [OUT_DIR]
# OUT_DIR (default: a new temporary directory) receives the logs and the screenshot.
# MIRROR=URL picks the Debian archive; by default the one this machine's apt uses for bookworm.
set -uo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$(mktemp -d)}
[ "$(id -u)" = 0 ] || { echo "FAIL: run as root (debootstrap and chroot need it)"; exit 1; }
mkdir -p "$out" && out=$(cd "$out" && pwd)
root_name=spindra-minimal-bookworm
# shellcheck source=bookworm-root.sh
. "$here/tests/install/bookworm-root.sh"

stage() { echo "$(date +%H:%M:%S) $*"; }
# Runs a command in the source tree inside the root, its output into OUT_DIR/NAME.log.
run_step() {  # name, command...
  local name=$1 started=$SECONDS
  shift
  stage "$name"
  in_root sh -c 'cd /src/spindra && "$@"' sh "$@" >"$out/$name.log" 2>&1
  local code=$?
  stage "$name exited with $code after $((SECONDS - started)) s"
  [ $code = 0 ] || tail -n 30 "$out/$name.log"
  return $code
}

bootstrap_root

# The source tree as it is checked out, without builds; the shared test corpus beside it.
mkdir -p "$root/src/spindra" "$root/src/shared"
tar -C "$here" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$root/src/spindra" -xf - \
  || { echo "FAIL: copying the source tree"; exit 1; }
if [ -d "$here/../shared/testdata" ]; then
  cp -a "$here/../shared/testdata" "$root/src/shared/" || { echo "FAIL: copying the shared test data"; exit 1; }
fi
stage "packages before the first command: $(in_root dpkg-query -W -f '.\n' | wc -l)"

export DEBIAN_FRONTEND=noninteractive
status=0
run_step test ./test.sh || status=1
run_step ci .ci/run || status=1

# Only for this check: a photograph of the screen and a way to see the window's title.
stage "installing the screenshot tools"
in_root apt-get install -y -qq --no-install-recommends x11-utils imagemagick >"$out/apt-tools.log" 2>&1 \
  || { tail -n 20 "$out/apt-tools.log"; echo "FAIL: installing the screenshot tools"; exit 1; }
in_root convert -size 360x240 -seed 7 plasma:fractal /src/spindra/photo.png || { echo "FAIL: no photo.png"; exit 1; }
cat >"$root/tmp/window.sh" <<'EOF'
# Runs inside xvfb-run: starts the window the README's way, waits up to 60 s for it.
cd /src/spindra
./spindra.sh photo.png >/tmp/spindra.log 2>&1 &
pid=$!
shown=0
for _ in $(seq 1 120); do
  if xwininfo -root -tree | grep -q 'photo.png'; then shown=1; break; fi
  kill -0 $pid 2>/dev/null || break
  sleep 0.5
done
echo "window shown: $shown after $SECONDS s"
sleep 2
xwininfo -root -tree >/tmp/windows.txt
import -window root /tmp/screenshot.png
if kill -0 $pid 2>/dev/null; then alive=1; kill $pid; wait $pid 2>/dev/null; else alive=0; fi
[ $shown = 1 ] && [ $alive = 1 ]
EOF
stage "window"
in_root xvfb-run -a -s "-screen 0 1024x768x24" bash /tmp/window.sh >"$out/window.log" 2>&1
window=$?
cat "$out/window.log"
cp "$root/tmp/spindra.log" "$out/spindra.log" 2>/dev/null
cp "$root/tmp/windows.txt" "$out/windows.txt" 2>/dev/null
cp "$root/tmp/screenshot.png" "$out/screenshot.png" 2>/dev/null || echo "no screenshot"
[ $window = 0 ] || { echo "FAIL: the window with photo.png did not appear within 60 s"; status=1; }

echo "logs and screenshot: $out"
[ $status = 0 ] && echo "./test.sh, .ci/run and ./spindra.sh photo.png pass on a minimal Debian 12"
exit $status
