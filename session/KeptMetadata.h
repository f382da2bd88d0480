#pragma once
// What a picture carries beside its pixels, on the way out: the kept metadata corrected for
// the saved picture, and a JPEG turned by quarter turns written by moving its coefficients
// instead of re-encoding it.

#include <string>

#include "formats/FormatTable.h"
#include "session/AppState.h"

// The number of counter-clockwise quarter turns (0..3) `rendering`, made by `geometry`, is of
// the upright source, pixel for pixel with nothing uncovered and nothing cut; -1 when it is
// not one.
int QuarterTurnsOfRendering(const RotationGeometry& geometry, RowSource& rendering);

// The kept metadata, corrected for `picture` saved in `type` (its thumbnail made from it).
SaveMetadata SaveMetadataFor(const AppState& state, ImageFileType type, const SavedPicture& picture);

enum class LosslessSave { Written, Failed, NotTaken };
// Saves the open picture at `path` through its format's lossless writer (a JPEG's quarter
// turns), from the file's bytes kept at open, when `rendering` (the state's rendering's rows) is
// a quarter turn of it and the choices allow; NotTaken when the picture must be encoded instead.
LosslessSave SaveJpegQuarterTurn(const AppState& state, RowSource& rendering, const std::string& path,
                                 const SaveMetadata& blocks);
