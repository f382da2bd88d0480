// English (United States) texts and dialogs.

#include "resources/detail/ResourceTables.h"

namespace {

// Texts with % conversions are printf formats: their number, types and order must suit the
// arguments passed, and the Japanese row of the same id must take the same ones. A literal percent
// sign is doubled there, so a zoom of 150 in StatusAngleZoom reads "Zoom Rate 150%"; plain texts
// such as "25%" have a single one and must not be used as formats. In menu texts & marks the
// access key and \t sets off the shortcut. A filter's label repeats the list in its Patterns row,
// so a new extension goes into both.
constexpr StringEntry kEnglish[] = {
    {StringId::AppTitle, "Spindra by Morvane"},
    {StringId::TitleWithFile, "%s - Spindra by Morvane"},
    {StringId::OpenFilterPictures, "Pictures (*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png)"},
    {StringId::OpenFilterPicturesPatterns, "*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png"},
    {StringId::OpenFilterAll, "All Files (*.*)"},
    {StringId::OpenFilterAllPatterns, "*.*"},
    {StringId::BmpFilter, "BMP (*.bmp)"},
    {StringId::BmpFilterPatterns, "*.bmp"},
    {StringId::GifFilter, "GIF (*.gif)"},
    {StringId::GifFilterPatterns, "*.gif"},
    {StringId::JpegFilter, "JPEG (*.jpg;*.jpeg;*.jpe;*.jfif)"},
    {StringId::JpegFilterPatterns, "*.jpg;*.jpeg;*.jpe;*.jfif"},
    {StringId::PngFilter, "PNG (*.png)"},
    {StringId::PngFilterPatterns, "*.png"},
    {StringId::StatusAngleZoom, "Currently %.2lf Degree(s) Rotated. Zoom Rate %d%%"},
    {StringId::StatusReady, "Ready"},
    {StringId::OpenFailed, "Cannot open file."},
    {StringId::SaveFailed, "Cannot save file."},
    {StringId::GifColorLossQuestion, "Saving into this format may cause some loss of color information.\nDo you want to continue?"},
    {StringId::BackgroundColorTitle, "Input Background Color"},
    {StringId::GifTransparentTitle, "Input GIF's Transparent Color"},
    {StringId::TiffFilter, "TIFF (*.tif;*.tiff)"},
    {StringId::TiffFilterPatterns, "*.tif;*.tiff"},
    {StringId::SaveChangesQuestion, "Save changes to %s?"},
    {StringId::SaveChangesSave, "&Save"},
    {StringId::SaveChangesDiscard, "&Discard"},
    {StringId::SaveChangesCancel, "Cancel"},
    {StringId::RecentFilesEmpty, "(Empty)"},
    {StringId::RecentFilesClear, "&Clear List"},
    {StringId::TurnTooLarge, "The turned picture is too large for this machine."},
    {StringId::LineModePrompt, "Draw a line along something that should be level or upright."},
    {StringId::LineAngleStatus, "Line %.2lf Degree(s)"},
    {StringId::NoLevelFound, "No clear horizon or vertical found."},
    {StringId::OpenFilterPicturesName, "Pictures"},
    {StringId::FileMenu, "&File"},
    {StringId::OpenItem, "&Open...\tCtrl+O"},
    {StringId::SaveItem, "&Save\tCtrl+S"},
    {StringId::SaveAsItem, "Save &As...\tShift+Ctrl+S"},
    {StringId::OpenRecentItem, "Open &Recent"},
    {StringId::ExitItem, "E&xit\tAlt+F4"},
    {StringId::ZoomMenu, "&Zoom"},
    {StringId::ZoomInItem, "Zoom &In\tCtrl+I"},
    {StringId::ZoomOutItem, "Zoom &Out\tCtrl+U"},
    {StringId::Zoom25Item, "25%"},
    {StringId::Zoom50Item, "50%"},
    {StringId::Zoom100Item, "100%"},
    {StringId::Zoom150Item, "150%"},
    {StringId::Zoom200Item, "200%"},
    {StringId::FitToWindowItem, "&Fit to Window\tCtrl+0"},
    {StringId::ShowGridItem, "Show G&rid"},
    {StringId::RotateMenu, "&Rotate"},
    {StringId::RotateMinus01Item, "-0.1 Degree\tShift+Ctrl+Left"},
    {StringId::RotatePlus01Item, "+0.1 Degree\tShift+Ctrl+Right"},
    {StringId::RotateMinus1Item, "-1 Degree\tCtrl+Left"},
    {StringId::RotatePlus1Item, "+1 Degree\tCtrl+Right"},
    {StringId::RotateMinus10Item, "-10 Degrees\tCtrl+Up"},
    {StringId::RotatePlus10Item, "+10 Degrees\tCtrl+Down"},
    {StringId::RotateMinus30Item, "-30 Degrees\tShift+Ctrl+Up"},
    {StringId::RotatePlus30Item, "+30 Degrees\tShift+Ctrl+Down"},
    {StringId::RotateMinus90Item, "-90 Degrees"},
    {StringId::RotatePlus90Item, "+90 Degrees"},
    {StringId::RotateByAngleItem, "By &Angle...\tCtrl+A"},
    {StringId::GrowItem, "&Grow\tCtrl+G"},
    {StringId::CropToFitItem, "Crop to &Fit\tCtrl+F"},
    {StringId::StraightenByLineItem, "Straighten by &Line...\tCtrl+L"},
    {StringId::AutoLevelItem, "Auto Le&vel\tCtrl+E"},
    {StringId::BilinearItem, "&Bilinear Interpolation"},
    {StringId::SharpItem, "&Sharp Interpolation"},
    {StringId::BackgroundMenu, "&Background"},
    {StringId::TransparentItem, "&Transparent"},
    {StringId::BackgroundColorItem, "&Background Color...\tCtrl+B"},
    {StringId::HelpMenu, "&Help"},
    {StringId::AboutItem, "&About Spindra"},
    {StringId::HeifFilter, "HEIF Image (*.heic;*.heif;*.hif)"},
    {StringId::HeifFilterPatterns, "*.heic;*.heif;*.hif"},
    {StringId::AvifFilter, "AVIF Image (*.avif)"},
    {StringId::AvifFilterPatterns, "*.avif"},
    {StringId::WebpFilter, "WebP Image (*.webp)"},
    {StringId::WebpFilterPatterns, "*.webp"},
    {StringId::JxlFilter, "JPEG XL Image (*.jxl)"},
    {StringId::JxlFilterPatterns, "*.jxl"},
    {StringId::RawFilter, "Camera RAW (*.dng;*.cr2;*.cr3;*.nef;*.arw;*.raf;*.orf;*.rw2;*.pef)"},
    {StringId::RawFilterPatterns, "*.dng;*.cr2;*.cr3;*.nef;*.arw;*.raf;*.orf;*.rw2;*.pef"},
    {StringId::OpenedByContent, "Opened as %s: the content is not %s."},
    {StringId::OpenNotAPicture, "First bytes: %s"},
    {StringId::FileDamagedRows, "The file is damaged: only %d of %d rows could be read."},
    {StringId::FileDamagedIncomplete, "The file is damaged: the picture is incomplete."},
    {StringId::StatusOpening, "Opening %s…"},
    {StringId::MakerNoteLeftOut, "Maker note left out: its offsets would not stay valid."},
    {StringId::ReencodedNotWholeBlocks, "Re-encoded: the sides are not a multiple of the JPEG block."},
    {StringId::FloatSamplesRefused, "%d-bit floating-point samples are not supported"},
    {StringId::TwelveBitJpegRefused, "12-bit JPEG is not supported"},
    {StringId::OnlyFirstFrameTurned, "Only the first of %d frames was turned."},
    {StringId::EditMenu, "&Edit"},
    {StringId::UndoItem, "&Undo\tCtrl+Z"},
    {StringId::RedoItem, "&Redo\tCtrl+Shift+Z"},
    {StringId::AngleNotANumber, "Type an angle in degrees, for example 2.5."},
    {StringId::AboutProgramVersion, "Spindra %s"},
    {StringId::StatusOutputSize, "  |  %d × %d px"},
    {StringId::LineAdjustStatus, "Line %.2lf Degree(s) - Enter to apply, Esc to cancel"},
    {StringId::OriginalStatus, "Original"},
};
// Checked while compiling, which is why the table is constexpr: a new StringId without a row here
// stops the build instead of showing up as a missing text at run time. It is given this table
// alone, so conversions that differ from the Japanese ones are not noticed and have to be compared
// by hand.
static_assert(CoversEveryId(kEnglish), "every text once, in each language");

}  // namespace

