#include "session/Flows.h"

#include <optional>
#include <utility>

#include "formats/FormatTable.h"
#include "formats/Signature.h"
#include "imaging/BitmapOps.h"
#include "platform/BufferPool.h"
#include "platform/Diagnostics.h"
#include "platform/InputFile.h"
#include "resources/Resources.h"
#include "resources/TextFormat.h"
#include "session/KeptMetadata.h"
#include "session/DeepTurn.h"
#include "session/Notices.h"
#include "session/RenderedRows.h"
#include "session/Render.h"
#include "session/UnsavedChanges.h"

namespace {

// The file name part of a path, as the title shows it.
std::string DisplayName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return path;
  if (slash + 1 == path.size()) return path;
  return path.substr(slash + 1);
}

// What the window says of a file that ends early, and spindra-cli's reason for refusing it.
std::string DamageText(const ShortRead& read) {
  if (read.Incomplete()) return LoadResString(StringId::FileDamagedIncomplete);
  return FormatResText(LoadResString(StringId::FileDamagedRows), {read.rowsRead, read.rows});
}

std::string EndsEarlyReason(const std::string& path, const ShortRead& read) {
  const std::string what = "'" + path + "' ends early: ";
  if (read.Incomplete()) return what + "the picture is incomplete";
  return what + std::to_string(read.rowsRead) + " of " + std::to_string(read.rows) + " rows could be read";
}

}  // namespace

std::vector<FileFilter> BuildOpenFilters() {
  // Every extension of the format table, so that a format added there is offered at once.
  std::string patterns;
  for (const FileFormat& format : FileFormats()) {
    for (std::string_view extension : format.extensions) {
      if (!patterns.empty()) patterns += ';';
      patterns += '*';
      patterns += extension;
    }
  }
  std::vector<FileFilter> filters{
      {LoadResString(StringId::OpenFilterPicturesName) + " (" + patterns + ")", patterns},
      {LoadResString(StringId::OpenFilterAll), LoadResString(StringId::OpenFilterAllPatterns)}};
  // Then the formats beyond the first five, each on its own.
  for (const FileFormat& format : FileFormats())
    if (format.openFilter) filters.push_back({LoadResString(format.filterText), LoadResString(format.filterPatterns)});
  return filters;
}

std::vector<FileFilter> BuildSaveFilters() {
  // In the order of the table: the pair of a type is number type + 1.
  std::vector<FileFilter> filters;
  for (const FileFormat& format : FileFormats())
    if (CanWrite(format)) filters.push_back({LoadResString(format.filterText), LoadResString(format.filterPatterns)});
  return filters;
}

void BuildFileFilters(AppState& state) {
  state.openFilter = BuildOpenFilters();
  state.saveFilter = BuildSaveFilters();
}

namespace {

// The window says what a reader or writer could not keep, in its status bar; spindra-cli (which
// has no view) prints the notes itself.
void TellWhatTheFileCouldNotKeep(AppState& state) {
  if (!state.view) return;
  std::vector<std::string> recorded = TakeNotes();
  for (std::string& detail : TakeDetails()) recorded.push_back(std::move(detail));
  if (const std::string text = FirstWindowText(recorded); !text.empty()) state.view->ShowNotice(text);
}

// The reason of a refusal in the window's words, where it has them; `generic` (spindra-cli's
// words when nothing was recorded) otherwise.
std::string RefusalText(const std::string& generic) {
  // Read, not taken: the window's callers may still want the reason itself.
  std::string recorded = TakeFailureReason();
  if (recorded.empty()) return generic;
  std::string text = WindowTextOf(recorded);
  SetFailureReason(std::move(recorded));
  return text;
}

std::string NotReadAs(const std::optional<OpenFormat>& format) {
  if (!format) return {};
  return FormatResText(LoadResString(StringId::ReasonNotDecodableAs), {std::string(FormatOf(format->type).name)});
}

std::string NotWrittenAs(const FileFormat& format) {
  return FormatResText(LoadResString(StringId::ReasonNotWrittenAs), {std::string(format.name)});
}

}  // namespace

PictureFileRead ReadPictureFile(const std::string& path) {
  PictureFileRead read;
  // The file is read as what its first bytes say it is, whatever its name says.
  read.format = IsReadableRegularFile(path) ? OpenFormatOf(path, &read.firstBytes) : std::nullopt;
  if (read.format) read.picture = FormatOf(read.format->type).read(path);
  return read;
}

