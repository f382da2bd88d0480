#include "formats/detail/PngDeflate.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include <libdeflate.h>
#include <zlib.h>

#include "formats/detail/BandRounds.h"
#include "formats/detail/PngDeflateJoin.h"
#include "formats/detail/PngFilter.h"
#include "formats/detail/RgbRows.h"
#include "platform/WorkerPool.h"

namespace {

// The level whose files come within a percent of libpng's default (zlib's level 6) on
// photographs and wallpapers, at less than half its time.
constexpr int kLevel = 6;
// The zlib header of a 32 kB window at the default level.
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x9C};
constexpr std::size_t kChecksumBytes = 4;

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

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

void PutBigEndian32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

// The working state of one band being compressed, reused by later bands (at most one state
// a thread is made): the compressor, whose tables are large and would otherwise be faulted
// in afresh for every band, the joiner and the working rows.
struct PngDeflater::ThreadState {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor;
  DeflateJoiner joiner;
  Bytes filtered, rows, scratch;
  bool Ready() {
    if (!compressor) compressor.reset(libdeflate_alloc_compressor(kLevel));
    return compressor != nullptr;
  }
};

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
  // The round's rows, and the row above them that its first band filters against.
  const std::int32_t begin = first * rowsPerBand_;
  if (!rows_.Fetch(std::max(0, begin - 1), std::min(rows_.Height(), (first + count) * rowsPerBand_))) return false;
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

// Filters the band's rows and deflates them: behind the zlib header for the first band, left
// open for the next band's stream, or for the last band ending the stream with room for the
// checksum. Each band starts with an empty window: the 32 kB a dictionary would give are
// worth a few bytes a band, and the compressor takes none.
bool PngDeflater::CompressBand(std::int32_t band, ThreadState* threadState, Piece* piece) const {
  ThreadState& state = *threadState;
  const std::size_t perRow = rowBytes_ + 1;
  const std::int32_t begin = band * rowsPerBand_;
  const std::int32_t end = std::min(begin + rowsPerBand_, rows_.Height());
  const std::size_t filteredSize = static_cast<std::size_t>(end - begin) * perRow;
  if (!state.Ready() || !state.filtered.Reserve(filteredSize) || !state.rows.Reserve(2 * rowBytes_) ||
      !state.scratch.Reserve(perRow))
    return false;

  const std::size_t width = static_cast<std::size_t>(rows_.Width());
  std::uint8_t* above = state.rows.data.get();
  std::uint8_t* row = above + rowBytes_;
  if (begin == 0)
    std::memset(above, 0, rowBytes_);
  else
    FileRow(rows_.Row(begin - 1), rows_.Format(), width, layout_, above);
  std::uint8_t* out = state.filtered.data.get();
  const unsigned filters =
      PngFiltersFor(static_cast<std::uint32_t>(rows_.Width()), static_cast<std::uint32_t>(rows_.Height()));
  for (std::int32_t y = begin; y < end; ++y, out += perRow) {
    FileRow(rows_.Row(y), rows_.Format(), width, layout_, row);
    FilterPngRow(row, above, rowBytes_, static_cast<int>(layout_.PixelBytes()), filters, out, state.scratch.data.get());
    std::swap(row, above);
  }

  const std::uint8_t* data = state.filtered.data.get();
  piece->filteredSize = filteredSize;
  piece->checksum = libdeflate_adler32(1, data, filteredSize);
  const bool first = band == 0;
  const bool last = band == bandCount_ - 1;
  const std::size_t headerBytes = first ? sizeof kZlibHeader : 0;
  const std::size_t bound = libdeflate_deflate_compress_bound(state.compressor.get(), filteredSize);
  if (!piece->bytes.Reserve(headerBytes + bound + std::max(DeflateJoiner::kExtraBytes, kChecksumBytes))) return false;
  std::uint8_t* stream = piece->bytes.data.get();
  if (first) std::memcpy(stream, kZlibHeader, sizeof kZlibHeader);
  std::size_t size = libdeflate_deflate_compress(state.compressor.get(), data, filteredSize, stream + headerBytes, bound);
  if (size == 0) return false;
  if (last)
    size += kChecksumBytes;  // filled in once every band's is known
  else if (!state.joiner.LeaveOpen(stream + headerBytes, &size))
    return false;
  piece->size = headerBytes + size;
  return true;
}
