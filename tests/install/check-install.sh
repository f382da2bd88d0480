#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a Linux desktop needs of it: the
# programs, a valid desktop entry and AppStream metainfo that name each other and the icon, the
# icon in every size it is announced in, and man pages that know the CLI's options.
# Usage: check-install.sh BUILD_DIR VERSION APP_ID WITH_GUI(0|1)
set -uo pipefail
build=$1 version=$2 app_id=$3 with_gui=$4

for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix" "$prefix.log"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

if ! "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log"; echo "FAIL: cmake --install"; exit 1
fi

apps=$prefix/share/applications
desktop=$apps/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
hicolor=$prefix/share/icons/hicolor

# Programs. The installed CLI must run from its new place and report the project's version.
[ -x "$prefix/bin/spindra-cli" ] || fail "bin/spindra-cli is not installed"
if [ -x "$prefix/bin/spindra-cli" ]; then
  out=$("$prefix/bin/spindra-cli" --version 2>&1) || fail "spindra-cli --version exits with $?"
  grep -qF "$version" <<<"$out" || fail "spindra-cli --version says '$out', not $version"
fi
if [ "$with_gui" = 1 ]; then
  [ -x "$prefix/bin/spindra" ] || fail "bin/spindra is not installed"
fi

# Desktop entry: valid, and naming a program and an icon that are installed.
if [ -f "$desktop" ]; then
  if ! report=$(desktop-file-validate "$desktop" 2>&1) || grep -qE 'error|warning' <<<"$report"; then
    fail "desktop-file-validate: $report"
  fi
  entry() { sed -n "s/^$1=//p" "$desktop"; }
  exec_program=$(entry Exec | cut -d' ' -f1)
  [ "$exec_program" = "$(entry TryExec)" ] || fail "Exec runs '$exec_program' but TryExec names '$(entry TryExec)'"
  if [ "$with_gui" = 1 ]; then
    [ -x "$prefix/bin/$exec_program" ] || fail "Exec names '$exec_program', which is not in bin"
  fi
  [ "$(entry Icon)" = "$app_id" ] || fail "Icon is '$(entry Icon)', not $app_id"
else
  fail "$desktop is not installed"
fi

# AppStream: the file alone, and the installed tree, where the validator also follows the
# launchable to the desktop entry.
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate"
  appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"
else
  fail "$metainfo is not installed"
fi

# Icons: each PNG must be an RGBA picture of the size its directory announces (the width and
# height are the big-endian words at bytes 16 and 20; the colour type, 6 for RGBA, is byte 25).
png_word() { od -An -tu1 -j "$2" -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }
for size in 16 32 48 64; do
  png=$hicolor/${size}x${size}/apps/$app_id.png
  if [ ! -f "$png" ]; then fail "$png is not installed"; continue; fi
  [ "$(od -An -c -j1 -N3 "$png" | tr -d ' ')" = PNG ] || { fail "$png is not a PNG"; continue; }
  w=$(png_word "$png" 16) h=$(png_word "$png" 20) type=$(od -An -tu1 -j25 -N1 "$png" | tr -d ' ')
  [ "$w x $h" = "$size x $size" ] || fail "$png is $w x $h"
  [ "$type" = 6 ] || fail "$png has PNG colour type $type, not RGBA"
done
svg=$hicolor/scalable/apps/$app_id.svg
grep -q '<svg' "$svg" 2>/dev/null || fail "$svg is not installed or not an SVG"

# Man pages: present, free of roff warnings, and documenting every option the CLI's help names.
man1=$prefix/share/man/man1
for page in spindra spindra-cli; do
  file=
  for candidate in "$man1/$page.1" "$man1/$page.1.gz"; do [ -f "$candidate" ] && file=$candidate; done
  if [ -z "$file" ]; then fail "man page $page.1 is not installed"; continue; fi
  if command -v groff >/dev/null; then
    warnings=$(zcat -f "$file" | LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 2>&1)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
  fi
  if [ "$page" = spindra-cli ] && [ -x "$prefix/bin/spindra-cli" ]; then
    text=$(zcat -f "$file" | sed 's/\\-/-/g')
    for option in $("$prefix/bin/spindra-cli" --help 2>&1 | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
      grep -qF -- "$option" <<<"$text" || fail "$page.1 does not describe $option"
    done
  fi
done

# Nothing else: no libraries, headers or test programs leak into an installation.
while IFS= read -r file; do
  case $file in
    bin/spindra | bin/spindra-cli | share/applications/"$app_id".desktop | \
    share/metainfo/"$app_id".metainfo.xml | share/icons/hicolor/*/apps/"$app_id".* | \
    share/man/man1/spindra.1* | share/man/man1/spindra-cli.1*) ;;
    *) fail "unexpected installed file $file" ;;
  esac
done < <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||')

[ $status = 0 ] && echo "installed tree is complete and valid"
exit $status
