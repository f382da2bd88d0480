#include "formats/detail/TiffStripReader.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "formats/detail/RgbRows.h"
#include "platform/WorkerPool.h"

namespace {

// Strips handed out at a time: at least about a megabyte of pixels, so that opening a handle
// is little beside decoding.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;

bool SameLayout(const TiffStripLayout& a, const TiffStripLayout& b) {
  return a.width == b.width && a.height == b.height && a.rowsPerStrip == b.rowsPerStrip &&
         a.samples == b.samples && a.unpremultiply == b.unpremultiply;
}

// The file's rows: R, G, B (and A) to B, G, R (and A), associated alpha divided out of the
// colours.
void StoreRow(const std::uint8_t* in, const TiffStripLayout& layout, std::uint8_t* out) {
  const std::size_t width = layout.width;
  if (layout.samples == 3) {
    for (std::size_t x = 0; x < width; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
    return;
  }
  if (!layout.unpremultiply) {
    SwapRedAndBlue32(in, out, width);
    return;
  }
  for (std::size_t x = 0; x < width; ++x, in += 4, out += 4) {
    const unsigned a = in[3];
    const auto straight = [a](unsigned c) {
      return static_cast<std::uint8_t>(a == 0 ? c : std::min(255u, (c * 255u + a / 2) / a));
    };
    out[0] = straight(in[2]);
    out[1] = straight(in[1]);
    out[2] = straight(in[0]);
    out[3] = static_cast<std::uint8_t>(a);
  }
}

bool ReadStrips(TIFF* tif, const TiffStripLayout& layout, std::uint32_t first, std::uint32_t end, Bitmap* bitmap) {
  const std::size_t rowBytes = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.samples);
  std::vector<std::uint8_t> buffer(rowBytes * layout.rowsPerStrip);
  for (std::uint32_t strip = first; strip < end; ++strip) {
    const std::uint32_t top = strip * layout.rowsPerStrip;
    // The last strip may be short: 10 rows at 4 per strip leave 2 for strip 2, whose top is 8.
    const std::uint32_t rows = std::min(layout.rowsPerStrip, layout.height - top);
    const tmsize_t wanted = static_cast<tmsize_t>(rowBytes * rows);
    if (TIFFReadEncodedStrip(tif, strip, buffer.data(), wanted) != wanted) return false;
    // File rows run downwards and memory rows upwards: with height 10, file row 8 lands in memory
    // row 1.
    for (std::uint32_t r = 0; r < rows; ++r)
      StoreRow(buffer.data() + r * rowBytes, layout,
               bitmap->MemoryRow(static_cast<std::int32_t>(layout.height - 1 - (top + r))));
  }
  return true;
}

// The band's strips will not be read again.
void PassStrips(TIFF* tif, std::uint32_t first, std::uint32_t end, PassedBytes& passed) {
  for (std::uint32_t strip = first; strip < end; ++strip)
    passed.Pass(TIFFGetStrileOffset(tif, strip), TIFFGetStrileByteCount(tif, strip));
}

}  // namespace

bool TakeStripLayout(TIFF* tif, TiffStripLayout* layout) {
  if (TIFFIsTiled(tif)) return false;
  std::uint16_t photometric = 0, bits = 0, samples = 0, planar = 0, compression = 0, predictor = 0,
                orientation = 0;
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 || photometric != PHOTOMETRIC_RGB) return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  if (bits != 8 || planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT) return false;
  // The library undoes the codec and the predictor in the strip read the RGBA interface makes
  // too; JPEG is left to that interface, which asks the codec for its colours.
  if (predictor != PREDICTOR_NONE && predictor != PREDICTOR_HORIZONTAL) return false;
  if (compression != COMPRESSION_NONE && compression != COMPRESSION_LZW && compression != COMPRESSION_ADOBE_DEFLATE &&
      compression != COMPRESSION_DEFLATE && compression != COMPRESSION_PACKBITS)
    return false;
  std::uint16_t extras = 0;
  std::uint16_t* kinds = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds);
  // Four samples and no word on the fourth are read as stored: the files this program wrote
  // before it said which alpha it writes hold straight colours.
  bool unpremultiply = false;
  if (samples == 3) {
    if (extras != 0) return false;
  } else if (samples == 4) {
    if (extras > 1) return false;
    unpremultiply = extras == 1 && kinds[0] == EXTRASAMPLE_ASSOCALPHA;
  } else {
    return false;
  }
  std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) != 1)
    return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (width == 0 || height == 0 || rowsPerStrip == 0) return false;
  rowsPerStrip = std::min(rowsPerStrip, height);
  if (TIFFNumberOfStrips(tif) != (height + rowsPerStrip - 1) / rowsPerStrip) return false;
  layout->width = width;
  layout->height = height;
  layout->rowsPerStrip = rowsPerStrip;
  layout->samples = samples;
  layout->unpremultiply = unpremultiply;
  return true;
}

bool ReadTiffStrips(const std::function<TiffHandle()>& open, const TiffStripLayout& layout, int threads,
                    Bitmap* bitmap, PassedBytes* passed) {
  const std::uint32_t strips = (layout.height + layout.rowsPerStrip - 1) / layout.rowsPerStrip;
  const std::size_t stripBytes =
      static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.samples) * layout.rowsPerStrip;
  // Few enough bands that each handle serves a good run of strips.
  const std::size_t fewBands = strips / (static_cast<std::size_t>(std::max(1, threads)) * 4);
  const std::uint32_t perBand =
      static_cast<std::uint32_t>(std::max<std::size_t>({1, kBandBytes / stripBytes, fewBands}));
  const int bands = static_cast<int>((strips + perBand - 1) / perBand);
  std::atomic<bool> failed{false};
  RunParallel(threads, bands, [&](int band) {
    if (failed.load(std::memory_order_relaxed)) return;
    try {
      TiffHandle tif = open();
      TiffStripLayout seen;
      const std::uint32_t first = static_cast<std::uint32_t>(band) * perBand;
      if (!tif || !TakeStripLayout(tif.get(), &seen) || !SameLayout(seen, layout) ||
          !ReadStrips(tif.get(), layout, first, std::min(first + perBand, strips), bitmap))
        failed.store(true, std::memory_order_relaxed);
      else if (passed != nullptr)
        PassStrips(tif.get(), first, std::min(first + perBand, strips), *passed);
    } catch (const std::bad_alloc&) {
      failed.store(true, std::memory_order_relaxed);
    }
  });
  return !failed.load();
}
