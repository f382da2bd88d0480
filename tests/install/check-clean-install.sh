#!/usr/bin/env bash
# Installs a Spindra Debian package with apt on a freshly bootstrapped Debian 12 (minbase) and
# checks that both programs start there: spindra-cli turns a picture into every format it links
# a library for, and the window opens under Xvfb, in English and in Japanese. This is what tells
# whether Depends/Recommends are complete, since a developer's machine already has everything.
#
# It needs root, debootstrap and the network, so it is run by hand, never by ctest or CI:
#   sudo tests/install/check-clean-install.sh build/spindra_1.7.1_amd64.deb [OUT_DIR]
# OUT_DIR (default: a new temporary directory) receives the screenshots and the logs.
# MIRROR=URL picks the Debian archive; by default the one this machine's apt uses for bookworm.
set -uo pipefail

deb=${1:?usage: check-clean-install.sh PACKAGE.deb [OUT_DIR]}
out=${2:-$(mktemp -d)}
[ "$(id -u)" = 0 ] || { echo "FAIL: run as root (debootstrap and chroot need it)"; exit 1; }
[ -f "$deb" ] || { echo "FAIL: no package $deb"; exit 1; }
mkdir -p "$out" && out=$(cd "$out" && pwd)
root_name=spindra-clean-bookworm
# shellcheck source=bookworm-root.sh
. "$(dirname "$0")/bookworm-root.sh"

status=0
fail() { echo "FAIL: $*"; status=1; }

bootstrap_root
cp "$deb" "$root/tmp/"
package=/tmp/$(basename "$deb")

export DEBIAN_FRONTEND=noninteractive
in_root apt-get update >"$out/apt-update.log" 2>&1 || { tail -n 20 "$out/apt-update.log"; echo "FAIL: apt-get update"; exit 1; }
# Exactly what a user types: apt resolves Depends and, as by default, Recommends.
if ! in_root apt-get install -y "$package" >"$out/apt-install.log" 2>&1; then
  tail -n 30 "$out/apt-install.log"; echo "FAIL: apt-get install $package"; exit 1
fi
echo "installed: $(in_root dpkg-query -W -f '${Package} ${Version} ${Status}' spindra)"

version=$(dpkg-deb -f "$deb" Version)
cli_version=$(in_root spindra-cli --version 2>&1) || fail "spindra-cli --version exits with $?: $cli_version"
grep -qF "$version" <<<"$cli_version" || fail "spindra-cli --version says '$cli_version'"

# The packaged icon is a PNG with transparency that every installation has: a fair input.
picture=/usr/share/icons/hicolor/64x64/apps/com.morvane.Spindra.png
mkdir -p "$root/tmp/turned"
for format in jpg png tif gif bmp; do
  if ! in_root spindra-cli rotate --degrees 30 --verbose "$picture" "/tmp/turned/out.$format" \
    >"$out/cli-$format.log" 2>&1; then
    fail "spindra-cli rotate to .$format exits with $?: $(cat "$out/cli-$format.log")"
  fi
done
for format in jpg png tif gif bmp; do
  file=$root/tmp/turned/out.$format
  [ -s "$file" ] || { fail "no out.$format"; continue; }
  case $format in
    jpg) magic='ffd8ff' ;; png) magic='89504e47' ;; tif) magic='49492a00|4d4d002a' ;;
    gif) magic='47494638' ;; bmp) magic='424d' ;;
  esac
  head -c 4 "$file" | od -An -tx1 | tr -d ' \n' | grep -qE "^($magic)" || fail "out.$format is not a .$format file"
done
# A 64x64 picture turned by 30 degrees needs a canvas of 64 * (cos 30 + sin 30) = 87.4 pixels a side.
size=$(sed -n 's/^render: .*(\([0-9]*x[0-9]*\)).*/\1/p' "$out/cli-jpg.log")
awk -v size="$size" 'BEGIN { split(size, wh, "x"); e = 64 * (cos(atan2(1, 1) * 4 / 6) + sin(atan2(1, 1) * 4 / 6))
  exit !(wh[1] - e < 1.5 && e - wh[1] < 1.5 && wh[1] == wh[2]) }' || fail "turned canvas is '$size', not about 87x87"

# The window. Xvfb, xauth, xwininfo and import are only for this test; without recommends they
# bring no fonts or themes that the package itself should have pulled in.
if ! in_root apt-get install -y --no-install-recommends xvfb xauth x11-utils imagemagick locales \
  >"$out/apt-tools.log" 2>&1; then
  tail -n 20 "$out/apt-tools.log"; echo "FAIL: installing the test tools"; exit 1
fi
sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' "$root/etc/locale.gen"
in_root locale-gen >"$out/locale-gen.log" 2>&1 || fail "locale-gen ja_JP.UTF-8"
[ -n "$(in_root fc-list :lang=ja family)" ] || fail "no font covers Japanese: the menus would show empty boxes"

cp "$root/tmp/turned/out.png" "$root/tmp/picture.png"
cat >"$root/tmp/window.sh" <<'EOF'
# Runs inside xvfb-run: starts the window, waits until it is mapped, photographs the screen.
spindra /tmp/picture.png 2>/tmp/spindra.log &
pid=$!
for _ in $(seq 1 60); do
  xwininfo -root -tree | grep -q 'picture.png' && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.5
done
sleep 2
xwininfo -root -tree >/tmp/windows.txt
import -window root /tmp/screenshot.png
if kill -0 $pid 2>/dev/null; then alive=1; kill $pid; wait $pid 2>/dev/null; else alive=0; fi
[ $alive = 1 ]
EOF
for lang in C.UTF-8 ja_JP.UTF-8; do
  rm -f "$root/tmp/screenshot.png" "$root/tmp/spindra.log"
  in_root env LANG=$lang xvfb-run -a -s '-screen 0 1024x768x24' sh /tmp/window.sh
  alive=$?
  cp "$root/tmp/spindra.log" "$out/spindra-$lang.log" 2>/dev/null
  cp "$root/tmp/windows.txt" "$out/windows-$lang.txt" 2>/dev/null
  if [ $alive != 0 ]; then fail "spindra ($lang) did not keep running: $(cat "$out/spindra-$lang.log")"; continue; fi
  grep -q 'picture.png' "$out/windows-$lang.txt" || fail "no window titled with the picture ($lang)"
  # Qt carries on without its fonts or plugins, so their absence shows only in these warnings.
  if grep -E 'QFontDatabase|Could not (load|find)|cannot load|Cannot load' "$out/spindra-$lang.log"; then
    fail "spindra ($lang) warned about missing parts"
  fi
  cp "$root/tmp/screenshot.png" "$out/screenshot-$lang.png" || fail "no screenshot ($lang)"
done

echo "logs and screenshots: $out"
[ $status = 0 ] && echo "$(basename "$deb") installs on a clean Debian 12 and both programs start"
exit $status
