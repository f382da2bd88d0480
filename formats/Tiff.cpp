#include "formats/Tiff.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <tiffio.h>

#include "formats/Orientation.h"
#include "formats/detail/CmykColour.h"
#include "formats/detail/MetadataTiff.h"
#include "formats/detail/PassedBytes.h"
#include "formats/detail/Resolution.h"
#include "formats/detail/TiffHandles.h"
#include "formats/detail/TiffStripReader.h"
#include "formats/detail/TiffStrips.h"
#include "imaging/BitmapOps.h"
#include "platform/AtomicFile.h"
#include "platform/Diagnostics.h"
#include "platform/PictureLimit.h"
#include "platform/ThreadBudget.h"
#include "platform/WorkerPool.h"

namespace {

constexpr char kSoftware[] = "morvane's software";

// The writer goes through the AtomicFile's stream, so its write errors (a full disk) stick to
// that stream and fail the commit as well as the scanline that met them. The library seeks to
// the end before every strip; a seek on a stream writes out its buffer, so a seek to where the
// stream already is, is skipped (the stream only ever grows: its end is what was written).
struct TiffStream {
  std::FILE* file;
  std::uint64_t position = 0;  // kept here: asking the stream costs a system call
  std::uint64_t end = 0;
};

TiffStream* StreamOf(thandle_t handle) { return static_cast<TiffStream*>(handle); }

tmsize_t StreamRead(thandle_t handle, void* buffer, tmsize_t size) {
  if (size <= 0) return 0;
  TiffStream* stream = StreamOf(handle);
  const std::size_t read = std::fread(buffer, 1, static_cast<std::size_t>(size), stream->file);
  stream->position += read;
  return static_cast<tmsize_t>(read);
}

tmsize_t StreamWrite(thandle_t handle, void* buffer, tmsize_t size) {
  if (size <= 0) return 0;
  TiffStream* stream = StreamOf(handle);
  const std::size_t written = std::fwrite(buffer, 1, static_cast<std::size_t>(size), stream->file);
  stream->position += written;
  stream->end = std::max(stream->end, stream->position);
  return static_cast<tmsize_t>(written);
}

toff_t StreamSeek(thandle_t handle, toff_t offset, int whence) {
  TiffStream* stream = StreamOf(handle);
  std::uint64_t target = offset;
  if (whence == SEEK_END) target = stream->end + offset;
  if (whence == SEEK_CUR) target = stream->position + offset;
  if (target == stream->position) return target;
  if (fseeko(stream->file, static_cast<off_t>(target), SEEK_SET) != 0) return static_cast<toff_t>(-1);
  stream->position = target;
  return target;
}

// The AtomicFile closes its stream itself.
int StreamClose(thandle_t) { return 0; }

toff_t StreamSize(thandle_t handle) { return StreamOf(handle)->end; }


float ResolutionOf(TIFF* tif) {
  float x = 0;
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) != 1 || !std::isfinite(x)) return 0;
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  return unit == RESUNIT_CENTIMETER ? DpiFromDotsPerCentimetre(x) : x;
}

bool SetTags(TIFF* tif, const RowSource& rows, const FileRowLayout& layout, float dpi) {
  bool ok = SetStripCodingTags(tif, static_cast<std::uint32_t>(rows.Width()), static_cast<std::uint32_t>(rows.Height()),
                               layout);
  ok = ok && TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == 1;
  ok = ok && TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1;
  if (dpi > 0 && std::isfinite(dpi)) {
    ok = ok && TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(dpi)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(dpi)) == 1;
  }
  ok = ok && TIFFSetField(tif, TIFFTAG_SOFTWARE, kSoftware) == 1;
  return ok;
}

// The stored rows are read as they lie (the tag set to 1 on the read handle) and turned here,
// so that a file that ends early keeps its first stored rows whatever its orientation. The
// orientation to apply afterwards.
int TakeOrientation(TIFF* tif) {
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  if (orientation <= ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT) return 1;
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  return orientation;
}

