#!/usr/bin/env bash
# Remakes the small HEIF, AVIF, WebP and JPEG XL fixtures with Debian 12's encoders
# (libheif-examples, libavif-bin, webp, libjxl-tools) from the three PNG sources, which
# python3-pil and python3-opencv draw: a 48 x 32 gradient, the same with alpha 0, 128 and 255
# in bands, and a 16-bit gradient.
set -euo pipefail
cd "$(dirname "$0")"
/usr/bin/python3 - <<'PY'
from PIL import Image
import numpy as np, cv2
w, h = 48, 32
y, x = np.mgrid[0:h, 0:w]
r = (x * 255 // (w - 1)).astype(np.uint8); g = (y * 255 // (h - 1)).astype(np.uint8)
b = ((x + y) * 3).astype(np.uint8)
a = np.where(x < w // 4, 0, np.where(x < w // 2, 128, 255)).astype(np.uint8)
Image.fromarray(np.dstack([r, g, b]), 'RGB').save('rgb.png')
Image.fromarray(np.dstack([r, g, b, a]), 'RGBA').save('rgba.png')
r16 = (x * 65535 // (w - 1)).astype(np.uint16); g16 = (y * 65535 // (h - 1)).astype(np.uint16)
b16 = ((x * 1000 + y * 7) % 65536).astype(np.uint16)
cv2.imwrite('rgb16.png', np.dstack([b16, g16, r16]))
PY
heif-enc -q 90 -o rgb.heic rgb.png
heif-enc -q 90 -o rgba.heic rgba.png
heif-enc -b 10 -q 90 -o rgb10.heic rgb16.png
heif-enc -A -q 90 -o rgb.avif rgb.png
avifenc -d 12 rgb16.png rgb12.avif
avifenc rgba.png rgba.avif
cwebp -quiet -q 90 rgb.png -o lossy.webp
cwebp -quiet -lossless -exact rgba.png -o lossless.webp
img2webp -lossless rgb.png rgba.png -o anim.webp
cjxl -q 100 rgba.png lossless.jxl
cjxl -d 1 rgb.png lossy.jxl
cjxl -d 0 rgb16.png rgb16.jxl
