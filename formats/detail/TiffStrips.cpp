/*
 * Compresses picture rows into one-row LZW strips, band by band, on several threads.
 * CompressTiffStrips chooses the band and round sizes and hands RunBandRounds two callbacks. The
 * first has CompressBand write a band's rows through libtiff into a TIFF held in memory, using the
 * Memory functions as its file, and note where each strip lies. The second passes the bands of a
 * round to the caller's write in ascending order. The two slots of bands let one round be
 * compressed while the other is written.
 */
#include "formats/detail/TiffStrips.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "formats/detail/BandPipeline.h"
#include "formats/detail/BandRounds.h"
#include "formats/detail/RgbRows.h"
#include "formats/detail/TiffHandles.h"

namespace {

// A band holds at least this many bytes of rows, so that opening its TIFF costs little.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;

// The in-memory file behind a band's TIFF.
struct MemoryFile {
  // Not owned: it points at the band's own vector, which must outlive the TIFF handle.
  std::vector<std::uint8_t>* bytes;
  std::uint64_t position = 0;
};

MemoryFile* FileOf(thandle_t handle) { return static_cast<MemoryFile*>(handle); }

tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile* file = FileOf(handle);
  if (size <= 0 || file->position >= file->bytes->size()) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), file->bytes->size() - file->position);
  std::memcpy(buffer, file->bytes->data() + file->position, n);
  file->position += n;
  return static_cast<tmsize_t>(n);
}

// Writes at the current position and grows the vector when needed. An allocation failure becomes
// -1, since an exception must not pass through libtiff's C code.
tmsize_t MemoryWrite(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile* file = FileOf(handle);
  if (size <= 0) return 0;
  const std::uint64_t end = file->position + static_cast<std::uint64_t>(size);
  try {
    // A write that starts past the end leaves zeros in the gap, because resize clears the bytes it
    // adds.
    if (end > file->bytes->size()) file->bytes->resize(end);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  std::memcpy(file->bytes->data() + file->position, buffer, static_cast<std::size_t>(size));
  file->position = end;
  return size;
}

// SEEK_SET keeps the base at 0. The offset is unsigned, so a step back works by wrapping: from
// position 10, an offset of -4 gives 6. Seeking past the end does not grow the file; only a write
// does.
toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
  MemoryFile* file = FileOf(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = file->position;
  if (whence == SEEK_END) base = file->bytes->size();
  file->position = base + offset;
  return file->position;
}

// Nothing to release: the vector stays with the band.
int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return FileOf(handle)->bytes->size(); }

}  // namespace

bool SetStripCodingTags(TIFF* tif, std::uint32_t width, std::uint32_t rows, const FileRowLayout& layout) {
  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) == 1;
  ok = ok && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows) == 1;
  ok = ok && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8 * layout.sampleBytes) == 1;
  ok = ok && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples) == 1;
  ok = ok && TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1) == 1;
  // Must come before the predictor, a tag that libtiff knows only once the LZW codec is chosen.
  ok = ok && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) == 1;
  // 16-bit samples are differenced along the row first: their low bytes are noise to LZW as
  // they stand. Each strip is one row, so its differences are its own.
  if (layout.sampleBytes == 2) ok = ok && TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) == 1;
  // One or two samples are grey, without or with alpha; three or four are RGB in the same way.
  ok = ok && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK) == 1;
  // The last sample is said to be straight alpha: readers take a silent one as premultiplied.
  if (layout.HasAlpha()) {
    const std::uint16_t unassociated = EXTRASAMPLE_UNASSALPHA;
    ok = ok && TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &unassociated) == 1;
  }
  return ok && TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1;
}

