#pragma once
// The TIFF writer's side of metadata. The EXIF and GPS directories are written first, each as
// a custom directory the first image directory then points to; the picture's own directory
// follows with the source's descriptive tags beside the writer's table.

#include <cstdint>

#include <tiffio.h>

#include "formats/Metadata.h"

struct TiffMetadataDirectories {
  std::uint64_t exif = 0;  // file offsets of the written directories; 0: none
  std::uint64_t gps = 0;
};

// Call right after opening the file, before any tag of the image is set. Leaves the handle on
// a fresh image directory. A directory libtiff cannot write is left out with a note; false only
// when the handle cannot be brought back to an image directory.
bool WriteTiffMetadataDirectories(TIFF* tif, const SaveMetadata* blocks, TiffMetadataDirectories* written);
// Call after the writer's own tags: the pointers to those directories, XMP, IPTC, ICC and the
// source's other descriptive (text) tags of the first directory; the writer's own keep the
// writer's values. A tag libtiff refuses is left out (with a note for a block); always true.
bool SetTiffMetadataTags(TIFF* tif, const SaveMetadata* blocks, const TiffMetadataDirectories& written);
