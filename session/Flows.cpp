#include "session/Flows.h"

#include <cctype>
#include <string_view>
#include <utility>

#include "formats/Bmp.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Tiff.h"
#include "gif/Gif.h"
#include "imaging/BitmapOps.h"
#include "session/KeptMetadata.h"
#include "session/Render.h"
#include "resources/Resources.h"
#include "resources/TextFormat.h"

namespace {

constexpr int kOpenFailedText = 17;
constexpr int kSaveFailedText = 18;
constexpr int kGifQuestionText = 19;
constexpr int kGifTransparentTitle = 21;
constexpr ColorRef kWhite = 0x00FFFFFF;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

BitmapPtr ReadPicture(ImageFileType type, const std::string& path, float* dpi, ColorRef* gifTransparentColor) {
  *dpi = 0.0f;
  switch (type) {
    case kFileTypeGif:
      return LoadGif(path, gifTransparentColor);
    case kFileTypeJpeg:
      return LoadJpeg(path, dpi);
    case kFileTypePng:
      return LoadPng(path, dpi);
    case kFileTypeTiff:
      return LoadTiff(path, dpi);
    case kFileTypeBmp:
      break;
  }
  return LoadBmp(path, dpi);
}

std::vector<FileFilter> FiltersFromEntries(std::initializer_list<std::pair<int, int>> entries) {
  std::vector<FileFilter> filters;
  for (const auto& [text, patterns] : entries) filters.push_back({LoadResString(text), LoadResString(patterns)});
  return filters;
}

// The file name part of a path, as the title shows it.
std::string DisplayName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return path;
  if (slash + 1 == path.size()) return path;
  return path.substr(slash + 1);
}

}  // namespace

ImageFileType FileTypeFromPath(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return kFileTypeBmp;
  const std::string_view extension = std::string_view(path).substr(dot);
  static constexpr std::pair<std::string_view, ImageFileType> kExtensions[] = {
      {".bmp", kFileTypeBmp},  {".gif", kFileTypeGif},  {".jpg", kFileTypeJpeg},
      {".jpe", kFileTypeJpeg}, {".jpeg", kFileTypeJpeg}, {".jfif", kFileTypeJpeg},
      {".png", kFileTypePng},  {".tif", kFileTypeTiff}, {".tiff", kFileTypeTiff},
  };
  for (const auto& [name, type] : kExtensions) {
    if (EqualsIgnoringCase(extension, name)) return type;
  }
  return kFileTypeBmp;
}

std::vector<FileFilter> BuildOpenFilters() { return FiltersFromEntries({{3, 4}, {5, 6}}); }

std::vector<FileFilter> BuildSaveFilters() {
  // In the order of the ImageFileType codes: the pair of a type is number type + 1.
  return FiltersFromEntries({{7, 8}, {9, 10}, {11, 12}, {13, 14}, {22, 23}});
}

void BuildFileFilters(AppState& state) {
  state.openFilter = BuildOpenFilters();
  state.saveFilter = BuildSaveFilters();
}

int OpenImageFile(AppState& state, Prompts& prompts, const std::string& path) {
  // Prompts are shown outside the wait cursor, so that a message box never sits under it.
  BusyScope busy(state.view);
  const ImageFileType type = FileTypeFromPath(path);
  float dpi = 0.0f;
  // The reader reports the GIF's own transparent colour; it is kept only if the open succeeds.
  ColorRef gifTransparentColor = state.gifTransparentColor;
  BitmapPtr picture = ReadPicture(type, path, &dpi, &gifTransparentColor);
  if (!picture) {
    busy.End();
    prompts.ShowError(LoadResString(kOpenFailedText));
    return 0;
  }

  if (!TakeMetadataOnOpen(state, type, path, &picture)) {
    busy.End();
    prompts.ShowError(LoadResString(kOpenFailedText));
    return 0;
  }
  state.dpi = dpi;  // a GIF states none: 0
  if (type == kFileTypeGif) state.gifTransparentColor = gifTransparentColor;
  state.sourceBitmap = std::move(picture);
  state.sourceWidth = state.sourceBitmap->width;
  state.sourceHeight = state.sourceBitmap->height;
  // Free the old rendering before the copy is made, so the two never exist together.
  state.rotatedBitmap.reset();
  state.rotatedBitmap = CopyBitmap(*state.sourceBitmap);
  state.rotatedWidth = state.rotatedBitmap ? state.sourceWidth : 0;
  state.rotatedHeight = state.rotatedBitmap ? state.sourceHeight : 0;
  state.zoomPercent = 100;
  state.fileType = type;
  state.angle = 0.0;
  state.grow = 1;
  state.backgroundColor = kNoColor;
  SetFilePath(state, path);
  UpdateWindowTitle(state);
  UpdateRotatedImage(state);
  return 1;
}

