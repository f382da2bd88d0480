#pragma once
// What a picture carries beside its pixels, from the open to the save: metadata read and the
// orientation applied on open; on save the metadata corrected and embedded, and a JPEG turned
// by quarter turns written by moving its coefficients instead of re-encoding it.

#include <string>

#include "formats/FileType.h"
#include "platform/Bitmap.h"
#include "session/AppState.h"

// Reads the metadata of the file just opened into `state` (and a JPEG's bytes for lossless
// saves) and turns `*picture` upright as it says. False when the upright copy cannot be made.
bool TakeMetadataOnOpen(AppState& state, ImageFileType type, const std::string& path, BitmapPtr* picture);

// The number of counter-clockwise quarter turns (0..3) the current rendering is of the upright
// source, pixel for pixel with nothing uncovered and nothing cut; -1 when it is not one.
int QuarterTurnsOfRendering(const AppState& state);

// Writes `picture` (the rendering, composited where the flow wants it) to `path` in `type`
// with the kept metadata; a JPEG quarter turn of a JPEG goes the lossless way when it can.
// Non-zero on success.
int WritePictureWithMetadata(const AppState& state, ImageFileType type, const std::string& path,
                             const Bitmap& picture);
