#pragma once
// The writers' side of metadata: each embeds the prepared blocks itself, with its own library,
// while it writes. These functions hold no objects with destructors, so a library's long jump
// out of them (libjpeg, libpng) leaves nothing behind.

#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include "formats/Metadata.h"

// After jpeg_start_compress: APP1 Exif, APP1 XMP, APP13 IPTC, APP2 ICC.
void WriteJpegMetadataMarkers(j_compress_ptr info, const SaveMetadata* blocks);
// Before png_write_info: eXIf, iTXt XML:com.adobe.xmp, iCCP.
void SetPngMetadataChunks(png_structp png, png_infop info, const SaveMetadata* blocks);
