#!/bin/sh
# The programs the road benchmark measures spindra against. Benchmarks only: the build, the
# tests and CI never need them.
set -e
apt-get update
apt-get install -y --no-install-recommends \
  libvips-tools python3-pil python3-opencv python3-numpy libopencv-dev \
  libjpeg-turbo-progs libtiff-tools imagemagick