bool OpenImageFile(AppState& state, Prompts& prompts, const std::string& path) {
  (void)TakeFailureReason();  // an earlier failure's, which must not stand for this one's
  BusyScope busy(state.view);
  PictureFileRead read = ReadPictureFile(path);
  busy.End();
  return AdoptPicture(state, prompts, path, std::move(read));
}

bool AdoptPicture(AppState& state, Prompts& prompts, const std::string& path, PictureFileRead read) {
  // Prompts are shown outside the wait cursor, so that a message box never sits under it.
  BusyScope busy(state.view);
  LoadedPicture& picture = read.picture;
  const std::string& firstBytes = read.firstBytes;
  const std::optional<OpenFormat>& chosen = read.format;
  // The reader reports the GIF's own transparent colour; it is kept only if the open succeeds.
  if (picture.shortRead) {
    busy.End();
    SetFailureReason(EndsEarlyReason(path, *picture.shortRead));
    if (picture.bitmap && !prompts.KeepDamagedPicture(DamageText(*picture.shortRead))) picture.bitmap.reset();
    if (picture.bitmap) (void)TakeFailureReason();
  }
  if (!picture.bitmap) {
    busy.End();
    prompts.ShowErrorWithReason(LoadResString(StringId::OpenFailed),
                                firstBytes.empty() ? RefusalText(NotReadAs(chosen))
                                                   : FormatResText(LoadResString(StringId::OpenNotAPicture), {firstBytes}));
    return false;
  }
  const ImageFileType type = chosen->type;

  state.document.dpi = picture.dpi;  // a GIF states none: 0
  if (FormatOf(type).palette) state.document.gifTransparentColor = picture.gifTransparent;
  state.document.metadata = std::move(picture.metadata);
  state.document.fileBytes = std::move(picture.fileBytes);
  state.document.jpegCoding = picture.jpegCoding;
  // The old picture's rendering goes before its source does.
  state.rendering.Close();
  ReleasePooledMemory();  // the closed picture's renderings are no use to the new one
  state.document.sourceBitmap = std::move(picture.bitmap);
  state.document.sourceWidth = state.document.sourceBitmap->width;
  state.document.sourceHeight = state.document.sourceBitmap->height;
  if (state.view) state.view->ResetZoom();
  state.document.fileType = type;
  state.document.sourceLossless = picture.lossless || FormatOf(type).storesExactly;
  state.document.sourceGrey = picture.grey;
  state.document.namedType = chosen->byContent ? std::optional<ImageFileType>(chosen->named) : std::nullopt;
  state.edit.Apply(EditParams{});
  SetFilePath(state, path);
  UpdateWindowTitle(state);
  UpdateRotatedImage(state);
  MarkEditSaved(state);
  if (state.document.namedType && state.view)
    state.view->ShowNotice(FormatResText(LoadResString(StringId::OpenedByContent),
                                         {std::string(FormatOf(type).name), std::string(FormatOf(*state.document.namedType).name)}));
  TellWhatTheFileCouldNotKeep(state);
  return true;
}

namespace {

// The rendering's rows written by the format's own writer: composited onto the background
// where one applies or the format keeps no transparency (white then), row by row as they are
// written (an opaque format's writer lays them over the colour itself), so no composite of the
// whole picture is made.
bool EncodeRendering(const AppState& state, RowSource& rendering, const FileFormat& format, const std::string& path,
                     bool composite, const SaveMetadata& blocks) {
  const ColorRef compositeColor = state.edit.Params().background != kNoColor ? state.edit.Params().background : kWhite;
  std::optional<CompositeRows> composited;
  RowSource* rows = &rendering;
  SaveOptions options;
  if (composite && format.opaque) {
    options.backdrop = compositeColor;
  } else if (composite) {
    rows = &composited.emplace(rendering, compositeColor);
  }
  // Grey stays grey unless a colour was laid under it.
  const bool greyBackdrop = ColorRed(compositeColor) == ColorGreen(compositeColor) &&
                            ColorGreen(compositeColor) == ColorBlue(compositeColor);
  options.grey = state.document.sourceGrey && (!composite || greyBackdrop);
  options.dpi = state.document.dpi;
  options.quality = state.saveChoices.quality;
  options.sourceLossless = state.document.sourceLossless;
  // A photo re-encoded keeps about its size and its colour detail at its own quality and
  // sampling; other pictures get the best quality.
  const JpegCoding& source = state.document.jpegCoding;
  options.jpegQuality = state.saveChoices.jpegQuality > 0 ? state.saveChoices.jpegQuality
                        : source.quality > 0                ? source.quality
                                                            : 100;
  if (source.quality > 0) options.jpegSampling = source.sampling;
  options.gifTransparent = state.document.gifTransparentColor;
  options.metadata = &blocks;
  return format.write(path, *rows, options);
}

// The rendering is streamed to the writer, band by band as it takes its rows, when the state
// asks for that (spindra-cli), the whole rendering is not in hand anyway, and the writer does
// not need every pixel at once (a palette is chosen from all of them).
bool StreamsTheSave(const AppState& state, const FileFormat& format) {
  return state.saveChoices.streamed && !format.palette && state.rendering.State() == RenderingState::kPending &&
         !state.rendering.TooLarge();
}

}  // namespace