// The rows from the top whose strips or tiles all lie inside the file's `size` bytes: a file
// cut short holds those, whatever its directory declares beyond its end. Damage inside the
// file is the decoder's to meet.
std::uint32_t RowsInFile(TIFF* tif, std::uint32_t width, std::uint32_t height, std::uint64_t size) {
  const bool tiled = TIFFIsTiled(tif) != 0;
  std::uint32_t unitWidth = width, unitHeight = 0;
  if (tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &unitWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &unitHeight);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unitHeight);
  }
  unitWidth = std::max<std::uint32_t>(unitWidth, 1);
  unitHeight = std::clamp<std::uint32_t>(unitHeight, 1, height);
  const std::uint64_t across = (std::uint64_t{width} + unitWidth - 1) / unitWidth;
  const std::uint64_t perPlane = across * ((std::uint64_t{height} + unitHeight - 1) / unitHeight);
  const std::uint64_t units = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  std::uint32_t rows = height;
  for (std::uint64_t i = 0; i < units; ++i) {
    const auto unit = static_cast<std::uint32_t>(i);
    const std::uint64_t offset = TIFFGetStrileOffset(tif, unit);
    const std::uint64_t bytes = TIFFGetStrileByteCount(tif, unit);
    if (offset <= size && bytes <= size - offset) continue;
    const std::uint64_t top = (i % perPlane) / across * unitHeight;
    rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(rows, top));
  }
  return rows;
}

// The first `rows` rows through the RGBA interface, bottom first, into `out`.
bool ReadRgbaRows(TIFF* tif, std::uint32_t width, std::uint32_t rows, std::uint32_t* out) {
  char why[1024];
  TIFFRGBAImage image{};
  if (TIFFRGBAImageBegin(&image, tif, /*stop_on_error=*/0, why) != 1) return false;
  image.req_orientation = ORIENTATION_BOTLEFT;
  const bool read = TIFFRGBAImageGet(&image, out, width, rows) == 1;
  TIFFRGBAImageEnd(&image);
  return read;
}

// An opaque 32-bit picture is kept in 24 bits, narrowed where it lies so that the two are
// never held at once: each 24-bit byte is written at or before the 32-bit bytes still to be
// read (a 24-bit row is no longer than a 32-bit one), and the memory past the rows goes back.
BitmapPtr To24Bits(BitmapPtr raster) {
  const std::size_t width = static_cast<std::size_t>(raster->width);
  const std::size_t stride = RowStride(raster->width, 24);
  std::uint8_t* pixels = raster->pixels.data();
  for (std::int32_t y = 0; y < raster->height; ++y) {
    const std::uint8_t* in = raster->MemoryRow(y);
    std::uint8_t* out = pixels + static_cast<std::size_t>(y) * stride;
    for (std::size_t x = 0; x < width; ++x) {
      out[3 * x] = in[4 * x];
      out[3 * x + 1] = in[4 * x + 1];
      out[3 * x + 2] = in[4 * x + 2];
    }
    std::fill(out + 3 * width, out + stride, std::uint8_t{0});
  }
  raster->format = kBgr8;
  raster->stride = stride;
  raster->pixels.Shrink(stride * static_cast<std::size_t>(raster->height));
  return raster;
}

// Null when the strips could not all be read that way (the RGBA interface then has its say).
BitmapPtr ReadStripsSideBySide(const PictureFile& file, TIFFOpenOptions* options, const TiffStripLayout& layout,
                               PassedBytes& passed) {
  BitmapPtr bitmap = CreateBitmap(static_cast<std::int32_t>(layout.width), static_cast<std::int32_t>(layout.height),
                                  layout.samples * 8, PixelBuffer::Init::Uninitialized);
  if (!bitmap) return nullptr;
  const auto open = [&] { return OpenTiffBytes(file.bytes, file.path.c_str(), options); };
  if (!ReadTiffStrips(open, layout, ThreadBudget(), bitmap.get(), &passed)) return nullptr;
  if (layout.samples == 3 || !IsFullyOpaque(*bitmap, ThreadBudget())) return bitmap;
  return To24Bits(std::move(bitmap));
}

