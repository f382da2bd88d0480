#pragma once
// The round trip of a format that carries metadata: the blocks read (and the orientation
// applied) with the picture are corrected and embedded with the save, as the save flow does.

#include <string>
#include <utility>

#include "RoundTrip.h"
#include "formats/FormatTable.h"
#include "formats/Metadata.h"
#include "platform/Diagnostics.h"

template <PictureReader Read, PictureWriter Write, ImageFileType kType, int kDpi>
struct MetadataRoundTrip {
  static inline PictureMetadata kept;

  static BitmapPtr Load(const std::string& path) {
    LoadedPicture picture = Read(path);
    kept = std::move(picture.metadata);
    (void)TakeNotes();
    return std::move(picture.bitmap);
  }
  static int Save(const std::string& path, const Bitmap& bitmap) {
    SaveOptions options{.dpi = static_cast<float>(kDpi)};
    const SaveMetadata blocks = PrepareSaveMetadata(kept, kType, bitmap.width, bitmap.height, options.dpi, {});
    options.metadata = &blocks;
    const bool saved = SaveBitmap(Write, path, bitmap, options);
    (void)TakeNotes();
    return saved;
  }
};
