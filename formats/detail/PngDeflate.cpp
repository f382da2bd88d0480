#include "formats/detail/PngDeflate.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include <zlib.h>

#include "formats/detail/BandRounds.h"
#include "formats/detail/PngFilter.h"
#include "formats/detail/RgbRows.h"
#include "platform/WorkerPool.h"

namespace {

// libpng's defaults for the image data of a filtered picture.
constexpr int kLevel = 6;
constexpr int kMemLevel = 8;
constexpr int kStrategy = Z_FILTERED;
constexpr std::size_t kWindow = 32768;
// The zlib header of a 32 kB window at the default level.
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x9C};

// Bytes that keep their room from one use to the next, left unzeroed when they grow.
struct Bytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t capacity = 0;
  bool Reserve(std::size_t bytes) {
    if (bytes <= capacity) return true;
    data.reset(new (std::nothrow) std::uint8_t[bytes]);
    capacity = data ? bytes : 0;
    return data != nullptr;
  }
};

}  // namespace

// The working state of one band being compressed, reused by later bands (at most one state
// a thread is made): the deflate state, whose tables are large and would otherwise be faulted
// in afresh for every band, and the working rows.
struct PngDeflater::ThreadState {
  z_stream stream{};
  bool streamReady = false;
  Bytes filtered, rows, scratch;
  ~ThreadState() {
    if (streamReady) deflateEnd(&stream);
  }
  bool ResetStream() {
    if (streamReady) return deflateReset(&stream) == Z_OK;
    streamReady = deflateInit2(&stream, kLevel, Z_DEFLATED, -15, kMemLevel, kStrategy) == Z_OK;
    return streamReady;
  }
};

namespace {

void PutBigEndian32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

// Deflates `size` bytes into `out`: behind the zlib header for the first band, ending with a
// sync flush, or for the last band with the final block and room for the checksum.
bool Deflate(z_stream* stream, const std::uint8_t* data, std::size_t size, bool first, bool last, Bytes* out,
             std::size_t* outSize) {
  // Room for the whole result in one go; grown should zlib need more all the same.
  const std::size_t bound = deflateBound(stream, static_cast<uLong>(std::min<std::size_t>(size, ULONG_MAX))) + 64;
  if (!out->Reserve(bound)) return false;
  std::size_t used = 0;
  if (first) {
    std::memcpy(out->data.get(), kZlibHeader, sizeof kZlibHeader);
    used = sizeof kZlibHeader;
  }
  // zlib counts in 32 bits: a huge band is fed in parts.
  constexpr std::size_t kMaxStep = std::size_t{1} << 30;
  std::size_t fed = 0;
  for (;;) {
    const std::size_t step = std::min(size - fed, kMaxStep);
    const bool lastStep = fed + step == size;
    stream->next_in = const_cast<Bytef*>(data + fed);
    stream->avail_in = static_cast<uInt>(step);
    const int flush = !lastStep ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      if (out->capacity - used < 64) {
        Bytes bigger;
        if (!bigger.Reserve(out->capacity * 2)) return false;
        std::memcpy(bigger.data.get(), out->data.get(), used);
        *out = std::move(bigger);
      }
      const std::size_t room = std::min(out->capacity - used - 4, kMaxStep);
      stream->next_out = out->data.get() + used;
      stream->avail_out = static_cast<uInt>(room);
      const int result = deflate(stream, flush);
      used += room - stream->avail_out;
      if (result == Z_STREAM_END) break;
      if (result != Z_OK && result != Z_BUF_ERROR) return false;
      // Done with this step once zlib took everything and left output room unused (so it
      // has flushed all it holds); the final step ends only with the stream.
      if (flush != Z_FINISH && stream->avail_out != 0 && stream->avail_in == 0) break;
    }
    fed += step;
    if (lastStep) break;
  }
  if (last) used += 4;  // the checksum, filled in once every band's is known
  *outSize = used;
  return true;
}

}  // namespace

struct PngDeflater::Piece {
  Bytes bytes;
  std::size_t size = 0;
  std::uint32_t checksum = 1;  // adler32 of the band's filtered bytes alone
  std::size_t filteredSize = 0;
};

PngDeflater::PngDeflater(RowSource& rows, const FileRowLayout& layout, int threads, std::size_t bandBytes)
    : rows_(rows), layout_(layout), threads_(std::max(1, threads)) {
  rowBytes_ = static_cast<std::size_t>(rows.Width()) * layout.PixelBytes();
  const std::size_t perRow = rowBytes_ + 1;
  const std::size_t bandRows = std::max<std::size_t>(1, (bandBytes + perRow - 1) / perRow);
  rowsPerBand_ = static_cast<std::int32_t>(std::min<std::size_t>(bandRows, static_cast<std::size_t>(rows.Height())));
  bandCount_ = (rows.Height() + rowsPerBand_ - 1) / rowsPerBand_;
  roundBands_ = BandsARound(rows, rowsPerBand_, threads_);
}

PngDeflater::~PngDeflater() = default;

const std::uint8_t* PngDeflater::PieceData(std::size_t i) const { return pieces_[i]->bytes.data.get(); }
std::size_t PngDeflater::PieceSize(std::size_t i) const { return pieces_[i]->size; }

