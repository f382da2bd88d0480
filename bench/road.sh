#!/usr/bin/env bash
# The whole road, end to end: a 6000 x 4000 picture (or ROAD_SIZE) read, turned 30 degrees with the canvas
# grown to hold it, and written in the same format, by spindra-cli and by the peers that
# bench/install-peers.sh installs. Every command is a whole process, timed by wall clock;
# the runs are interleaved and the median of each is kept. spindra syncs its file to disk
# (the atomic save); the peers do not.
#
#   bench/road.sh NEW_CLI [OLD_CLI] [RUNS]
# With OLD_CLI (another build of spindra-cli) its ratios are shown beside the new ones.
# ROAD_SIZE=WxH sets the picture's size (e.g. 10000x10000 for 100 Mpx), ROAD_FORMATS the
# formats timed (default: jpg png tif bmp).
set -euo pipefail
new=$1
old=${2:-}
runs=${3:-3}
size=${ROAD_SIZE:-6000x4000}
read -r -a formats <<< "${ROAD_FORMATS:-jpg png tif bmp}"
py=/usr/bin/python3   # the Debian interpreter, which has python3-pil and python3-opencv
magick=/usr/bin/convert
work=$(mktemp -d "${SPINDRA_BENCH_DIR:-/tmp}/road.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A smooth picture with grain, as a photograph compresses.
"$py" - "$work" "$size" "${formats[@]}" <<'PY'
import sys, numpy as np
from PIL import Image
Image.MAX_IMAGE_PIXELS = None
w, h = (int(v) for v in sys.argv[2].split("x"))
x = np.arange(w, dtype=np.float64)[None, :]
y = np.arange(h, dtype=np.float64)[:, None]
grain = np.random.default_rng(1).integers(0, 8, size=(h, w))
r = (128 + 100 * np.sin(x * 0.003) + grain) % 256
g = (128 + 90 * np.cos(y * 0.004 + x * 0.001) + grain) % 256
b = ((x + y) / 40 + grain) % 256
img = Image.fromarray(np.dstack([r, g, b]).astype(np.uint8), "RGB")
d = sys.argv[1]
options = {"jpg": {"quality": 95}, "png": {}, "tif": {"compression": "tiff_lzw"}, "bmp": {}}
for format in sys.argv[3:]:
    img.save(d + "/in." + format, **options[format])
PY

cat > "$work/pillow.py" <<'PY'
import sys
from PIL import Image
src, dst = sys.argv[1], sys.argv[2]
im = Image.open(src).convert("RGBA").rotate(30, resample=Image.BILINEAR, expand=True)
if dst.endswith(".jpg"):
    im.convert("RGB").save(dst, quality=100)
elif dst.endswith(".tif"):
    im.save(dst, compression="tiff_lzw")
else:
    im.save(dst)
PY
cat > "$work/opencv.py" <<'PY'
import sys, math, cv2
src, dst = sys.argv[1], sys.argv[2]
im = cv2.imread(src, cv2.IMREAD_COLOR)
if not dst.endswith(".jpg"):
    im = cv2.cvtColor(im, cv2.COLOR_BGR2BGRA)
h, w = im.shape[:2]
a = math.radians(30)
nw = int(math.floor(abs(w * math.cos(a)) + abs(h * math.sin(a)) + 0.5))
nh = int(math.floor(abs(w * math.sin(a)) + abs(h * math.cos(a)) + 0.5))
m = cv2.getRotationMatrix2D((w / 2, h / 2), 30, 1.0)
m[0, 2] += nw / 2 - w / 2
m[1, 2] += nh / 2 - h / 2
out = cv2.warpAffine(im, m, (nw, nh), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_CONSTANT, borderValue=0)
params = [cv2.IMWRITE_JPEG_QUALITY, 100] if dst.endswith(".jpg") else []
if dst.endswith(".tif"):
    params = [cv2.IMWRITE_TIFF_COMPRESSION, 5]
cv2.imwrite(dst, out, params)
PY

command_for() {  # tool format
  local in="$work/in.$2" out="$work/out-$1.$2"
  case $1 in
    new) echo "$new rotate --degrees 30 $in $out" ;;
    old) echo "$old rotate --degrees 30 $in $out" ;;
    vips)
      case $2 in
        jpg) echo "vips rotate $in $out[Q=100] 30" ;;
        tif) echo "vips rotate $in $out[compression=lzw] 30" ;;
        *) echo "vips rotate $in $out 30" ;;
      esac ;;
    magick) echo "$magick $in -background none -rotate 30 $( [ "$2" = jpg ] && echo -quality 100 ) $( [ "$2" = tif ] && echo -compress lzw ) $out" ;;
    pillow) echo "$py $work/pillow.py $in $out" ;;
    opencv) echo "$py $work/opencv.py $in $out" ;;
  esac
}

tools=(new)
[ -n "$old" ] && tools+=(old)
command -v vips > /dev/null && tools+=(vips)
[ -x "$magick" ] && tools+=(magick)
"$py" -c "import PIL" 2> /dev/null && tools+=(pillow)
"$py" -c "import cv2" 2> /dev/null && tools+=(opencv)

declare -A times
for format in "${formats[@]}"; do
  for ((run = 0; run < runs; ++run)); do
    for tool in "${tools[@]}"; do
      [ "$tool" = vips ] && [ "$format" = bmp ] && continue   # vips writes no BMP
      cmd=$(command_for "$tool" "$format")
      start=$(date +%s.%N)
      $cmd > /dev/null 2>&1 || echo "failed: $cmd" >&2
      end=$(date +%s.%N)
      times[$tool.$format]+="$(echo "$end - $start" | bc) "
      rm -f "$work"/out-*
    done
  done
done

median() { tr ' ' '\n' | { grep . || true; } | sort -g | awk 'NR { a[NR] = $1 } END { if (NR) printf "%.3f", a[int((NR + 1) / 2)] }'; }
printf '%-6s' format
for tool in "${tools[@]}"; do printf '%10s' "$tool"; done
echo "   (median seconds of $runs runs)"
for format in "${formats[@]}"; do
  printf '%-6s' "$format"
  for tool in "${tools[@]}"; do
    t=$(echo "${times[$tool.$format]:-}" | median)
    printf '%10s' "${t:--}"
  done
  echo
done
echo
echo "ratios: spindra / peer"
for who in new old; do
  [ "$who" = old ] && [ -z "$old" ] && continue
  for format in "${formats[@]}"; do
    mine=$(echo "${times[$who.$format]}" | median)
    printf '%-4s %-4s' "$who" "$format"
    for tool in "${tools[@]}"; do
      case $tool in new|old) continue ;; esac
      t=$(echo "${times[$tool.$format]:-}" | median)
      if [ -n "$t" ]; then printf '  %s %.2f' "$tool" "$(echo "$mine / $t" | bc -l)"; else printf '  %s -' "$tool"; fi
    done
    echo
  done
done
