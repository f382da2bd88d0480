#!/usr/bin/env bash
# Makes the README's screenshots of Spindra with a picture, turned by 30 degrees, under a
# virtual X display: docs/screenshots/spindra.png (English) and spindra-ja.png (Japanese).
# Usage: scripts/screenshot.sh [path to the spindra program]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$here/build/app/spindra}"
out="$here/docs/screenshots"

# The virtual display, a window manager for the title bar, the screenshot and the keystrokes,
# and the Japanese fonts.
"$here/scripts/install-deps.sh" imagemagick openbox xdotool x11-utils
if [ ! -x "$program" ]; then
  cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$here/build" --target spindra
fi

work="$(mktemp -d)"
cleanup() {
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A picture with rounded, transparent corners, so that the checkerboard shows.
picture="$work/photo.png"
convert -size 360x240 -seed 7 plasma:fractal -blur 0x2 \
  \( -size 360x240 xc:black -fill white -draw "roundrectangle 0,0 359,239 48,48" \) \
  -alpha off -compose CopyOpacity -composite "$picture"

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
sleep 1

shoot() {  # language, output file
  local lang="$1" file="$2" id=""
  XDG_CONFIG_HOME="$work/config" LANG="$lang" LC_ALL= LC_MESSAGES= "$program" "$picture" &
  local app=$!
  for _ in $(seq 100); do
    id="$(xdotool search --sync --limit 1 --name 'photo.png' 2>/dev/null || true)"
    [ -n "$id" ] && break
    sleep 0.1
  done
  if [ -z "$id" ]; then
    kill "$app" 2>/dev/null || true
    echo "screenshot.sh: the window did not appear" >&2
    return 1
  fi
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  sleep 0.5
  for _ in 1 2 3; do xdotool key --window "$id" ctrl+Down; sleep 0.3; done  # three 10-degree steps
  sleep 1
  import -frame -window "$id" "$file"
  kill "$app"
  wait "$app" 2>/dev/null || true
  echo "wrote $file"
}

mkdir -p "$out"
shoot en_US.UTF-8 "$out/spindra.png"
shoot ja_JP.UTF-8 "$out/spindra-ja.png"
