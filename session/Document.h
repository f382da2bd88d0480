#pragma once
// The open picture as its file gave it. Only the open and save flows change it: the source is
// never edited, and a save changes no more than where the picture now lives.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "platform/Bitmap.h"

struct Document {
  std::string filePath;                 // empty when no picture is open; kept whole
  ImageFileType fileType = kFileTypeBmp;
  BitmapPtr sourceBitmap;               // the picture as loaded, never changed
  std::int32_t sourceWidth = 0, sourceHeight = 0;
  PictureMetadata metadata;             // what the file carries beside its pixels
  std::vector<std::uint8_t> fileBytes;  // an opened JPEG's bytes, for lossless saves
  JpegCoding jpegCoding;                // an opened JPEG's quality and sampling
  float dpi = 0.0f;                     // dots per inch; 0 = none stated
  ColorRef gifTransparentColor = kNoColor;
  bool sourceLossless = false;          // its pixels are exactly as they were encoded
  bool sourceGrey = false;              // its file stored grey (held as B = G = R)
  // The format the file's name gives, when its content is another one and was read as that.
  std::optional<ImageFileType> namedType;
};