// Rows read one by one from the top, as a scanline reader reads them: a strip whose last row is
// read is not read again, and goes back.
class StripsReadInOrder {
 public:
  StripsReadInOrder(TIFF* tif, std::uint32_t height, PassedBytes& passed) : tif_(tif), passed_(passed) {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip_);
    rowsPerStrip_ = std::clamp<std::uint32_t>(rowsPerStrip_, 1, height);
  }
  void RowRead(std::uint32_t row) {
    if ((row + 1) % rowsPerStrip_ != 0) return;
    const std::uint32_t strip = row / rowsPerStrip_;
    passed_.Pass(TIFFGetStrileOffset(tif_, strip), TIFFGetStrileByteCount(tif_, strip));
  }

 private:
  TIFF* tif_;
  PassedBytes& passed_;
  std::uint32_t rowsPerStrip_ = 0;
};

// 8-bit CMYK in strips, read as stored and turned into B, G, R through the file's profile.
bool IsStripCmyk(TIFF* tif) {
  std::uint16_t photometric = 0, bits = 0, samples = 0, planar = 0, inks = INKSET_CMYK;
  if (TIFFIsTiled(tif) || TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 ||
      photometric != PHOTOMETRIC_SEPARATED)
    return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
  return bits == 8 && samples == 4 && planar == PLANARCONFIG_CONTIG && inks == INKSET_CMYK;
}

BitmapPtr ReadCmykRows(TIFF* tif, std::uint32_t width, std::uint32_t height, PassedBytes& passed) {
  std::uint32_t size = 0;
  void* data = nullptr;
  std::vector<std::uint8_t> profile;
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &data) == 1 && data != nullptr)
    profile.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  const CmykToBgr colour(profile, false);
  BitmapPtr bitmap = CreateBitmap(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 24);
  if (!bitmap || TIFFScanlineSize(tif) != static_cast<tmsize_t>(width) * 4) return nullptr;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
  StripsReadInOrder strips(tif, height, passed);
  for (std::uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) != 1) return nullptr;
    colour.Convert(row.data(), bitmap->MemoryRow(static_cast<std::int32_t>(height - 1 - y)), width);
    strips.RowRead(y);
  }
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  return ApplyOrientation(std::move(bitmap), orientation);
}

// The refusals that have a reason of their own, before any pixel is read.
bool IsRefusedLayout(TIFF* tif) {
  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT, bits = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  if (sampleFormat == SAMPLEFORMAT_IEEEFP) {
    SetFailureReason(std::to_string(bits) + "-bit floating-point samples are not supported");
    return true;
  }
  return false;
}

// What the fourth sample of an RGBA picture is. The RGBA interface multiplies unassociated
// alpha into the colours; told it is associated, it leaves the samples as stored, which is
// what a straight-alpha picture needs. Returns true when the stored colours are
// premultiplied (associated alpha), to be divided after the read.
bool TakeAlphaKind(TIFF* tif) {
  std::uint16_t extras = 0;
  std::uint16_t* kinds = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds) != 1 || extras != 1) return false;
  if (kinds[0] == EXTRASAMPLE_ASSOCALPHA) return true;
  if (kinds[0] == EXTRASAMPLE_UNASSALPHA) {
    std::uint16_t associated = EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &associated);
  }
  return false;
}

// Colours multiplied by alpha back to straight ones.
void Unpremultiply(Bitmap* bitmap) {
  for (std::int32_t y = 0; y < bitmap->height; ++y) {
    std::uint8_t* p = bitmap->MemoryRow(y);
    for (std::int32_t x = 0; x < bitmap->width; ++x, p += 4) {
      const unsigned alpha = p[3];
      if (alpha == 0 || alpha == 255) continue;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + alpha / 2) / alpha));
    }
  }
}

