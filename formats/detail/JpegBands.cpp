/*
 * Decodes a sequential Huffman-coded JPEG on several threads by cutting it at its restart
 * intervals. JpegBandCount says how many bands are worth it, and DecodeJpegBands gives each band a
 * small JPEG of its own, made of the file's header, the band's intervals and an end marker. Both
 * rely on GeometryOf, which refuses a file whose intervals cannot be matched to rows. The bands
 * share only the input, the failure flag and the pixel buffer, where each writes its own rows.
 */
#include "formats/detail/JpegBands.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <optional>
#include <vector>

#include "formats/detail/JpegErrors.h"
#include "platform/WorkerPool.h"

namespace {

// A band costs its own rows and up to two rows of intervals around them: bands are kept large
// enough that those stay a small share.
constexpr JDIMENSION kMinBandSteps = 4;
constexpr std::uint64_t kMinBandPixels = std::uint64_t{1} << 16;
constexpr int kBandsPerThread = 2;

// How the file's rows of blocks (MCU rows) and restart intervals line up.
struct BandGeometry {
  JDIMENSION blockRowHeight;    // output rows a row of blocks covers
  JDIMENSION blockRows;         // rows of blocks in the picture
  JDIMENSION step;              // rows of blocks from one interval that starts a row to the next
  std::size_t intervalsPerStep;
  JDIMENSION steps;             // steps in the picture, the last perhaps short
};

// Works out where the file can be cut, or gives nothing when it does not qualify: the whole
// picture must lie in one sequential 8-bit scan with restart intervals, and the output must be
// unscaled BGR or grey. The header's output size must already be computed, as it is compared with
// the image size.
std::optional<BandGeometry> GeometryOf(const jpeg_decompress_struct& header, const JpegRestartLayout& layout) {
  const bool colour = header.num_components == 3 && header.out_color_space == JCS_EXT_BGR;
  const bool grey = header.num_components == 1 && header.out_color_space == JCS_GRAYSCALE;
  if ((!colour && !grey) || header.progressive_mode || header.arith_code || header.data_precision != 8 ||
      header.restart_interval == 0 || header.comps_in_scan != header.num_components ||
      header.output_width != header.image_width || header.output_height != header.image_height ||
      header.image_width == 0 || header.image_height == 0)
    return std::nullopt;
  // A scan of one component has one block to the MCU; an interleaved scan the largest sampling.
  const JDIMENSION blockWidth = grey ? DCTSIZE : static_cast<JDIMENSION>(header.max_h_samp_factor * DCTSIZE);
  BandGeometry geometry{};
  geometry.blockRowHeight = grey ? DCTSIZE : static_cast<JDIMENSION>(header.max_v_samp_factor * DCTSIZE);
  geometry.blockRows = (header.image_height + geometry.blockRowHeight - 1) / geometry.blockRowHeight;
  const std::size_t perRow = (header.image_width + blockWidth - 1) / blockWidth;
  const std::size_t interval = header.restart_interval;
  const std::size_t blocks = perRow * geometry.blockRows;
  // A missing or surplus interval would shift all that follow it to wrong rows, so the count must
  // be exact: 4 blocks a row in 7 rows with an interval of 6 needs 5 intervals.
  if ((blocks + interval - 1) / interval != layout.intervals.size()) return std::nullopt;
  // The fewest rows of blocks that hold a whole number of intervals. With 4 blocks a row and an
  // interval of 6 the gcd is 2, so a step is 3 rows and holds 12 / 6 = 2 intervals; 7 rows then
  // make 3 steps, the last one short.
  geometry.step = static_cast<JDIMENSION>(interval / std::gcd(interval, perRow));
  geometry.intervalsPerStep = geometry.step * perRow / interval;
  geometry.steps = (geometry.blockRows + geometry.step - 1) / geometry.step;
  return geometry;
}

struct BandReader {
  JpegErrorManager error;  // first member: the library's error pointer is the reader's
  jpeg_decompress_struct info;
  bool warned = false;
};

// Level -1 is libjpeg's mark for a warning, such as damaged data it would otherwise patch over and
// carry on; trace messages have other levels and are ignored.
void NoteBandWarning(j_common_ptr common, int level) {
  if (level == -1) reinterpret_cast<BandReader*>(common->err)->warned = true;
}

// Where a band's decoded rows go: `skip` rows first, thrown away, then `keep` rows, the first
// at `top` and each next `step` bytes on.
struct BandRows {
  JDIMENSION skip, keep;
  std::uint8_t* top;
  std::ptrdiff_t step;
};

// Decodes one band's file; false on any warning or error.
bool DecodeBandFile(BandReader* reader, const std::uint8_t* data, std::size_t size, bool grey, JDIMENSION width,
                    JDIMENSION height, const BandRows* rows, std::uint8_t* scratch) {
  jpeg_decompress_struct* info = &reader->info;
  // A library error jumps back to here without running destructors, so this function holds only
  // plain locals; the buffers and the cleanup of `info` are left to the caller.
  if (setjmp(reader->error.recovery)) return false;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, data, static_cast<unsigned long>(size));
  jpeg_read_header(info, TRUE);
  info->out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_start_decompress(info);
  if (info->output_width != width || info->output_height != height) return false;
  // The rows of the step above have to be decoded to reach the kept ones, and all land on the same
  // scratch row.
  while (info->output_scanline < rows->skip) {
    JSAMPROW row = scratch;
    jpeg_read_scanlines(info, &row, 1);
  }
  constexpr JDIMENSION kRowsPerCall = 16;
  JSAMPROW pointers[kRowsPerCall];
  // Rows below the kept ones are never read. Decoding simply stops, and the caller destroys the
  // decompressor.
  const JDIMENSION end = rows->skip + rows->keep;
  while (info->output_scanline < end && !reader->warned) {
    const JDIMENSION done = info->output_scanline - rows->skip;
    std::uint8_t* target = rows->top + static_cast<std::ptrdiff_t>(done) * rows->step;
    if (grey) {
      JSAMPROW row = scratch;
      if (jpeg_read_scanlines(info, &row, 1) != 1) return false;
      for (JDIMENSION x = 0; x < width; ++x) target[3 * x] = target[3 * x + 1] = target[3 * x + 2] = scratch[x];
      continue;
    }
    const JDIMENSION count = std::min(kRowsPerCall, end - info->output_scanline);
    for (JDIMENSION k = 0; k < count; ++k) pointers[k] = target + static_cast<std::ptrdiff_t>(k) * rows->step;
    // The library may deliver fewer rows than asked for; the loop goes on from `output_scanline`,
    // and only 0 rows is a failure.
    if (jpeg_read_scanlines(info, pointers, count) == 0) return false;
  }
  return !reader->warned;
}