bool SaveImageFile(AppState& state, Prompts& prompts, const std::string& path) {
  // An earlier failure's reason must not stand for this one's, unless it is the turn too large
  // to be made, which is why no save can be made either.
  if (!state.rendering.TooLarge()) (void)TakeFailureReason();
  if (state.view) state.view->CompleteRendering();
  const FileFormat& format = FormatOf(FileTypeFromPath(path));
  const bool streamed = StreamsTheSave(state, format);
  const Bitmap* whole = nullptr;
  if (!streamed) {
    BusyScope busy(state.view);
    whole = state.rendering.Whole();
  }
  if (!whole && !streamed) {
    // Nothing is open, or the turn asked for is too large to be made: there is no picture to
    // write.
    prompts.ShowErrorWithReason(LoadResString(StringId::SaveFailed), RefusalText({}));
    return false;
  }
  if (!CanWrite(format)) {
    SetFailureReason(std::string(format.name) + " files are only read: save as another format");
    prompts.ShowErrorWithReason(LoadResString(StringId::SaveFailed), RefusalText({}));
    return false;
  }
  if (format.palette && !prompts.AskYesNo(LoadResString(StringId::GifColorLossQuestion))) return false;

  // The rendering was made from the source narrowed to 8 bits; a format that keeps 16 bits
  // gets a 16-bit source turned again at 16 bits.
  // A streamed save turns them as the writer takes the rows, like the 8-bit ones.
  BitmapPtr deep;
  std::optional<DeepRenderedRows> deepRendered;
  const Bitmap* source = state.document.sourceBitmap.get();
  if (WritesSixteenBits(format) && source && IsSixteenBit(source->format)) {
    BusyScope busy(state.view);
    if (!streamed)
      deep = TurnAtSixteenBits(state);
    else if (StreamedRowsFit(state.rendering.Width(), state.rendering.Height(), 16))
      deepRendered.emplace(*source, state.rendering);
    if (!deep && !deepRendered) {
      // The save goes on at 8 bits: what stopped the 16-bit turn is a note, not its failure.
      (void)TakeFailureReason();
      AddNote("written at 8 bits a sample: the picture turned at 16 bits does not fit in memory");
    }
  }
  // A background colour, or a format without transparency such as JPEG (white then), means the
  // rendering is written composited onto it. The view keeps its own background either way.
  const bool composite = state.edit.Params().background != kNoColor || format.opaque;

  bool result = true;
  // A composite is always opaque; only the rendering itself can need a transparent colour.
  if (format.palette && !composite && !IsFullyOpaque(*whole)) {
    result = PickColor(state, prompts, &state.document.gifTransparentColor, LoadResString(StringId::GifTransparentTitle));
  }
  const bool written = result;
  if (result) {
    BusyScope busy(state.view);
    const ColorRef background = state.edit.Params().background;
    const ColorRef backdrop = composite ? (background != kNoColor ? background : kWhite) : kNoColor;
    std::optional<BitmapRows> wholeRows;
    std::optional<RenderedRows> renderedRows;
    RowSource& rendering = deep           ? static_cast<RowSource&>(wholeRows.emplace(*deep))
                           : deepRendered ? static_cast<RowSource&>(*deepRendered)
                           : whole        ? static_cast<RowSource&>(wholeRows.emplace(*whole))
                                          : static_cast<RowSource&>(renderedRows.emplace(state.rendering));
    // The thumbnail reads the 8-bit rows once from the top on its own: a streamed save renders
    // them once more for it.
    std::optional<BitmapRows> wholeForThumbnail;
    std::optional<RenderedRows> renderedForThumbnail;
    RowSource& thumbnailRows = whole ? static_cast<RowSource&>(wholeForThumbnail.emplace(*whole))
                                     : static_cast<RowSource&>(renderedForThumbnail.emplace(state.rendering));
    const SaveMetadata blocks = SaveMetadataFor(state, format.type, {&thumbnailRows, backdrop});
    const LosslessSave lossless = format.type == state.document.fileType
                                      ? SaveJpegQuarterTurn(state, rendering, path, blocks)
                                      : LosslessSave::NotTaken;
    result = lossless != LosslessSave::NotTaken ? lossless == LosslessSave::Written
                                                : EncodeRendering(state, rendering, format, path, composite, blocks);
  }
  if (!result) {
    prompts.ShowErrorWithReason(LoadResString(StringId::SaveFailed), RefusalText(written ? NotWrittenAs(format) : std::string()));
    return false;
  }
  MarkEditSaved(state);
  TellWhatTheFileCouldNotKeep(state);
  return true;
}

