#pragma once
// The entries of the string table by name. The numbers are the entries' places in each
// language's table (English.cpp, Japanese.cpp), counted from 1; a new text goes at the end,
// just before End, and at the end of every language's table.

enum class StringId : int {
  AppTitle = 1,
  TitleWithFile,       // "%s" is the file name
  OpenFilterPictures,  // the Open dialog's filter pairs: display text, then patterns
  OpenFilterPicturesPatterns,
  OpenFilterAll,
  OpenFilterAllPatterns,
  BmpFilter,  // the Save As dialog's filter pairs, one for each format
  BmpFilterPatterns,
  GifFilter,
  GifFilterPatterns,
  JpegFilter,
  JpegFilterPatterns,
  PngFilter,
  PngFilterPatterns,
  StatusAngleZoom,  // "%.2lf" degrees and "%d" zoom percent
  StatusReady,
  OpenFailed,
  SaveFailed,
  GifColorLossQuestion,
  BackgroundColorTitle,
  GifTransparentTitle,
  TiffFilter,
  TiffFilterPatterns,
  SaveChangesQuestion,     // "%s" is the file name with its extension
  SaveChangesSave,         // the question's three buttons
  SaveChangesDiscard,
  SaveChangesCancel,
  RecentFilesEmpty,        // the one greyed item of an empty Open Recent list
  RecentFilesClear,        // the Open Recent list's last item
  TurnTooLarge,            // the status bar when a turned picture would not fit in memory
  LineModePrompt,          // Straighten by Line waits for the line
  LineAngleStatus,         // "%.2lf" degrees of the line being drawn
  NoLevelFound,            // Auto Level found nothing to level by
  FileDamagedRows,         // an opened file ends early: "%d" rows read of "%d"
  FileDamagedIncomplete,   // an opened file ends early, with every row but not every detail
  StatusOpening,           // the status bar while "%s" (the file name) is being read
  End,  // not an entry: one past the last
};

// How many entries each language's table holds.
inline constexpr int kStringCount = static_cast<int>(StringId::End) - 1;
