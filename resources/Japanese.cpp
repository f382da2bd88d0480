// Japanese texts and dialogs (UTF-8).

#include "resources/detail/ResourceTables.h"

namespace {

// Each format takes the same arguments as its English row, though the sentence may need them in
// another order. FileDamagedRows therefore numbers them: with 300 rows read of 400, %2$d prints
// 400 first and %1$d then 300. Once one conversion in a format is numbered, all of them must be.
// The full-width ％ in StatusAngleZoom is an ordinary character to printf and is not doubled.
// Access keys stand in brackets after the word, as in "(&F)", since the Japanese words have no
// Latin letter to mark; they can differ from the English ones, as N does for Discard, which has D
// there.
constexpr StringEntry kJapanese[] = {
    {StringId::AppTitle, "Spindra by Morvane"},
    {StringId::TitleWithFile, "%s - Spindra by Morvane"},
    {StringId::OpenFilterPictures, "画像 (*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.tif;*.tiff)"},
    {StringId::OpenFilterPicturesPatterns, "*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.tif;*.tiff"},
    {StringId::OpenFilterAll, "すべてのファイル (*.*)"},
    {StringId::OpenFilterAllPatterns, "*.*"},
    {StringId::BmpFilter, "BMP (*.bmp)"},
    {StringId::BmpFilterPatterns, "*.bmp"},
    {StringId::GifFilter, "GIF (*.gif)"},
    {StringId::GifFilterPatterns, "*.gif"},
    {StringId::JpegFilter, "JPEG (*.jpg;*.jpeg;*.jpe;*.jfif)"},
    {StringId::JpegFilterPatterns, "*.jpg;*.jpeg;*.jpe;*.jfif"},
    {StringId::PngFilter, "PNG (*.png)"},
    {StringId::PngFilterPatterns, "*.png"},
    {StringId::StatusAngleZoom, "現在の角度 %.2lf 度、ズーム倍率%d％"},
    {StringId::StatusReady, "準備完了"},
    {StringId::OpenFailed, "ファイルを開けませんでした。"},
    {StringId::SaveFailed, "ファイルを保存できませんでした。"},
    {StringId::GifColorLossQuestion, "この形式にすると、色彩の情報が失われる可能性があります。\n続行しますか？"},
    {StringId::BackgroundColorTitle, "背景色の設定"},
    {StringId::GifTransparentTitle, "GIFの透過色を設定してください"},
    {StringId::TiffFilter, "TIFF (*.tif;*.tiff)"},
    {StringId::TiffFilterPatterns, "*.tif;*.tiff"},
    {StringId::SaveChangesQuestion, "%s への変更を保存しますか？"},
    {StringId::SaveChangesSave, "保存(&S)"},
    {StringId::SaveChangesDiscard, "保存しない(&N)"},
    {StringId::SaveChangesCancel, "キャンセル"},
    {StringId::RecentFilesEmpty, "(なし)"},
    {StringId::RecentFilesClear, "一覧を消去(&C)"},
    {StringId::TurnTooLarge, "回転後の画像が大きすぎるため表示できません。"},
    {StringId::LineModePrompt, "水平または垂直にしたい線に沿ってドラッグしてください。"},
    {StringId::LineAngleStatus, "線の角度 %.2lf 度"},
    {StringId::NoLevelFound, "水平・垂直の基準が見つかりませんでした。"},
    {StringId::OpenFilterPicturesName, "画像"},
    {StringId::FileMenu, "ファイル(&F)"},
    {StringId::OpenItem, "開く(&O)...\tCtrl+O"},
    {StringId::SaveItem, "上書き保存(&S)\tCtrl+S"},
    {StringId::SaveAsItem, "名前を付けて保存(&A)...\tShift+Ctrl+S"},
    {StringId::OpenRecentItem, "最近使ったファイル(&R)"},
    {StringId::ExitItem, "終了(&X)\tAlt+F4"},
    {StringId::ZoomMenu, "ズーム(&Z)"},
    {StringId::ZoomInItem, "ズームイン(&I)\tCtrl+I"},
    {StringId::ZoomOutItem, "ズームアウト(&O)\tCtrl+U"},
    {StringId::Zoom25Item, "25%"},
    {StringId::Zoom50Item, "50%"},
    {StringId::Zoom100Item, "100%"},
    {StringId::Zoom150Item, "150%"},
    {StringId::Zoom200Item, "200%"},
    {StringId::FitToWindowItem, "ウィンドウに合わせる(&F)\tCtrl+0"},
    {StringId::ShowGridItem, "グリッドを表示(&R)"},
    {StringId::RotateMenu, "回転(&R)"},
    {StringId::RotateMinus01Item, "-0.1度\tShift+Ctrl+←"},
    {StringId::RotatePlus01Item, "+0.1度\tShift+Ctrl+→"},
    {StringId::RotateMinus1Item, "-1度\tCtrl+←"},
    {StringId::RotatePlus1Item, "+1度\tCtrl+→"},
    {StringId::RotateMinus10Item, "-10度\tCtrl+↑"},
    {StringId::RotatePlus10Item, "+10度\tCtrl+↓"},
    {StringId::RotateMinus30Item, "-30度\tShift+Ctrl+↑"},
    {StringId::RotatePlus30Item, "+30度\tShift+Ctrl+↓"},
    {StringId::RotateMinus90Item, "-90度"},
    {StringId::RotatePlus90Item, "+90度"},
    {StringId::RotateByAngleItem, "角度を指定(&A)...\tCtrl+A"},
    {StringId::GrowItem, "広げる(&G)\tCtrl+G"},
    {StringId::CropToFitItem, "余白を切り取る(&F)\tCtrl+F"},
    {StringId::StraightenByLineItem, "線を引いて傾きを補正(&L)...\tCtrl+L"},
    {StringId::AutoLevelItem, "傾きを自動補正(&V)\tCtrl+E"},
    {StringId::BilinearItem, "バイリニア補間(&B)"},
    {StringId::SharpItem, "シャープ補間(&S)"},
    {StringId::BackgroundMenu, "背景(&B)"},
    {StringId::TransparentItem, "背景を透明にする(&T)"},
    {StringId::BackgroundColorItem, "背景色(&B)...\tCtrl+B"},
    {StringId::HelpMenu, "ヘルプ(&H)"},
    {StringId::AboutItem, "Spindra について(&A)"},
    {StringId::HeifFilter, "HEIF 画像 (*.heic;*.heif;*.hif)"},
    {StringId::HeifFilterPatterns, "*.heic;*.heif;*.hif"},
    {StringId::AvifFilter, "AVIF 画像 (*.avif)"},
    {StringId::AvifFilterPatterns, "*.avif"},
    {StringId::WebpFilter, "WebP 画像 (*.webp)"},
    {StringId::WebpFilterPatterns, "*.webp"},
    {StringId::JxlFilter, "JPEG XL 画像 (*.jxl)"},
    {StringId::JxlFilterPatterns, "*.jxl"},
    {StringId::RawFilter, "RAW 画像 (*.dng;*.cr2;*.cr3;*.nef;*.arw;*.raf;*.orf;*.rw2;*.pef)"},
    {StringId::RawFilterPatterns, "*.dng;*.cr2;*.cr3;*.nef;*.arw;*.raf;*.orf;*.rw2;*.pef"},
    {StringId::OpenedByContent, "%s として開きました（内容は %s ではありません）。"},
    {StringId::OpenNotAPicture, "先頭のバイト: %s"},
    {StringId::FileDamagedRows, "ファイルが壊れています。%2$d 行のうち %1$d 行だけを読み込みました。"},
    {StringId::FileDamagedIncomplete, "ファイルが壊れています。画像の一部が欠けています。"},
    {StringId::StatusOpening, "%s を開いています…"},
    {StringId::MakerNoteLeftOut, "メーカーノートを省きました（オフセットを保てません）。"},
    {StringId::ReencodedNotWholeBlocks, "再エンコードしました（辺の長さが JPEG ブロックの倍数ではありません）。"},
    {StringId::FloatSamplesRefused, "%d ビット浮動小数点のサンプルには対応していません。"},
    {StringId::TwelveBitJpegRefused, "12 ビット JPEG には対応していません。"},
    {StringId::OnlyFirstFrameTurned, "%d フレームのうち最初のフレームだけを回転しました。"},
    {StringId::EditMenu, "編集(&E)"},
    {StringId::UndoItem, "元に戻す(&U)\tCtrl+Z"},
    {StringId::RedoItem, "やり直し(&R)\tCtrl+Shift+Z"},
    {StringId::AngleNotANumber, "角度を度で入力してください（例: 2.5）。"},
    {StringId::AboutProgramVersion, "Spindra バージョン %s"},
    {StringId::StatusOutputSize, "  |  %d × %d px"},
    {StringId::LineAdjustStatus, "線の角度 %.2lf 度 - Enter で適用、Esc で取消"},
    {StringId::OriginalStatus, "元の画像"},
};
// Since both languages have this check, a new StringId needs its row in both tables before the
// program builds again.
static_assert(CoversEveryId(kJapanese), "every text once, in each language");

}  // namespace

