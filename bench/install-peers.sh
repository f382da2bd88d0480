#!/bin/sh
# The programs the road benchmark measures spindra against, and the photos (wallpaper packages,
# the jigsaw and OpenCV example pictures) and page renderers (groff, ghostscript) of the level
# yardstick. Benchmarks only: the build, the tests and CI never need them.
set -e
apt-get update
apt-get install -y --no-install-recommends \
  libvips-tools python3-pil python3-opencv python3-numpy libopencv-dev \
  libjpeg-turbo-progs libtiff-tools imagemagick parallel \
  mate-backgrounds ukui-wallpapers plasma-workspace-wallpapers \
  lomiri-wallpapers-16.04 lomiri-wallpapers-20.04 palapeli-data opencv-doc groff ghostscript man-db
