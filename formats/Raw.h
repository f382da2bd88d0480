#pragma once
#include <string>

#include "formats/FormatTable.h"

// A camera RAW file developed by libraw (the camera's white balance, sRGB, 16 bits a sample,
// narrowed once for the picture) as a top-down 24-bit bitmap, turned as the camera recorded,
// with the EXIF, XMP and IPTC exiv2 finds in the file. Read only: there is no RAW writer.
LoadedPicture LoadRaw(const std::string& path);