// Unsigned 16-bit RGB(A) and grey (+ alpha), stored contiguously in strips: read at 16 bits.
// Other 16-bit layouts go through the RGBA interface, narrowed to 8 bits.
struct DeepLayout {
  int samples = 0;          // 1 to 4
  bool associated = false;  // the alpha is associated: the colours are divided by it
};

bool TakeDeepLayout(TIFF* tif, DeepLayout* layout) {
  std::uint16_t photometric = 0, bits = 0, samples = 0, planar = 0, format = SAMPLEFORMAT_UINT;
  if (TIFFIsTiled(tif) || TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1) return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  if (bits != 16 || format != SAMPLEFORMAT_UINT || planar != PLANARCONFIG_CONTIG) return false;
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK && (samples == 1 || samples == 2);
  const bool colour = photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4);
  if (!grey && !colour) return false;
  std::uint16_t extras = 0;
  std::uint16_t* kinds = nullptr;
  layout->samples = samples;
  layout->associated = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds) == 1 && extras == 1 &&
                       kinds[0] == EXTRASAMPLE_ASSOCALPHA;
  return true;
}

// One stored row of 16-bit samples into B, G, R (, A) words; grey goes to all three.
void DeepRowToBgr(const std::uint16_t* in, const DeepLayout& layout, std::uint32_t width, std::uint16_t* out) {
  const bool grey = layout.samples <= 2;
  const bool alpha = layout.samples == 2 || layout.samples == 4;
  const std::size_t outChannels = alpha ? 4 : 3;
  for (std::uint32_t x = 0; x < width; ++x, in += layout.samples, out += outChannels) {
    out[0] = grey ? in[0] : in[2];
    out[1] = grey ? in[0] : in[1];
    out[2] = in[0];
    if (!alpha) continue;
    const std::uint32_t a = in[layout.samples - 1];
    out[3] = static_cast<std::uint16_t>(a);
    if (!layout.associated || a == 0 || a == 65535) continue;
    for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint16_t>(std::min<std::uint32_t>(65535, (out[c] * 65535u + a / 2) / a));
  }
}

// The rows from the top that decode, as far as the file holds them; null when none does
// (the RGBA interface then has its say).
BitmapPtr ReadDeepRows(TIFF* tif, std::uint32_t width, std::uint32_t height, const DeepLayout& layout,
                       std::uint64_t fileSize, PassedBytes& passed) {
  const bool alpha = layout.samples == 2 || layout.samples == 4;
  if (TIFFScanlineSize64(tif) != std::uint64_t{width} * static_cast<std::uint64_t>(layout.samples) * 2) return nullptr;
  BitmapPtr bitmap = CreateBitmap(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                  alpha ? kBgra16 : kBgr16, PixelBuffer::Init::Uninitialized);
  if (!bitmap) return nullptr;
  std::vector<std::uint16_t> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(layout.samples));
  const std::uint32_t inFile = RowsInFile(tif, width, height, fileSize);
  StripsReadInOrder strips(tif, height, passed);
  std::uint32_t rows = 0;
  for (; rows < inFile; ++rows) {
    if (TIFFReadScanline(tif, row.data(), rows, 0) != 1) break;
    auto* out = reinterpret_cast<std::uint16_t*>(bitmap->MemoryRow(static_cast<std::int32_t>(height - 1 - rows)));
    DeepRowToBgr(row.data(), layout, width, out);
    strips.RowRead(rows);
  }
  if (rows == 0) return nullptr;
  if (rows < height) {
    RecordShortRead({static_cast<std::int32_t>(rows), static_cast<std::int32_t>(height)});
    KeepTopRows(*bitmap, static_cast<std::int32_t>(rows));
  }
  return bitmap;
}

