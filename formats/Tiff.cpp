#include "formats/Tiff.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include <tiffio.h>

#include "formats/Orientation.h"
#include "formats/detail/MetadataTiff.h"
#include "formats/detail/Resolution.h"
#include "formats/detail/WritableBitmap.h"
#include "platform/AtomicFile.h"
#include "platform/PictureLimit.h"

namespace {

constexpr char kSoftware[] = "morvane's software";

// libtiff's default handlers print every warning and error on the standard error stream;
// the handlers of each handle we open keep them to ourselves (the failing call's result is
// all we act on).
int SwallowMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

std::unique_ptr<TIFFOpenOptions, OptionsDeleter> SilentOptions() {
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (options) {
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), SwallowMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), SwallowMessage, nullptr);
  }
  return options;
}

// The writer goes through the AtomicFile's stream, so its write errors (a full disk) stick to
// that stream and fail the commit as well as the scanline that met them.
std::FILE* StreamOf(thandle_t handle) { return static_cast<std::FILE*>(handle); }

tmsize_t StreamRead(thandle_t handle, void* buffer, tmsize_t size) {
  if (size <= 0) return 0;
  return static_cast<tmsize_t>(std::fread(buffer, 1, static_cast<std::size_t>(size), StreamOf(handle)));
}

tmsize_t StreamWrite(thandle_t handle, void* buffer, tmsize_t size) {
  if (size <= 0) return 0;
  return static_cast<tmsize_t>(std::fwrite(buffer, 1, static_cast<std::size_t>(size), StreamOf(handle)));
}

toff_t StreamSeek(thandle_t handle, toff_t offset, int whence) {
  if (fseeko(StreamOf(handle), static_cast<off_t>(offset), whence) != 0) return static_cast<toff_t>(-1);
  const off_t position = ftello(StreamOf(handle));
  return position < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(position);
}

// The AtomicFile closes its stream itself.
int StreamClose(thandle_t) { return 0; }

toff_t StreamSize(thandle_t handle) {
  std::FILE* stream = StreamOf(handle);
  const off_t here = ftello(stream);
  if (here < 0 || fseeko(stream, 0, SEEK_END) != 0) return 0;
  const off_t end = ftello(stream);
  fseeko(stream, here, SEEK_SET);
  return end < 0 ? 0 : static_cast<toff_t>(end);
}

int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

float ResolutionOf(TIFF* tif) {
  float x = 0;
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) != 1 || !std::isfinite(x)) return 0;
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  return unit == RESUNIT_CENTIMETER ? DpiFromDotsPerCentimetre(x) : x;
}

bool IsOpaque(const Bitmap& bitmap) {
  if (bitmap.bitsPerPixel != 32) return true;
  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    const std::uint8_t* row = bitmap.MemoryRow(y);
    for (std::int32_t x = 0; x < bitmap.width; ++x)
      if (row[4 * x + 3] != 255) return false;
  }
  return true;
}

bool SetTags(TIFF* tif, const Bitmap& bitmap, int samples, float dpi) {
  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(bitmap.width)) == 1;
  ok = ok && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(bitmap.height)) == 1;
  ok = ok && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) == 1;
  ok = ok && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples) == 1;
  ok = ok && TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1) == 1;
  ok = ok && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) == 1;
  ok = ok && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) == 1;
  ok = ok && TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == 1;
  ok = ok && TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1;
  ok = ok && TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1;
  if (dpi > 0 && std::isfinite(dpi)) {
    ok = ok && TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(dpi)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(dpi)) == 1;
  }
  ok = ok && TIFFSetField(tif, TIFFTAG_SOFTWARE, kSoftware) == 1;
  return ok;
}

// libtiff's RGBA reader mirrors for orientations 2 to 4 but reads 5 to 8 like 1 to 4, without
// the transposition. For those the stored rows are read as they are (the tag set to 1 on the
// read handle) and turned here; the orientation to apply, or 1 when the library does it all.
int TakeTransposingOrientation(TIFF* tif) {
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  if (orientation < ORIENTATION_LEFTTOP || orientation > ORIENTATION_LEFTBOT) return 1;
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  return orientation;
}

}  // namespace

