/*
 * Lets a picture that was only turned by quarter turns be written from its file's own bytes, and
 * prepares the metadata that goes out with a saved picture. SaveJpegQuarterTurn gets the number of
 * turns from QuarterTurnsOfRendering, joins it with the file's own orientation and hands the bytes
 * and the metadata blocks to the source format's lossless writer. NotTaken leaves the picture to
 * be encoded.
 */
#include "session/KeptMetadata.h"

#include "formats/Orientation.h"
#include "imaging/BitmapOps.h"
#include "imaging/RotateGeometry.h"
#include "platform/Diagnostics.h"

int QuarterTurnsOfRendering(const RotationGeometry& geometry, RowSource& rendering) {
  const int turns = geometry.QuarterTurns();
  if (turns < 0) return -1;
  // Turns 1 and 3 swap the sides: a 600 x 400 source must come out as 400 x 600. Another size
  // means that the rendering is not the bare turned picture.
  const bool sideways = turns % 2 == 1;
  const std::int32_t width = sideways ? geometry.sourceHeight : geometry.sourceWidth;
  const std::int32_t height = sideways ? geometry.sourceWidth : geometry.sourceHeight;
  if (rendering.Width() != width || rendering.Height() != height) return -1;
  // With unit steps, a rendering of the source's size with no uncovered pixel holds each
  // source pixel exactly once.
  if (!rendering.Opaque(1)) return -1;
  return turns;
}

SaveMetadata SaveMetadataFor(const AppState& state, ImageFileType type, const SavedPicture& picture) {
  return PrepareSaveMetadata(state.document.metadata, type, picture.rows->Width(), picture.rows->Height(),
                             state.document.dpi, state.saveChoices.metadata, picture);
}

LosslessSave SaveJpegQuarterTurn(const AppState& state, RowSource& rendering, const std::string& path,
                                 const SaveMetadata& blocks) {
  const FileFormat& source = FormatOf(state.document.fileType);
  if (source.lossless == nullptr || state.document.fileBytes.empty() || !state.saveChoices.losslessJpeg)
    return LosslessSave::NotTaken;
  // Zero turns pass too, so an unturned picture can also take this route.
  const int turns = QuarterTurnsOfRendering(state.rendering.Geometry(), rendering);
  if (turns < 0) return LosslessSave::NotTaken;
  // The file's rows are turned upright and then by the user's quarter turns, in one transform.
  const int orientation = ComposeOrientations(state.document.metadata.orientation, OrientationOfQuarterTurns(turns));
  switch (source.lossless(path, state.document.fileBytes, orientation, state.document.dpi, &blocks)) {
    case LosslessResult::Written:
      return LosslessSave::Written;
    // Kept apart from NotTaken, which would send the picture on to be encoded.
    case LosslessResult::Failed:
      return LosslessSave::Failed;
    case LosslessResult::NotWholeBlocks:
      AddDetail("re-encoded: the sides are not a multiple of the JPEG block");
      break;
    case LosslessResult::NotPossible:
      break;
  }
  return LosslessSave::NotTaken;
}
