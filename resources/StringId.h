#pragma once
// The entries of the string table by name, numbered from 1. Each language's file (English.cpp,
// Japanese.cpp) pairs every id with its text; the build refuses a language that leaves one out.
// The numbers are part of the program's tables and stay: a new text goes at the end, just
// before End.

enum class StringId : int {
  AppTitle = 1,
  TitleWithFile,       // "%s" is the file name
  // The pictures pair of the original Open filter, kept in its place: the Open dialog now
  // builds that pair from the format table (with OpenFilterPicturesName), which gives the
  // Japanese text as it stands and the English one with the TIFF patterns it lacked.
  OpenFilterPictures,
  OpenFilterPicturesPatterns,
  OpenFilterAll,  // the Open dialog's all-files pair: display text, then patterns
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
  OpenFilterPicturesName,  // the Open dialog's pictures pair, before its patterns
  // The menu's texts: its drop-downs and their items, with '&' mnemonics and "\t" key texts.
  FileMenu,
  OpenItem,
  SaveItem,
  SaveAsItem,
  OpenRecentItem,
  ExitItem,
  ZoomMenu,
  ZoomInItem,
  ZoomOutItem,
  Zoom25Item,
  Zoom50Item,
  Zoom100Item,
  Zoom150Item,
  Zoom200Item,
  FitToWindowItem,
  ShowGridItem,
  RotateMenu,
  RotateMinus01Item,
  RotatePlus01Item,
  RotateMinus1Item,
  RotatePlus1Item,
  RotateMinus10Item,
  RotatePlus10Item,
  RotateMinus30Item,
  RotatePlus30Item,
  RotateMinus90Item,
  RotatePlus90Item,
  RotateByAngleItem,
  GrowItem,
  CropToFitItem,
  StraightenByLineItem,
  AutoLevelItem,
  BackgroundMenu,
  TransparentItem,
  BackgroundColorItem,
  HelpMenu,
  AboutItem,
  HeifFilter,              // the filter pairs of the formats after the first five
  HeifFilterPatterns,
  AvifFilter,
  AvifFilterPatterns,
  WebpFilter,
  WebpFilterPatterns,
  JxlFilter,
  JxlFilterPatterns,
  RawFilter,               // the Open dialog's only
  RawFilterPatterns,
  OpenedByContent,         // the status after opening by content: "%s" the format read, "%s" the named one
  OpenNotAPicture,         // the open error's second line: "%s" the file's first bytes in hex
  FileDamagedRows,         // an opened file ends early: "%d" rows read of "%d"
  FileDamagedIncomplete,   // an opened file ends early, with every row but not every detail
  StatusOpening,           // the status bar while "%s" (the file name) is being read
  // What a picture's file could not keep or give, in the status bar and the open error.
  MakerNoteLeftOut,
  ReencodedNotWholeBlocks,
  FloatSamplesRefused,     // "%d" bits a sample
  TwelveBitJpegRefused,
  OnlyFirstFrameTurned,    // "%d" frames in the file
  BilinearItem,
  SharpItem,
  EditMenu,
  UndoItem,
  RedoItem,
  AngleNotANumber,         // beside the angle field when what was typed is no angle
  AboutProgramVersion,     // the About box: "%s" the version
  StatusOutputSize,        // after the status text: the output's "%d" width and "%d" height
  // Why a file could not be opened or saved, the error box's second line.
  ReasonSampleBits,
  ReasonEmptyFile,
  ReasonNotAPicture,
  ReasonFolder,
  ReasonNotRegularFile,
  ReasonEndsEarly,
  ReasonDamaged,
  ReasonTooManyScans,
  ReasonNotDecodableAs,
  ReasonNotDecodable,
  ReasonNotRaw,
  ReasonNotDevelopable,
  ReasonOutOfMemory,
  ReasonEmptyPicture,
  ReasonTooManyPixels,
  ReasonPictureNeedsMemory,
  ReasonTurnNeedsMemory,
  ReasonOnlyRead,
  ReasonEncoderFailed,
  ReasonNoEncoder,
  ReasonNotWritten,
  ReasonWebpSize,
  ReasonHardLinks,
  ReasonDanglingLink,
  ReasonReplacedDuringSave,
  ReasonProtectedLink,
  ReasonFolderError,
  ReasonSystemError,
  ErrorPermissionDenied,
  ErrorNoSuchFile,
  ErrorReadOnlyFileSystem,
  ErrorNoSpace,
  ErrorQuota,
  ErrorFileTooLarge,
  ErrorIsAFolder,
  ErrorNotAFolder,
  ErrorNameTooLong,
  ErrorTooManyLinks,
  ErrorInputOutput,
  ErrorFileBusy,
  ErrorTooManyOpenFiles,
  ReasonNotWrittenAs,      // a save's reason when its writer recorded none: "%s" the format
  ReasonProfileNotStored,
  LineAdjustStatus,        // "%.2lf" degrees of the line waiting on the canvas, with its keys
  OriginalStatus,          // while the picture is shown untouched
  NextPictureItem,
  PreviousPictureItem,
  TitleWithPlace,          // "%s" the file's name, "%d" its place among "%d" pictures of its folder
  End,  // not an entry: one past the last
};

// How many entries each language's table holds.
inline constexpr int kStringCount = static_cast<int>(StringId::End) - 1;

// The numbering of the original table, which a text inserted before its end would shift.
static_assert(static_cast<int>(StringId::OpenFilterPictures) == 3 && static_cast<int>(StringId::StatusAngleZoom) == 15 &&
              static_cast<int>(StringId::TiffFilterPatterns) == 23 && static_cast<int>(StringId::NoLevelFound) == 33);
