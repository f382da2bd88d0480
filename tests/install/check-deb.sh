#!/usr/bin/env bash
# Builds the Debian package of a build with CPack and checks its control fields, its
# dependencies and its contents, and that the packaged (stripped) CLI still runs.
# Usage: check-deb.sh BUILD_DIR VERSION APP_ID WITH_GUI(0|1)
set -uo pipefail
build=$1 version=$2 app_id=$3 with_gui=$4

for tool in dpkg dpkg-deb dpkg-shlibdeps ldd objdump; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

if ! "${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1
fi
deb=$out/spindra_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$out"; echo "FAIL: no $(basename "$deb")"; exit 1; }

# CPack ignores a misspelt variable without a word, so the fields are read back from the package.
for expected in Package=spindra Version="$version" Section=graphics Maintainer=Morvane; do
  key=${expected%%=*}
  [ "$key=$(dpkg-deb -f "$deb" "$key")" = "$expected" ] || fail "$key is '$(dpkg-deb -f "$deb" "$key")'"
done

dpkg-deb -x "$deb" "$out/root"

# Depends must name the package of every shared library the packaged programs link directly
# (that is what dpkg-shlibdeps is for), and Qt's platform plugins, which Qt loads at run time
# without a linker dependency.
depends=$(dpkg-deb -f "$deb" Depends)
required=()
[ "$with_gui" = 1 ] && required+=(qt6-qpa-plugins)
for program in "$out"/root/usr/bin/*; do
  resolved=$(ldd "$program")
  for soname in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
    library=$(awk -v so="$soname" '$1 == so && $2 == "=>" { print $3 }' <<<"$resolved")
    # the dynamic loader (needed for thread-local data) is listed by ldd with its path alone
    [ -n "$library" ] || library=$(awk -v so="$soname" '$1 ~ "/" so "$" { print $1 }' <<<"$resolved")
    # merged /usr: dpkg may know the file under /lib or /usr/lib, so match by its last two parts
    owner=$(dpkg -S "*$(basename "$(dirname "$library")")/$soname" 2>/dev/null \
      | grep -v '^diversion' | head -n1 | cut -d: -f1)
    if [ -n "$owner" ]; then required+=("$owner"); else fail "no package holds $soname of $(basename "$program")"; fi
  done
done
# the bare package names of Depends, one a line (versions and alternatives split off)
depends_names=$(tr ',|' '\n' <<<"$depends" | awk '{ print $1 }')
for package in $(printf '%s\n' "${required[@]}" | sort -u); do
  grep -qxF -- "$package" <<<"$depends_names" || fail "Depends lacks $package: $depends"
done

# Contents: everything under /usr, and the files a desktop looks for.
contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
outside=$(grep -vE '^\./(usr/.*)?$' <<<"$contents")
if [ -n "$outside" ] || ! grep -q '^\./usr/' <<<"$contents"; then fail "files outside /usr: $outside"; fi
expected=(./usr/bin/spindra-cli "./usr/share/applications/$app_id.desktop"
  "./usr/share/metainfo/$app_id.metainfo.xml" "./usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  ./usr/share/man/man1/spindra-cli.1.gz)
[ "$with_gui" = 1 ] && expected+=(./usr/bin/spindra)
for size in 16 32 48 64; do expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"); done
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$contents" || fail "package lacks $file"
done

cli_version=$("$out/root/usr/bin/spindra-cli" --version 2>&1) || fail "packaged spindra-cli --version exits with $?"
grep -qF "$version" <<<"$cli_version" || fail "packaged spindra-cli --version says '$cli_version'"

[ $status = 0 ] && echo "$(basename "$deb") is complete; Depends: $depends"
exit $status
