#!/bin/sh
# The programs the road benchmark measures spindra against, and the photos (wallpaper packages)
# and page renderers (groff, ghostscript) of the level yardstick. Benchmarks only: the build,
# the tests and CI never need them.
set -e
apt-get update
apt-get install -y --no-install-recommends \
  libvips-tools python3-pil python3-opencv python3-numpy libopencv-dev \
  libjpeg-turbo-progs libtiff-tools imagemagick parallel \
  mate-backgrounds ukui-wallpapers plasma-workspace-wallpapers groff ghostscript man-db