static BitmapPtr ReadTiffFile(const std::string& path, float* dpi) {
  if (dpi != nullptr) *dpi = 0;
  auto options = SilentOptions();
  if (!options) return nullptr;
  // A damaged file may declare a strip of hundreds of gigabytes. No strip of a picture we
  // would hold needs more than 8 bytes a pixel (four 16-bit samples). The codecs' own tables
  // need some megabytes whatever the picture, so the cap never goes below 64 MiB.
  const std::uint64_t maxAlloc = std::max<std::uint64_t>(MaxPicturePixels() * 8, std::uint64_t{64} << 20);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(maxAlloc));
  TiffHandle tif(TIFFOpenExt(path.c_str(), "r", options.get()));
  if (!tif) return nullptr;

  std::uint32_t width = 0, height = 0;
  if (TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) != 1)
    return nullptr;
  if (dpi != nullptr) *dpi = ResolutionOf(tif.get());
  if (!PictureFitsInMemory(path, width, height)) return nullptr;
  // A layout the RGBA interface cannot convert (65535 samples a pixel, say) is refused before
  // the raster is allocated, not after.
  char why[1024];
  if (TIFFRGBAImageOK(tif.get(), why) != 1) return nullptr;
  const int transposing = TakeTransposingOrientation(tif.get());

  // The raster is the 32-bit bitmap itself: its rows are exactly 4 x width bytes.
  BitmapPtr raster = CreateBitmap(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 32);
  if (!raster) return nullptr;
  auto* words = reinterpret_cast<std::uint32_t*>(raster->pixels.data());
  // Bottom-left origin gives the bottom row first, as a bottom-up bitmap keeps it; damaged
  // strips do not stop the read.
  if (TIFFReadRGBAImageOriented(tif.get(), width, height, words, ORIENTATION_BOTLEFT, 0) != 1) return nullptr;
  tif.reset();

  // The library's bytes run R, G, B, A; ours B, G, R, A.
  bool opaque = true;
  std::uint8_t* bytes = raster->pixels.data();
  const std::size_t count = static_cast<std::size_t>(width) * height;
  for (std::size_t i = 0; i < count; ++i, bytes += 4) {
    const std::uint8_t red = bytes[0];
    bytes[0] = bytes[2];
    bytes[2] = red;
    if (bytes[3] != 255) opaque = false;
  }
  if (!opaque) return ApplyOrientation(std::move(raster), transposing);

  BitmapPtr bitmap = CreateBitmap(raster->width, raster->height, 24);
  if (!bitmap) return nullptr;
  for (std::int32_t y = 0; y < bitmap->height; ++y) ConvertRowTo24(*raster, y, bitmap->MemoryRow(y));
  return ApplyOrientation(std::move(bitmap), transposing);
}

LoadedPicture LoadTiff(const std::string& path) {
  LoadedPicture picture;
  picture.bitmap = ReadTiffFile(path, &picture.dpi);
  if (picture.bitmap) AttachMetadata(kFileTypeTiff, path, &picture);
  if (!picture.bitmap) picture.dpi = 0.0f;
  return picture;
}

bool SaveTiff(const std::string& path, const Bitmap& bitmap, const SaveOptions& saveOptions) {
  const float dpi = saveOptions.dpi;
  if (!IsWritableBitmap(bitmap)) return 0;
  const bool opaque = IsOpaque(bitmap);
  const int samples = opaque ? 3 : 4;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(bitmap.width) * samples);

  AtomicFile file(path);
  if (!file.Open()) return 0;
  auto options = SilentOptions();
  if (!options) return 0;
  TiffHandle tif(TIFFClientOpenExt(path.c_str(), "w", file.stream(), StreamRead, StreamWrite, StreamSeek,
                                   StreamClose, StreamSize, NoMap, NoUnmap, options.get()));
  if (!tif) return 0;

  TiffMetadataDirectories directories;
  bool ok = WriteTiffMetadataDirectories(tif.get(), saveOptions.metadata, &directories);
  ok = ok && SetTags(tif.get(), bitmap, samples, dpi);
  ok = ok && SetTiffMetadataTags(tif.get(), saveOptions.metadata, directories);
  for (std::int32_t y = 0; ok && y < bitmap.height; ++y) {
    const std::int32_t memoryRow = MemoryRowFromTop(bitmap, y);
    if (opaque)
      ConvertRowTo24(bitmap, memoryRow, row.data());
    else
      ConvertRowTo32(bitmap, memoryRow, row.data());
    for (std::size_t i = 0; i < row.size(); i += static_cast<std::size_t>(samples)) std::swap(row[i], row[i + 2]);
    ok = TIFFWriteScanline(tif.get(), row.data(), static_cast<std::uint32_t>(y), 0) >= 0;
  }
  // The directory is written here; TIFFClose would do it too but says nothing of failure.
  ok = ok && TIFFFlush(tif.get()) == 1;
  tif.reset();
  if (!ok) return 0;  // the AtomicFile drops the partial file
  return file.Commit() ? 1 : 0;
}
