#!/usr/bin/env bash
# Makes the metadata test pictures in this folder: a small "phone JPEG" (48x32, EXIF with
# camera, date, GPS, copyright, Orientation 6 and a thumbnail; XMP; IPTC; an Adobe RGB (1998)
# ICC profile made with lcms2). Needs cjpeg, exiftool, a C compiler and liblcms2-dev.
# Run from anywhere; the files are written beside this script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/icc.c" <<'C'
#include <lcms2.h>
int main(int argc, char** argv) {
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(NULL, 563.0 / 256.0);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsMLU* text = cmsMLUalloc(NULL, 1);
  cmsMLUsetASCII(text, "en", "US", "Adobe RGB (1998) compatible");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  return cmsSaveProfileToFile(profile, argv[1]) ? 0 : 1;
}
C
cc "$work/icc.c" -o "$work/icc" -llcms2
"$work/icc" "$here/adobe-rgb.icc"

# Stored rows 48 wide, 32 high: a gradient with a dark block at the stored top left, so the
# turn shows.
python3 - "$work/picture.ppm" <<'PY'
import sys
w, h = 48, 32
rows = bytearray()
for y in range(h):
    for x in range(w):
        if x < 12 and y < 8:
            rows += bytes((20, 20, 20))
        else:
            rows += bytes((x * 5, y * 7, 128 + (x + y) % 100))
open(sys.argv[1], 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + rows)
PY
cjpeg -quality 90 -outfile "$work/phone.jpg" "$work/picture.ppm"
cjpeg -quality 80 -scale 1/4 -outfile "$work/thumb.jpg" "$work/picture.ppm" 2>/dev/null ||
  cjpeg -quality 80 -outfile "$work/thumb.jpg" "$work/picture.ppm"

exiftool -q -overwrite_original \
  -EXIF:Make=Morvane -EXIF:Model="Pocket 12" -EXIF:Orientation#=6 \
  -EXIF:DateTimeOriginal="2026:05:14 09:30:12" -EXIF:CreateDate="2026:05:14 09:30:12" \
  -EXIF:ModifyDate="2026:05:14 09:30:12" -EXIF:Artist="A. Photographer" -EXIF:Copyright="(c) 2026 A. Photographer" \
  -EXIF:ExposureTime=1/120 -EXIF:FNumber=1.8 -EXIF:ISO=100 -EXIF:FocalLength=4.2 \
  -EXIF:ExifImageWidth=48 -EXIF:ExifImageHeight=32 -EXIF:XResolution=72 -EXIF:YResolution=72 -EXIF:ResolutionUnit=inches \
  -EXIF:GPSLatitude=48.8584 -EXIF:GPSLatitudeRef=N -EXIF:GPSLongitude=2.2945 -EXIF:GPSLongitudeRef=E \
  -EXIF:GPSAltitude=35 -EXIF:GPSAltitudeRef=0 \
  "-ThumbnailImage<=$work/thumb.jpg" \
  -XMP-dc:Creator="A. Photographer" -XMP-dc:Rights="(c) 2026 A. Photographer" -XMP-dc:Title="Tower" \
  -XMP-xmp:Rating=4 -XMP-tiff:Orientation#=6 -XMP-exif:ExifImageWidth=48 -XMP-exif:ExifImageHeight=32 \
  -IPTC:Keywords=tower -IPTC:Keywords=paris -IPTC:City=Paris -IPTC:By-line="A. Photographer" \
  -IPTC:CopyrightNotice="(c) 2026 A. Photographer" \
  "-ICC_Profile<=$here/adobe-rgb.icc" \
  "$work/phone.jpg"
cp "$work/phone.jpg" "$here/phone.jpg"