// One grey sample a pixel (with or without alpha): the picture is grey, held as B = G = R.
bool IsGrey(TIFF* tif) {
  std::uint16_t photometric = 0, samples = 1, extras = 0;
  std::uint16_t* kinds = nullptr;
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 ||
      (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE))
    return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds) != 1) extras = 0;
  return samples == extras + 1;
}

// Told once per file: the program turns one picture.
void NoteOtherPages(TIFF* tif) {
  const tdir_t pages = TIFFNumberOfDirectories(tif);
  if (pages > 1) AddNote("only the first of " + std::to_string(pages) + " frames was turned");
}

BitmapPtr ReadTiffPixels(const PictureFile& file, float* dpi, bool* grey) {
  auto options = SilentTiffOptions();
  if (!options) return nullptr;
  // A damaged file may declare a strip of hundreds of gigabytes. No strip of a picture we
  // would hold needs more than 8 bytes a pixel (four 16-bit samples). The codecs' own tables
  // need some megabytes whatever the picture, so the cap never goes below 64 MiB.
  const std::uint64_t maxAlloc = std::max<std::uint64_t>(MaxPicturePixels() * 8, std::uint64_t{64} << 20);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(maxAlloc));
  TiffHandle tif = OpenTiffBytes(file.bytes, file.path.c_str(), options.get());
  if (!tif) return nullptr;

  std::uint32_t width = 0, height = 0;
  if (TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) != 1)
    return nullptr;
  *dpi = ResolutionOf(tif.get());
  std::uint16_t bits = 8;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  if (!PictureFitsInMemory(file.path, width, height, bits > 8 ? 16 : 8)) return nullptr;
  // A layout the RGBA interface cannot convert (65535 samples a pixel, say) is refused before
  // the raster is allocated, not after.
  if (IsRefusedLayout(tif.get())) return nullptr;
  char why[1024];
  if (TIFFRGBAImageOK(tif.get(), why) != 1) return nullptr;
  NoteOtherPages(tif.get());
  // The readers in strips give back what they decode; the RGBA interface, which has its say
  // when they fail, reads the file's bytes whole again.
  PassedBytes passed(file.passable, file.stream);
  if (IsStripCmyk(tif.get())) return ReadCmykRows(tif.get(), width, height, passed);
  *grey = IsGrey(tif.get());
  if (DeepLayout deep; TakeDeepLayout(tif.get(), &deep)) {
    const int orientation = TakeOrientation(tif.get());
    if (BitmapPtr bitmap = ReadDeepRows(tif.get(), width, height, deep, file.bytes.size(), passed))
      return ApplyOrientation(std::move(bitmap), orientation);
    TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, orientation);
  }
  // Other orientations are not read in strips: each strip handle would see the tag again.
  TiffStripLayout strips;
  const bool stripped = TakeStripLayout(tif.get(), &strips);
  const int orientation = TakeOrientation(tif.get());
  if (stripped) {
    BitmapPtr bitmap = ReadStripsSideBySide(file, options.get(), strips, passed);
    if (bitmap) return ApplyOrientation(std::move(bitmap), orientation);
  }
  if (!passed.Restore()) return nullptr;

  const bool premultiplied = TakeAlphaKind(tif.get());
  // The raster is the 32-bit bitmap itself: its rows are exactly 4 x width bytes.
  BitmapPtr raster = CreateBitmap(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 32);
  if (!raster) return nullptr;
  // Bottom-left origin gives the bottom row first, as a bottom-up bitmap keeps it; damaged
  // strips do not stop the read, the end of the file does: only the rows it holds are read,
  // at the top of the raster, and the raster is then cut to them.
  const std::uint32_t rowsRead = RowsInFile(tif.get(), width, height, file.bytes.size());
  if (rowsRead < height) RecordShortRead({static_cast<std::int32_t>(rowsRead), static_cast<std::int32_t>(height)});
  if (rowsRead == 0) return nullptr;
  auto* top = reinterpret_cast<std::uint32_t*>(raster->MemoryRow(static_cast<std::int32_t>(height - rowsRead)));
  if (!ReadRgbaRows(tif.get(), width, rowsRead, top)) return nullptr;
  tif.reset();
  if (rowsRead < height) KeepTopRows(*raster, static_cast<std::int32_t>(rowsRead));

  // The library's bytes run R, G, B, A; ours B, G, R, A.
  bool opaque = true;
  std::uint8_t* bytes = raster->pixels.data();
  const std::size_t count = static_cast<std::size_t>(width) * rowsRead;
  for (std::size_t i = 0; i < count; ++i, bytes += 4) {
    const std::uint8_t red = bytes[0];
    bytes[0] = bytes[2];
    bytes[2] = red;
    if (bytes[3] != 255) opaque = false;
  }
  if (premultiplied) Unpremultiply(raster.get());
  if (!opaque) return ApplyOrientation(std::move(raster), orientation);
  return ApplyOrientation(To24Bits(std::move(raster)), orientation);
}

