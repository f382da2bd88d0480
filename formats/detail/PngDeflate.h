#pragma once
// The image data of a PNG made on several threads: the rows are cut into bands, and each band
// is filtered and deflated by itself (libdeflate, which is much faster than zlib at the same
// size), its stream left open to the next band's (formats/detail/PngDeflateJoin.h). Joined in
// order the pieces are one zlib stream, whose checksum is joined from the bands' with
// adler32_combine.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "formats/RowSource.h"
#include "formats/detail/RgbRows.h"

class PngDeflater {
 public:
  // Rows of `rows` in `layout` (formats/detail/RgbRows.h), top row first. `bandBytes` is the
  // filtered bytes a band holds at least (one row at the least).
  PngDeflater(RowSource& rows, const FileRowLayout& layout, int threads, std::size_t bandBytes = kDefaultBandBytes);
  ~PngDeflater();
  PngDeflater(const PngDeflater&) = delete;
  PngDeflater& operator=(const PngDeflater&) = delete;

  bool Done() const { return nextBand_ >= bandCount_; }
  // Compresses the next few bands side by side; their pieces replace the previous ones.
  // False when memory, the rows or zlib failed.
  bool CompressNext();
  std::size_t PieceCount() const { return pieceCount_; }
  const std::uint8_t* PieceData(std::size_t i) const;
  std::size_t PieceSize(std::size_t i) const;

  static constexpr std::size_t kDefaultBandBytes = std::size_t{1} << 20;

 private:
  struct Piece;
  struct ThreadState;
  std::unique_ptr<ThreadState> TakeState();
  void GiveBack(std::unique_ptr<ThreadState> state);
  bool CompressBand(std::int32_t band, ThreadState* state, Piece* piece) const;

  RowSource& rows_;
  std::int32_t roundBands_;  // bands compressed side by side
  FileRowLayout layout_;
  int threads_;
  std::size_t rowBytes_;
  std::int32_t rowsPerBand_;
  std::int32_t bandCount_;
  std::int32_t nextBand_ = 0;
  std::uint32_t checksum_ = 1;  // adler32 of the filtered bytes compressed so far
  std::vector<std::unique_ptr<Piece>> pieces_;
  std::size_t pieceCount_ = 0;
  std::mutex statesMutex_;
  std::vector<std::unique_ptr<ThreadState>> idleStates_;
};