void PutBigEndian16(std::uint8_t* at, JDIMENSION value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value);
}

}  // namespace

// 0 when the file does not qualify, there is one thread, or the picture is smaller than one
// minimal band.
int JpegBandCount(const jpeg_decompress_struct& header, const JpegRestartLayout& layout, int threads) {
  if (threads <= 1) return 0;
  const std::optional<BandGeometry> geometry = GeometryOf(header, layout);
  if (!geometry) return 0;
  const std::uint64_t stepPixels = std::uint64_t{geometry->step} * geometry->blockRowHeight * header.image_width;
  // At 1000 pixels wide with steps of 16 rows a step has 16000 pixels, so 65536 pixels take 5
  // steps. A picture of 20 steps then gives 4 bands, even where 4 threads would allow 8.
  const JDIMENSION minSteps =
      std::max<JDIMENSION>(kMinBandSteps, static_cast<JDIMENSION>((kMinBandPixels + stepPixels - 1) / stepPixels));
  return static_cast<int>(std::min<JDIMENSION>(static_cast<JDIMENSION>(threads * kBandsPerThread),
                                               geometry->steps / minSteps));
}

// Fills `pixels` bottom-up with 3 bytes a pixel, grey included. On false, bands that succeeded may
// already have written their rows.
bool DecodeJpegBands(std::span<const std::uint8_t> bytes, const jpeg_decompress_struct& header,
                     const JpegRestartLayout& layout, int bands, int threads, std::uint8_t* pixels,
                     std::size_t stride) {
  const std::optional<BandGeometry> geometry = GeometryOf(header, layout);
  if (!geometry || bands < 1) return false;
  const bool grey = header.num_components == 1;
  const JDIMENSION width = header.output_width, height = header.output_height;
  // Everything before the first interval is header, and each band's file starts with a copy of it.
  const std::size_t headerSize = layout.intervals.front();
  std::atomic<bool> failed{false};
  RunParallel(threads, bands, [&](int band) {
    if (failed.load(std::memory_order_relaxed)) return;
    const auto count = static_cast<std::uint64_t>(bands);
    // One band's end is the next one's start, so no row is left out or written twice: 20 steps in
    // 3 bands split into 0-6, 6-13 and 13-20.
    const auto first = static_cast<JDIMENSION>(geometry->steps * static_cast<std::uint64_t>(band) / count);
    const auto last = static_cast<JDIMENSION>(geometry->steps * static_cast<std::uint64_t>(band + 1) / count);
    // The steps decoded: the band's and one on either side where there is one.
    const JDIMENSION from = first == 0 ? 0 : first - 1;
    // The neighbouring steps are there because upsampling the colour planes can draw on rows
    // across the band's edge; without them seams could show.
    const JDIMENSION to = std::min(last + 1, geometry->steps);
    // A band may start at any interval, but a decoder expects its first marker to be number 0.
    // Starting at interval 6, the marker before interval 7 is 0xD6 in the file and is rewritten to
    // 0xD0 below.
    const std::size_t firstInterval = from * geometry->intervalsPerStep;
    // A short last step may hold fewer intervals than a full one: 3 steps of 2 make 6 where only 5
    // exist.
    const std::size_t endInterval = std::min(to * geometry->intervalsPerStep, layout.intervals.size());
    const std::size_t dataBegin = layout.intervals[firstInterval];
    // The next interval's offset lies just after its two-byte restart marker, which is cut off
    // here.
    const std::size_t dataEnd =
        endInterval < layout.intervals.size() ? layout.intervals[endInterval] - 2 : layout.dataEnd;
    const JDIMENSION rowsPerStep = geometry->step * geometry->blockRowHeight;
    const JDIMENSION decodedTop = from * rowsPerStep;
    const JDIMENSION decodedEnd = std::min(to * rowsPerStep, height);
    const JDIMENSION keptTop = first * rowsPerStep;
    const JDIMENSION keptEnd = std::min(last * rowsPerStep, height);

    std::vector<std::uint8_t> file, scratch;
    try {
      file.reserve(headerSize + (dataEnd - dataBegin) + 2);
      file.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(headerSize));
      file.insert(file.end(), bytes.begin() + static_cast<std::ptrdiff_t>(dataBegin),
                  bytes.begin() + static_cast<std::ptrdiff_t>(dataEnd));
      // The end-of-image marker: data running out without one draws a warning, and a warning fails
      // the band.
      file.push_back(0xFF);
      file.push_back(0xD9);
      scratch.resize(static_cast<std::size_t>(width) * 3);
    } catch (const std::bad_alloc&) {
      failed.store(true, std::memory_order_relaxed);
      return;
    }
    // The copied header still states the full height, so the band's own is put in its place;
    // DecodeBandFile compares it with what the library reports.
    PutBigEndian16(file.data() + layout.frameHeight, decodedEnd - decodedTop);
    // The band's restart markers counted from its own first interval.
    for (std::size_t k = firstInterval + 1; k < endInterval; ++k)
      file[headerSize + (layout.intervals[k] - 1 - dataBegin)] = static_cast<std::uint8_t>(0xD0 + (k - firstInterval - 1) % 8);

    BandReader reader{};
    InstallJpegErrorManager(&reader.error);
    // Set after the error manager is installed, so that the installation does not replace it.
    reader.error.base.emit_message = NoteBandWarning;
    reader.info.err = &reader.error.base;
    const BandRows rows{keptTop - decodedTop, keptEnd - keptTop,
                        pixels + static_cast<std::size_t>(height - 1 - keptTop) * stride,
                        -static_cast<std::ptrdiff_t>(stride)};
    const bool decoded =
        DecodeBandFile(&reader, file.data(), file.size(), grey, width, decodedEnd - decodedTop, &rows, scratch.data());
    // Runs whether decoding finished, stopped early or jumped out on an error.
    jpeg_destroy_decompress(&reader.info);
    if (!decoded) failed.store(true, std::memory_order_relaxed);
  });
  return !failed.load();
}