// The strips are compressed on several threads and copied into the file in order.
bool WriteStrips(TIFF* tif, RowSource& rows, const FileRowLayout& layout) {
  return CompressTiffStrips(rows, layout, ThreadBudget(), [tif](const TiffStripBand& band, std::uint32_t strip) {
    for (std::size_t i = 0; i < band.offsets.size(); ++i, ++strip) {
      const tmsize_t size = static_cast<tmsize_t>(band.sizes[i]);
      if (TIFFWriteRawStrip(tif, strip, const_cast<std::uint8_t*>(band.file.data() + band.offsets[i]), size) != size)
        return false;
    }
    return true;
  });
}

}  // namespace

LoadedPicture DecodeTiff(const PictureFile& file) {
  LoadedPicture picture;
  picture.bitmap = ReadTiffPixels(file, &picture.dpi, &picture.grey);
  if (!picture.bitmap) {
    picture.dpi = 0.0f;
    picture.grey = false;
  }
  return picture;
}

bool SaveTiff(const std::string& path, RowSource& rows, const SaveOptions& saveOptions) {
  const float dpi = saveOptions.dpi;
  if (!IsWritableSource(rows)) return 0;
  const FileRowLayout layout = FileLayoutOf(rows.Format(), saveOptions.grey, !rows.Opaque(ThreadBudget()), false);

  AtomicFile file(path);
  if (!file.Open()) return 0;
  auto options = SilentTiffOptions();
  if (!options) return 0;
  TiffStream stream{file.stream()};
  TiffHandle tif(TIFFClientOpenExt(path.c_str(), "w", &stream, StreamRead, StreamWrite, StreamSeek,
                                   StreamClose, StreamSize, NoTiffMap, NoTiffUnmap, options.get()));
  if (!tif) return 0;

  TiffMetadataDirectories directories;
  bool ok = WriteTiffMetadataDirectories(tif.get(), saveOptions.metadata, &directories);
  ok = ok && SetTags(tif.get(), rows, layout, dpi);
  ok = ok && SetTiffMetadataTags(tif.get(), saveOptions.metadata, directories);
  ok = ok && WriteStrips(tif.get(), rows, layout);
  // The directory is written here; TIFFClose would do it too but says nothing of failure.
  ok = ok && TIFFFlush(tif.get()) == 1;
  tif.reset();
  if (!ok) return 0;  // the AtomicFile drops the partial file
  return file.Commit() ? 1 : 0;
}

StoredResolution TiffStoredResolution(float dpi) {
  const double scaled = std::round(static_cast<double>(dpi) * 10000.0);
  if (!(scaled < 2147483647.0)) return {};
  return {static_cast<std::int32_t>(scaled), 10000};
}

bool StartsLikeTiff(std::span<const std::uint8_t> head) {
  // Classic TIFF (42) and BigTIFF (43), in either byte order.
  if (head.size() < 4) return false;
  const bool little = head[0] == 'I' && head[1] == 'I' && head[3] == 0 && (head[2] == 42 || head[2] == 43);
  const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
  return little || big;
}
