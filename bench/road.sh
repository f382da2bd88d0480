#!/usr/bin/env bash
# The whole road, end to end: a 6000 x 4000 picture read, turned 30 degrees with the canvas
# grown to hold it, and written in the same format, by spindra-cli and by the peers that
# bench/install-peers.sh installs. Every command is a whole process, timed by wall clock with
# its peak resident memory; the runs are interleaved and the median of each is kept. spindra
# syncs its file to disk (the atomic save); the peers do not.
#
#   bench/road.sh NEW_CLI [OLD_CLI] [RUNS]
# With OLD_CLI (another build of spindra-cli) its ratios are shown beside the new ones.
# SPINDRA_ROAD_SIZE=WxH picks another size (12000x8400 for 100 Mpx); SPINDRA_ROAD_CPUS=0,1
# runs every command under `taskset -c` on those cores; SPINDRA_ROAD_FORMATS="jpg png" fewer
# formats. A run that fails is reported and left out of the medians. The column `sync` is no
# peer but a floor: dd writing and syncing as many bytes as spindra's file, which no durable
# save can beat on this disk.
set -euo pipefail
new=$1
old=${2:-}
runs=${3:-3}
py=/usr/bin/python3   # the Debian interpreter, which has python3-pil and python3-opencv
magick=/usr/bin/convert
size=${SPINDRA_ROAD_SIZE:-6000x4000}
formats=${SPINDRA_ROAD_FORMATS:-jpg png tif bmp}
pin=()
[ -n "${SPINDRA_ROAD_CPUS:-}" ] && pin=(taskset -c "$SPINDRA_ROAD_CPUS")
work=$(mktemp -d "${SPINDRA_BENCH_DIR:-/tmp}/road.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A smooth picture with grain, as a photograph compresses.
"$py" - "$work" "$size" "$formats" <<'PY'
import sys, numpy as np
from PIL import Image
Image.MAX_IMAGE_PIXELS = None
w, h = (int(v) for v in sys.argv[2].split("x"))
# Made a block of rows at a time, so that 100 Mpx need little more than the picture.
rgb = np.empty((h, w, 3), dtype=np.uint8)
x = np.arange(w, dtype=np.float64)[None, :]
rng = np.random.default_rng(1)
for top in range(0, h, 500):
    y = np.arange(top, min(h, top + 500), dtype=np.float64)[:, None]
    grain = rng.integers(0, 8, size=(y.shape[0], w))
    rgb[top:top + y.shape[0], :, 0] = (128 + 100 * np.sin(x * 0.003) + grain) % 256
    rgb[top:top + y.shape[0], :, 1] = (128 + 90 * np.cos(y * 0.004 + x * 0.001) + grain) % 256
    rgb[top:top + y.shape[0], :, 2] = ((x + y) / 40 + grain) % 256
img = Image.fromarray(rgb, "RGB")
d = sys.argv[1]
wanted = sys.argv[3].split()
if "jpg" in wanted: img.save(d + "/in.jpg", quality=95)
if "png" in wanted: img.save(d + "/in.png")
if "tif" in wanted: img.save(d + "/in.tif", compression="tiff_lzw")
if "bmp" in wanted: img.save(d + "/in.bmp")
PY

cat > "$work/pillow.py" <<'PY'
import sys
from PIL import Image
Image.MAX_IMAGE_PIXELS = None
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
    sync) echo "dd if=/dev/zero of=$out bs=1M count=$(( (newBytes + 1048575) / 1048576 )) conv=fsync" ;;
    opencv) echo "$py $work/opencv.py $in $out" ;;
  esac
}

tools=(new)
[ -n "$old" ] && tools+=(old)
command -v vips > /dev/null && tools+=(vips)
[ -x "$magick" ] && tools+=(magick)
"$py" -c "import PIL" 2> /dev/null && tools+=(pillow)
"$py" -c "import cv2" 2> /dev/null && tools+=(opencv)
tools+=(sync)
newBytes=0

declare -A times peaks
for format in $formats; do
  for ((run = 0; run < runs; ++run)); do
    for tool in "${tools[@]}"; do
      [ "$tool" = vips ] && [ "$format" = bmp ] && continue   # vips writes no BMP
      cmd=$(command_for "$tool" "$format")
      if /usr/bin/time -o "$work/time" -f '%e %M' "${pin[@]}" $cmd > /dev/null 2>&1; then
        read -r seconds kilobytes < <(tail -n 1 "$work/time")
        times[$tool.$format]+="$seconds "
        peaks[$tool.$format]+="$kilobytes "
      else
        echo "failed, left out: $cmd" >&2
      fi
      [ "$tool" = new ] && newBytes=$(stat -c %s "$work/out-new.$format" 2> /dev/null || echo 0)
      rm -f "$work"/out-*
    done
  done
done

median() { tr ' ' '\n' | { grep . || true; } | sort -g | awk 'NR { a[NR] = $1 } END { if (NR) printf "%.3f", a[int((NR + 1) / 2)] }'; }
printf '%-6s' format
for tool in "${tools[@]}"; do printf '%10s' "$tool"; done
echo "   (median seconds of $runs runs, $size${SPINDRA_ROAD_CPUS:+, cores $SPINDRA_ROAD_CPUS})"
for format in $formats; do
  printf '%-6s' "$format"
  for tool in "${tools[@]}"; do
    t=$(echo "${times[$tool.$format]:-}" | median)
    printf '%10s' "${t:--}"
  done
  echo
done
echo
printf '%-6s' format
for tool in "${tools[@]}"; do printf '%10s' "$tool"; done
echo "   (median peak resident MB)"
for format in $formats; do
  printf '%-6s' "$format"
  for tool in "${tools[@]}"; do
    k=$(echo "${peaks[$tool.$format]:-}" | median)
    if [ -n "$k" ]; then printf '%10.0f' "$(echo "$k / 1024" | bc -l)"; else printf '%10s' -; fi
  done
  echo
done
pixels=$(echo "${size/x/*}" | bc)
for format in $formats; do
  k=$(echo "${peaks[new.$format]}" | median)
  printf 'new %-4s peak %.2f bytes a source pixel, or %.2f bytes a pixel + 64 MB\n' "$format" \
    "$(echo "$k * 1024 / $pixels" | bc -l)" "$(echo "($k * 1024 - 64 * 1048576) / $pixels" | bc -l)"
done
echo
echo "ratios: spindra / peer"
for who in new old; do
  [ "$who" = old ] && [ -z "$old" ] && continue
  for format in $formats; do
    mine=$(echo "${times[$who.$format]}" | median)
    printf '%-4s %-4s' "$who" "$format"
    for tool in "${tools[@]}"; do
      case $tool in new|old|sync) continue ;; esac
      t=$(echo "${times[$tool.$format]:-}" | median)
      if [ -n "$t" ]; then printf '  %s %.2f' "$tool" "$(echo "$mine / $t" | bc -l)"; else printf '  %s -' "$tool"; fi
    done
    floor=$(echo "${times[sync.$format]:-}" | median)
    [ -n "$floor" ] && printf '   (sync floor %s s)' "$floor"
    echo
  done
done
