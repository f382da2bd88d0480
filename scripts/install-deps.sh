#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Spindra need, when missing: enough
# for every command the README gives (./spindra.sh, ./test.sh, .ci/run, cpack) on a minimal
# system with nothing else installed.
# Usage: scripts/install-deps.sh [extra package ...]   (.ci/run adds slurm-wlm and munge for the
# cluster test)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libjpeg62-turbo-dev libpng-dev libtiff-dev zlib1g-dev libdeflate-dev
  qt6-base-dev qt6-translations-l10n libgl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libgif-dev libopencv-imgproc-dev
  libexiv2-dev libturbojpeg0-dev liblcms2-dev
  libheif-dev libwebp-dev libjxl-dev libraw-dev
  libheif-examples webp libjxl-tools  # the formats' own decoders, which the tests read our files with
  libimage-exiftool-perl libjpeg-turbo-progs
  xvfb xauth fonts-noto-cjk locales
  desktop-file-utils appstream groff-base
  file  # dpkg-shlibdeps (CPack's dependency list) runs it on every binary
  clang libclang-rt-14-dev
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# The locale tests want a German and a French locale (decimal comma) and the Japanese one.
make_locales() {
  for l in de_DE fr_FR ja_JP; do
    locale -a 2>/dev/null | grep -qi "^${l}\.utf-\?8$" && continue
    "${sudo_cmd[@]}" localedef -i "$l" -f UTF-8 "$l.UTF-8" 2>/dev/null || echo "Could not make the locale $l.UTF-8"
  done
}

if [ ${#missing[@]} -eq 0 ]; then
  make_locales
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
make_locales