// Gives the same type as EnglishStrings(), so code that looks texts up by StringId works with
// either table and need not know the language.
const StringTable& JapaneseStrings() {
  // Indexed by the compiler, like the English table, so choosing this language costs nothing at
  // start.
  static constexpr StringTable table = IndexById(kJapanese);
  return table;
}

// Has the same controls and ids as the English dialog, so one piece of code can serve both, but a
// layout of its own: the width is 125 instead of 135, the field is moved right to 45 and the short
// unit label needs only 15. Cancel ends at 70 + 45 = 115, still inside. A control added here
// belongs in the English dialog too.
const DialogTemplate& JapaneseAngleDialog() {
  // The font is given by its Japanese name, whose letters are full-width; typed with ordinary
  // ASCII letters it would be a different string.
  static const DialogTemplate dialog{
      "角度の入力",
      125,
      55,
      "ＭＳ Ｐゴシック",
      9,
      {
          {-1, "角度(&A):", 10, 10, 30, 10, DialogControlKind::Label},
          {kAngleFieldId, "", 45, 7, 41, 14, DialogControlKind::Edit},
          {-1, "度", 95, 10, 15, 10, DialogControlKind::Label},
          {kDialogOkId, "OK", 10, 30, 45, 14, DialogControlKind::DefaultButton},
          {kDialogCancelId, "キャンセル", 70, 30, 45, 14, DialogControlKind::Button},
      },
  };
  return dialog;
}

// Differs from the English dialog only in title, font and font size; the rows are the same, so a
// change to the layout has to be made in both.
const DialogTemplate& JapaneseAboutDialog() {
  // Built once at the first call, contact label included, and then kept until the program ends.
  static const DialogTemplate dialog{
      "Spindra について",
      150,
      90,
      "ＭＳ Ｐゴシック",
      9,
      {
          {-1, "", 10, 10, 18, 21, DialogControlKind::Icon},
          {-1, ContactAddress(), 35, 46, 105, 10, DialogControlKind::Label},
          {kDialogOkId, "OK", 52, 70, 45, 14, DialogControlKind::DefaultButton},
      },
  };
  return dialog;
}