// The reference is to a static object, so callers may keep it for as long as the program runs and
// must not free it.
const StringTable& EnglishStrings() {
  // Being constexpr, the index is worked out by the compiler: no first call pays for it, and code
  // that runs before main can already use it.
  static constexpr StringTable table = IndexById(kEnglish);
  return table;
}

// Each control row gives id, text, left, top, width, height and kind. OK runs from 20 to 65 and
// Cancel from 75 to 120, inside the dialog's width of 135; a longer caption needs these numbers
// moved along with it. Labels share the id -1, so they cannot be told apart by id, while the field
// and the buttons have ids of their own to be found by.
const DialogTemplate& EnglishAngleDialog() {
  // Built at the first call and shared by later ones; the language makes that first construction
  // happen once even when threads race for it.
  static const DialogTemplate dialog{
      "Enter Angle",
      135,
      55,
      "MS Shell Dlg",
      8,
      {
          {-1, "&Angle:", 10, 10, 30, 10, DialogControlKind::Label},
          {kAngleFieldId, "", 40, 7, 40, 14, DialogControlKind::Edit},
          {-1, "Degree(s)", 90, 10, 30, 10, DialogControlKind::Label},
          {kDialogOkId, "OK", 20, 30, 45, 14, DialogControlKind::DefaultButton},
          {kDialogCancelId, "Cancel", 75, 30, 45, 14, DialogControlKind::Button},
      },
  };
  return dialog;
}

// The rows hold no version line: that text is AboutProgramVersion in the string table, a format
// that still needs the version put in. OK is the only button here, so there is no kDialogCancelId
// control to look for.
const DialogTemplate& EnglishAboutDialog() {
  // ContactAddress() is asked once, when the dialog is first built; later calls return the same
  // label.
  static const DialogTemplate dialog{
      "About Spindra",
      150,
      90,
      "MS Shell Dlg",
      8,
      {
          {-1, "", 10, 10, 18, 21, DialogControlKind::Icon},
          {-1, ContactAddress(), 35, 46, 105, 10, DialogControlKind::Label},
          {kDialogOkId, "OK", 52, 70, 45, 14, DialogControlKind::DefaultButton},
      },
  };
  return dialog;
}