// The states live as long as the deflater.
std::unique_ptr<PngDeflater::ThreadState> PngDeflater::TakeState() {
  {
    std::lock_guard<std::mutex> lock(statesMutex_);
    if (!idleStates_.empty()) {
      std::unique_ptr<ThreadState> state = std::move(idleStates_.back());
      idleStates_.pop_back();
      return state;
    }
  }
  return std::unique_ptr<ThreadState>(new (std::nothrow) ThreadState);
}

void PngDeflater::GiveBack(std::unique_ptr<ThreadState> state) {
  std::lock_guard<std::mutex> lock(statesMutex_);
  idleStates_.push_back(std::move(state));  // room reserved in CompressNext
}

bool PngDeflater::CompressNext() {
  const std::int32_t first = nextBand_;
  const std::int32_t count = std::min<std::int32_t>(bandCount_ - first, roundBands_);
  if (count <= 0) return false;
  // The round's rows, and above them the rows its first band filters for its dictionary.
  const std::int32_t begin = first * rowsPerBand_;
  const std::int32_t leadRows = static_cast<std::int32_t>((kWindow + rowBytes_) / (rowBytes_ + 1)) + 1;
  if (!rows_.Fetch(std::max(0, begin - leadRows), std::min(rows_.Height(), (first + count) * rowsPerBand_)))
    return false;
  try {
    while (static_cast<std::int32_t>(pieces_.size()) < count) pieces_.push_back(std::make_unique<Piece>());
    idleStates_.reserve(static_cast<std::size_t>(threads_));
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::atomic<bool> failed{false};
  RunParallel(threads_, count, [&](int i) {
    if (failed.load(std::memory_order_relaxed)) return;
    std::unique_ptr<ThreadState> state = TakeState();
    if (!state || !CompressBand(first + i, state.get(), pieces_[i].get()))
      failed.store(true, std::memory_order_relaxed);
    if (state) GiveBack(std::move(state));
  });
  if (failed.load()) return false;
  for (std::int32_t i = 0; i < count; ++i)
    checksum_ = static_cast<std::uint32_t>(adler32_combine(checksum_, pieces_[i]->checksum,
                                                           static_cast<z_off_t>(pieces_[i]->filteredSize)));
  nextBand_ += count;
  pieceCount_ = static_cast<std::size_t>(count);
  if (Done()) PutBigEndian32(pieces_[count - 1]->bytes.data.get() + pieces_[count - 1]->size - 4, checksum_);
  return true;
}

// Filters the band's rows, and before them enough rows to give the 32 kB of dictionary, then
// deflates the band's own rows.
bool PngDeflater::CompressBand(std::int32_t band, ThreadState* threadState, Piece* piece) const {
  ThreadState& state = *threadState;
  const std::size_t perRow = rowBytes_ + 1;
  const std::int32_t begin = band * rowsPerBand_;
  const std::int32_t end = std::min(begin + rowsPerBand_, rows_.Height());
  const std::int32_t leadRows = static_cast<std::int32_t>(
      std::min<std::size_t>(static_cast<std::size_t>(begin), (kWindow + perRow - 1) / perRow));
  const std::int32_t from = begin - leadRows;
  const std::size_t filteredSize = static_cast<std::size_t>(end - from) * perRow;
  if (!state.filtered.Reserve(filteredSize) || !state.rows.Reserve(2 * rowBytes_) ||
      !state.scratch.Reserve(perRow))
    return false;

  const std::size_t width = static_cast<std::size_t>(rows_.Width());
  std::uint8_t* above = state.rows.data.get();
  std::uint8_t* row = above + rowBytes_;
  if (from == 0)
    std::memset(above, 0, rowBytes_);
  else
    FileRow(rows_.Row(from - 1), rows_.Format(), width, layout_, above);
  std::uint8_t* out = state.filtered.data.get();
  const unsigned filters =
      PngFiltersFor(static_cast<std::uint32_t>(rows_.Width()), static_cast<std::uint32_t>(rows_.Height()));
  for (std::int32_t y = from; y < end; ++y, out += perRow) {
    FileRow(rows_.Row(y), rows_.Format(), width, layout_, row);
    FilterPngRow(row, above, rowBytes_, static_cast<int>(layout_.PixelBytes()), filters, out, state.scratch.data.get());
    std::swap(row, above);
  }

  const std::size_t leadBytes = static_cast<std::size_t>(leadRows) * perRow;
  const std::uint8_t* data = state.filtered.data.get() + leadBytes;
  const std::size_t dataSize = filteredSize - leadBytes;
  piece->filteredSize = dataSize;
  piece->checksum = static_cast<std::uint32_t>(adler32_z(adler32(0, nullptr, 0), data, dataSize));
  const std::size_t dictionary = std::min(leadBytes, kWindow);
  if (!state.ResetStream()) return false;
  if (dictionary > 0 && deflateSetDictionary(&state.stream, data - dictionary, static_cast<uInt>(dictionary)) != Z_OK)
    return false;
  return Deflate(&state.stream, data, dataSize, band == 0, band == bandCount_ - 1, &piece->bytes, &piece->size);
}