int SaveImageFile(AppState& state, Prompts& prompts, const std::string& path) {
  if (!state.rotatedBitmap) {
    // Nothing is open: there is no picture to write.
    prompts.ShowError(LoadResString(kSaveFailedText));
    return 0;
  }
  const ImageFileType type = FileTypeFromPath(path);
  if (type == kFileTypeGif && !prompts.AskYesNo(LoadResString(kGifQuestionText))) return 0;

  const Bitmap& rendering = *state.rotatedBitmap;
  // A background colour, or a JPEG (which has no transparency: white then), means the rendering
  // is written composited onto it. The view keeps its own background either way.
  const bool composite = state.backgroundColor != kNoColor || type == kFileTypeJpeg;
  const ColorRef compositeColor = state.backgroundColor != kNoColor ? state.backgroundColor : kWhite;

  int result = 1;
  // A composite is always opaque; only the rendering itself can need a transparent colour.
  if (type == kFileTypeGif && !composite && !IsFullyOpaque(rendering)) {
    result = PickColor(state, prompts, &state.gifTransparentColor, LoadResString(kGifTransparentTitle));
  }
  if (result != 0) {
    BusyScope busy(state.view);
    BitmapPtr background;
    const Bitmap* picture = &rendering;
    if (composite) {
      background = CreateBackgroundBitmap(rendering.width, rendering.height, compositeColor);
      if (background && AlphaBlendOnto(*background, rendering)) {
        picture = background.get();
      } else {
        picture = nullptr;
      }
    }
    result = picture ? WritePictureWithMetadata(state, type, path, *picture) : 0;
  }
  if (result == 0) prompts.ShowError(LoadResString(kSaveFailedText));
  return result;
}

int ShowOpenDialog(AppState& state, Prompts& prompts) {
  if (state.openFilter.empty()) BuildFileFilters(state);
  const std::optional<std::string> path = prompts.AskOpenPath(state.filePath, state.openFilter, 1, "bmp");
  if (!path) return 0;
  return OpenImageFile(state, prompts, *path);
}

int ShowSaveAsDialog(AppState& state, Prompts& prompts) {
  std::string initial = state.filePath;
  RemoveExtension(initial);
  if (state.saveFilter.empty()) BuildFileFilters(state);
  const std::optional<std::string> path =
      prompts.AskSavePath(initial, state.saveFilter, static_cast<int>(state.fileType) + 1, "bmp");
  if (!path) return 0;
  return SaveImageFile(state, prompts, *path);
}

int SaveCurrentFile(AppState& state, Prompts& prompts) {
  if (!state.filePath.empty()) return SaveImageFile(state, prompts, state.filePath);
  return ShowSaveAsDialog(state, prompts);
}

void SetFilePath(AppState& state, const std::string& path) { state.filePath = path; }

std::string WindowTitleText(const AppState& state) {
  if (state.filePath.empty()) return LoadResString(1);
  return FormatResText(LoadResString(2), {DisplayName(state.filePath)});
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

int PickColor(AppState& state, Prompts& prompts, ColorRef* target, const std::string& title) {
  ColorRef chosen = *target;
  *target = kNoColor;
  if (!prompts.ChooseColor(&chosen, state.customColors, title)) return 0;
  // A script may answer "no colour" (kNoColor); anything else outside 0x00BBGGRR is no answer.
  if (chosen != kNoColor && (chosen < 0 || chosen > 0x00FFFFFF)) return 0;
  *target = chosen;
  return 1;
}
