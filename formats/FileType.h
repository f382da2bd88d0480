#pragma once
#include <cstdint>

// Picture formats, decided by a path's extension alone.
enum ImageFileType : std::int32_t {
  kFileTypeBmp = 0,
  kFileTypeGif = 1,
  kFileTypeJpeg = 2,
  kFileTypePng = 3,
  kFileTypeTiff = 4,
};
