#include "session/KeptMetadata.h"

#include <utility>

#include "formats/Bmp.h"
#include "formats/Jpeg.h"
#include "formats/LosslessJpeg.h"
#include "formats/Orientation.h"
#include "formats/Png.h"
#include "formats/Tiff.h"
#include "gif/Gif.h"
#include "imaging/BitmapOps.h"
#include "imaging/RotateGeometry.h"

bool TakeMetadataOnOpen(AppState& state, ImageFileType type, const std::string& path, BitmapPtr* picture) {
  PictureMetadata metadata;
  std::vector<std::uint8_t> jpegSource;
  if (type == kFileTypeJpeg) {
    jpegSource = ReadFileBytes(path);
    metadata = ReadJpegMetadata(jpegSource.data(), jpegSource.size());
  } else {
    metadata = ReadMetadata(type, path);
  }
  // The TIFF reader turns the picture by its own tag; JPEG and PNG by their EXIF.
  if (type == kFileTypeJpeg || type == kFileTypePng) {
    *picture = ApplyOrientation(std::move(*picture), metadata.orientation);
    if (!*picture) return false;
  }
  state.metadata = std::move(metadata);
  state.jpegSource = std::move(jpegSource);
  return true;
}

int QuarterTurnsOfRendering(const AppState& state) {
  if (!state.rotatedBitmap) return -1;
  RotationGeometry geometry;
  if (!ComputeRotationGeometry(state.sourceWidth, state.sourceHeight, state.angle, state.grow, &geometry)) return -1;
  int turns = -1;
  if (geometry.kc == 256 && geometry.ks == 0) turns = 0;
  if (geometry.kc == 0 && geometry.ks == 256) turns = 1;
  if (geometry.kc == -256 && geometry.ks == 0) turns = 2;
  if (geometry.kc == 0 && geometry.ks == -256) turns = 3;
  if (turns < 0) return -1;
  const bool sideways = turns % 2 == 1;
  const std::int32_t width = sideways ? state.sourceHeight : state.sourceWidth;
  const std::int32_t height = sideways ? state.sourceWidth : state.sourceHeight;
  const Bitmap& rendering = *state.rotatedBitmap;
  if (rendering.width != width || rendering.height != height) return -1;
  // With unit steps, a rendering of the source's size with no uncovered pixel holds each
  // source pixel exactly once.
  if (!IsFullyOpaque(rendering)) return -1;
  return turns;
}

namespace {

int WriteFormat(const AppState& state, ImageFileType type, const std::string& path, const Bitmap& picture,
                const SaveMetadata* blocks) {
  switch (type) {
    case kFileTypeGif:
      return SaveGif(path, picture, state.gifTransparentColor);
    case kFileTypeJpeg:
      return SaveJpeg(path, picture, state.saveChoices.jpegQuality, 0, state.dpi, blocks);
    case kFileTypePng:
      return SavePng(path, picture, state.dpi, blocks);
    case kFileTypeTiff:
      return SaveTiff(path, picture, state.dpi, blocks);
    case kFileTypeBmp:
      break;
  }
  return SaveBmp(path, picture, state.dpi);
}

}  // namespace

int WritePictureWithMetadata(const AppState& state, ImageFileType type, const std::string& path,
                             const Bitmap& picture) {
  const SaveMetadata blocks =
      PrepareSaveMetadata(state.metadata, type, picture.width, picture.height, state.dpi, state.saveChoices.metadata);
  if (type == kFileTypeJpeg && state.fileType == kFileTypeJpeg && !state.jpegSource.empty() &&
      state.saveChoices.losslessJpeg) {
    const int turns = QuarterTurnsOfRendering(state);
    if (turns >= 0) {
      const int orientation = ComposeOrientations(state.metadata.orientation, OrientationOfQuarterTurns(turns));
      const LosslessResult result = SaveJpegLossless(path, state.jpegSource, orientation, state.dpi, &blocks);
      if (result != LosslessResult::NotPossible) return result == LosslessResult::Written ? 1 : 0;
    }
  }
  return WriteFormat(state, type, path, picture, &blocks);
}