bool ShowOpenDialog(AppState& state, Prompts& prompts) {
  if (state.openFilter.empty()) BuildFileFilters(state);
  const std::optional<std::string> path = prompts.AskOpenPath(state.document.filePath, state.openFilter, 1, "bmp");
  if (!path) return false;
  if (!ResolveUnsavedChanges(state, prompts)) return false;
  return OpenImageFile(state, prompts, *path);
}

bool ShowSaveAsDialog(AppState& state, Prompts& prompts) {
  std::string initial = state.document.filePath;
  RemoveExtension(initial);
  if (state.saveFilter.empty()) BuildFileFilters(state);
  // A picture of a format that is only read (camera RAW) is offered JPEG, as photos mostly go.
  const ImageFileType suggested = CanWrite(FormatOf(state.document.fileType)) ? state.document.fileType : kFileTypeJpeg;
  const std::optional<std::string> path =
      prompts.AskSavePath(initial, state.saveFilter, static_cast<int>(suggested) + 1, "bmp");
  if (!path) return false;
  if (!SaveImageFile(state, prompts, *path)) return false;
  // The picture now lives in the file just written: a later Save writes there, not over the
  // file it came from.
  SetFilePath(state, *path);
  state.document.fileType = FileTypeFromPath(*path);
  UpdateWindowTitle(state);
  return true;
}

bool SaveCurrentFile(AppState& state, Prompts& prompts) {
  // A file of a format that is only read (camera RAW) is saved as another one.
  if (!state.document.filePath.empty() && CanWrite(FormatOf(FileTypeFromPath(state.document.filePath))))
    return SaveImageFile(state, prompts, state.document.filePath);
  return ShowSaveAsDialog(state, prompts);
}

void SetFilePath(AppState& state, const std::string& path) { state.document.filePath = path; }

std::string WindowTitleText(const AppState& state) {
  if (state.document.filePath.empty()) return LoadResString(StringId::AppTitle);
  return FormatResText(LoadResString(StringId::TitleWithFile), {DisplayName(state.document.filePath)});
}

std::string WindowTitleText(const AppState& state, int place, int count) {
  return FormatResText(LoadResString(StringId::TitleWithPlace), {DisplayName(state.document.filePath), place, count});
}

void UpdateWindowTitle(AppState& state) {
  if (state.view) state.view->SetWindowTitle(WindowTitleText(state));
}

void RemoveExtension(std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return;
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < slash) return;
  path.erase(dot);
}

bool PickColor(AppState& state, Prompts& prompts, ColorRef* target, const std::string& title) {
  const ColorRef initial = *target;
  *target = kNoColor;
  const std::optional<ColorRef> chosen = prompts.ChooseColor(initial, state.customColors, title);
  if (!chosen) return false;
  // A script may answer "no colour" (kNoColor); anything else outside 0x00BBGGRR is no answer.
  if (*chosen != kNoColor && (*chosen < 0 || *chosen > 0x00FFFFFF)) return false;
  *target = *chosen;
  return true;
}
