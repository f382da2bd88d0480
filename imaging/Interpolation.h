#pragma once

// How a rendering reads the source between its pixels.
enum class Interpolation {
  Bilinear,  // the four nearest pixels, in fixed point: the fastest
  Sharp,     // a 12-tap windowed sinc in three shear passes: keeps fine detail
};
