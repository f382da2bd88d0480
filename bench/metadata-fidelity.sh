#!/usr/bin/env bash
# What a photo's metadata becomes through a 1.5 degree turn. For every JPEG in the folders
# given, writes the turn as JPEG, PNG and TIFF with spindra-cli and compares `exiftool -a -G1`
# of source and output, tag by tag, in the maker-note groups (the groups that are no standard
# directory): in the JPEG output no maker-note value may change or go; in PNG and TIFF none may
# change, and any that goes must have been named in a note. Then prints the size of the JPEG
# output against the source's, and ImageMagick's quality estimate of both.
#
#   bench/metadata-fidelity.sh [--cli build/cli/spindra-cli] FOLDER...
#
# Needs exiftool; ImageMagick's identify for the quality column. Exits 1 when a rule is broken.
set -uo pipefail
cli=build/cli/spindra-cli
if [ "${1:-}" = "--cli" ]; then cli=$2; shift 2; fi
[ $# -gt 0 ] || { echo "usage: $0 [--cli PATH] FOLDER..." >&2; exit 2; }
command -v exiftool >/dev/null || { echo "exiftool is needed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Groups of standard directories, of the files themselves and of other programs' own segments
# (GoPro's APP6, FlashPix's APP2, Kodak's APP3 Meta), which are no maker note; every other group
# is a maker's.
standard='^(ExifTool|System|File|Composite|JFIF|IFD0|IFD1|ExifIFD|GPS|InteropIFD|IPTC|Photoshop|PNG|PNG-pHYs|MPF0|MPImage[0-9]*|ICC_Profile|ICC-header|ICC-meas|ICC-view|ICC_Profile[0-9]*|Adobe|APP14|XMP-.*|XMP|JPEG|PrintIM|Exif|MakerNotes|SubIFD[0-9]*|Unknown|GoPro|FlashPix|MetaIFD|KodakBordersIFD|KodakEffectsIFD)$'
# exiftool gives where a maker note's preview lies as a position in the file, which moves with
# the block although the offset stored in it does not.
position='(ImageStart|ImageOffset|PreviewImage)$'

makers() {  # the maker-note tags of a file, one "group tag: value" a line, sorted
  exiftool -a -G1 -s -n "$1" 2>/dev/null |
    sed -n 's/^\[\([^]]*\)\] *\([^ ]*\) *: \(.*\)$/\1\t\2\t\3/p' |
    awk -F'\t' -v std="$standard" -v pos="$position" '$1 !~ std && $2 !~ pos {print $1 " " $2 ": " $3}' | sort
}

status=0
printf '%-34s %-4s %6s %6s %6s %s\n' file out tags lost changed note
for folder in "$@"; do
  for source in "$folder"/*.jpg "$folder"/*.JPG "$folder"/*.jpeg; do
    [ -f "$source" ] || continue
    name=$(basename "$source")
    makers "$source" > "$work/before"
    count=$(wc -l < "$work/before")
    for ext in jpg png tif; do
      out="$work/out.$ext"
      rm -f "$out"
      "$cli" rotate --degrees 1.5 "$source" "$out" 2> "$work/err" || { echo "$name: $ext not written" >&2; status=1; continue; }
      makers "$out" > "$work/after"
      # Tags whose "group tag" is gone, and tags still there with another value.
      lost=$(join -t$'\x01' -v1 <(cut -d: -f1 "$work/before" | sort -u) <(cut -d: -f1 "$work/after" | sort -u) | wc -l)
      changed=$(comm -23 "$work/before" "$work/after" | cut -d: -f1 | sort -u |
                join -t$'\x01' - <(cut -d: -f1 "$work/after" | sort -u) | wc -l)
      noted=no
      grep -q "maker note left out" "$work/err" && noted=yes
      printf '%-34s %-4s %6d %6d %6d %s\n' "$name" "$ext" "$count" "$lost" "$changed" "$noted"
      if [ "$changed" -ne 0 ] || { [ "$ext" = jpg ] && [ "$lost" -ne 0 ]; } ||
         { [ "$lost" -ne 0 ] && [ "$noted" = no ]; }; then
        status=1
      fi
    done
  done
done

echo
printf '%-34s %10s %10s %7s %9s %9s\n' file source turned ratio "source Q" "turned Q"
for folder in "$@"; do
  for source in "$folder"/*.jpg "$folder"/*.JPG "$folder"/*.jpeg; do
    [ -f "$source" ] || continue
    "$cli" rotate --degrees 1.5 "$source" "$work/size.jpg" 2>/dev/null || continue
    before=$(stat -c %s "$source")
    after=$(stat -c %s "$work/size.jpg")
    # ImageMagick's estimate of both: the turned file is written at the quality estimated here.
    theirs=$(identify -format '%Q' "$source" 2>/dev/null || echo -)
    ours=$(identify -format '%Q' "$work/size.jpg" 2>/dev/null || echo -)
    printf '%-34s %10d %10d %7.2f %9s %9s\n' "$(basename "$source")" "$before" "$after" \
      "$(echo "$after / $before" | bc -l)" "$theirs" "$ours"
  done
done
exit "$status"