namespace {

// Compresses rows [begin, end) of the fetched `source`, a strip a row, into `band`.
bool CompressBand(const RowSource& source, const FileRowLayout& layout, std::int32_t begin, std::int32_t end,
                  TiffStripBand* band) {
  const std::size_t width = static_cast<std::size_t>(source.Width());
  const std::size_t rowBytes = width * layout.PixelBytes();
  const std::uint32_t rows = static_cast<std::uint32_t>(end - begin);
  try {
    // Clearing keeps the capacity, so a band reused in a later round seldom has to allocate again.
    band->file.clear();
    // A starting guess of half the raw size, not a limit: 1 MiB of rows reserves 528384 bytes, and
    // MemoryWrite grows the vector beyond that.
    band->file.reserve(rowBytes * rows / 2 + 4096);
    band->offsets.resize(rows);
    band->sizes.resize(rows);
    std::vector<std::uint8_t> row(rowBytes);

    // Declared before the handle so that it is destroyed after it: closing the TIFF still writes
    // through this object.
    MemoryFile memory{&band->file};
    TiffOptions options = SilentTiffOptions();
    if (!options) return false;
    TiffHandle tif(TIFFClientOpenExt("band", "w", &memory, MemoryRead, MemoryWrite, MemorySeek, MemoryClose,
                                     MemorySize, NoTiffMap, NoTiffUnmap, options.get()));
    if (!tif) return false;
    bool ok = SetStripCodingTags(tif.get(), static_cast<std::uint32_t>(source.Width()), rows, layout);
    for (std::uint32_t r = 0; ok && r < rows; ++r) {
      // The source is indexed by picture row, the band's TIFF by the row within the band.
      FileRow(source.Row(begin + static_cast<std::int32_t>(r)), source.Format(), width, layout, row.data());
      ok = TIFFWriteScanline(tif.get(), row.data(), r, 0) >= 0;
    }
    // The last strip may still sit in libtiff's buffer. Its offset and size are final only after
    // this flush.
    ok = ok && TIFFFlushData(tif.get()) == 1;
    std::uint64_t* offsets = nullptr;
    std::uint64_t* sizes = nullptr;
    // Both arrays belong to libtiff and go away with the handle, hence the copies below. One row a
    // strip makes them `rows` entries long.
    ok = ok && TIFFGetField(tif.get(), TIFFTAG_STRIPOFFSETS, &offsets) == 1 &&
         TIFFGetField(tif.get(), TIFFTAG_STRIPBYTECOUNTS, &sizes) == 1;
    if (!ok) return false;
    std::copy(offsets, offsets + rows, band->offsets.begin());
    std::copy(sizes, sizes + rows, band->sizes.begin());
    // Closing writes the band's directory after its strips, which nobody reads.
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

bool CompressTiffStrips(RowSource& rows, const FileRowLayout& layout, int threads,
                        const std::function<bool(const TiffStripBand& band, std::uint32_t firstRow)>& write) {
  threads = std::max(1, threads);
  const std::size_t rowBytes = static_cast<std::size_t>(rows.Width()) * layout.PixelBytes();
  // Rounded up so that a band reaches kBandBytes: rows of 12000 bytes give 88 rows, as 87 would
  // hold only 1044000 bytes. The division needs a row of at least one byte.
  const std::size_t bandRows = std::max<std::size_t>(1, (kBandBytes + rowBytes - 1) / rowBytes);
  const auto rowsPerBand =
      static_cast<std::int32_t>(std::min<std::size_t>(bandRows, static_cast<std::size_t>(rows.Height())));
  // Two rounds are held at once (one compressed, one written): each is half the usual round.
  const std::int32_t roundBands = std::max(threads, BandsARound(rows, rowsPerBand, threads) / 2);
  std::vector<TiffStripBand> slots[2];
  try {
    for (std::vector<TiffStripBand>& slot : slots) slot.resize(static_cast<std::size_t>(roundBands));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The remainder gives a band its place within its round: with 8 bands a round, band 19 uses
  // entry 3. The last band may be shorter: 200 rows in bands of 88 end with rows 176 to 199.
  const auto compress = [&](int slot, std::int32_t band) {
    const std::int32_t begin = band * rowsPerBand;
    return CompressBand(rows, layout, begin, std::min(begin + rowsPerBand, rows.Height()),
                        &slots[slot][static_cast<std::size_t>(band % roundBands)]);
  };
  // Must find each band by the same remainder that compress used. The first failed write ends the
  // round.
  const auto writeRound = [&](int slot, std::int32_t firstBand, std::int32_t count) {
    for (std::int32_t band = firstBand; band < firstBand + count; ++band)
      if (!write(slots[slot][static_cast<std::size_t>(band % roundBands)], static_cast<std::uint32_t>(band * rowsPerBand)))
        return false;
    return true;
  };
  return RunBandRounds(rows, BandRounds{rowsPerBand, roundBands}, threads, compress, writeRound);
}
