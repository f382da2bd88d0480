/*
 * Makes GIF bytes in two ways and reads them back in two ways. GifBuilder appends blocks in the
 * order the caller names them and checks nothing, so it can make broken files, while Write runs a
 * Picture through GifWriteHeader, GifEncode and GifFinish. MemoryReader drives GifReadHeader and
 * then GifDecode over a memory stream and leaves the decoder state open to the tests;
 * GifFileTest::Load goes through a file on disk and LoadGif. PackCodes feeds SubBlocks, whose
 * result has the form GifBuilder::Data expects.
 */
#pragma once
// Small GIF files made in code, and helpers to read them back through our own reader.

#include <gtest/gtest.h>

#include "tests/support/ScratchDirTest.h"
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gif/Gif.h"
#include "gif/detail/GifReader.h"
#include "gif/detail/GifWriter.h"

namespace giftest {

using Bytes = std::vector<std::uint8_t>;

// LZW codes of the given widths, packed lowest bit first.
inline Bytes PackCodes(const std::vector<std::pair<int, int>>& codesAndWidths) {
  Bytes out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (auto [code, width] : codesAndWidths) {
    // Fewer than 8 bits are left over from the code before, so a 12-bit code needs at most 19 of
    // the 32. Codes 4, 0, 0, 1 at 3 bits and 6, 0, 5 at 4 bits give 0x04, 0x62, 0x50.
    buffer |= static_cast<std::uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(buffer & 0xFF));
      buffer >>= 8;
      bits -= 8;
    }
  }
  // A last partial byte is filled up with zero bits at the top.
  if (bits > 0) out.push_back(static_cast<std::uint8_t>(buffer & 0xFF));
  return out;
}

// Data bytes cut into sub-blocks of at most 255, with the terminator.
inline Bytes SubBlocks(const Bytes& data) {
  Bytes out;
  // 600 bytes become blocks of 255, 255 and 90. Empty data skips the loop and leaves the
  // terminator alone.
  for (std::size_t i = 0; i < data.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - i);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  out.push_back(0);
  return out;
}

// A GIF file assembled block by block.
class GifBuilder {
 public:
  GifBuilder& Signature(const std::string& s) {
    Append(Bytes(s.begin(), s.end()));
    return *this;
  }
  // Logical screen; `tableBits` 0 means no global table (with size field `sizeField`).
  GifBuilder& Screen(int width, int height, const std::vector<std::uint32_t>& globalTable, int background = 0,
                     int sizeField = 0) {
    // The caller's sizeField counts when there is no table; otherwise the table's own size
    // replaces it and 0x80 marks the table as present.
    int flags = sizeField & 7;
    if (!globalTable.empty()) flags = 0x80 | (TableField(globalTable.size()) & 7);
    Append16(width);
    Append16(height);
    Append({static_cast<std::uint8_t>(flags), static_cast<std::uint8_t>(background), 0});
    AppendTable(globalTable);
    return *this;
  }
  // The index is written even with the flag off, so a test can check that the flag decides and not
  // the index.
  GifBuilder& GraphicControl(bool transparent, int index) {
    Append({0x21, 0xF9, 0x04, static_cast<std::uint8_t>(transparent ? 1 : 0), 0, 0, static_cast<std::uint8_t>(index), 0});
    return *this;
  }
  // A string must fit in 255 bytes, as its length goes into one byte. An empty one would write the
  // 0 that ends the extension early.
  GifBuilder& Extension(int label, const std::vector<std::string>& subBlocks) {
    Append({0x21, static_cast<std::uint8_t>(label)});
    for (const std::string& b : subBlocks) {
      bytes_.push_back(static_cast<std::uint8_t>(b.size()));
      Append(Bytes(b.begin(), b.end()));
    }
    bytes_.push_back(0);
    return *this;
  }
  GifBuilder& Image(int width, int height, bool interlaced = false, const std::vector<std::uint32_t>& localTable = {},
                    int left = 0, int top = 0) {
    bytes_.push_back(0x2C);
    Append16(left);
    Append16(top);
    Append16(width);
    Append16(height);
    int flags = interlaced ? 0x40 : 0;
    if (!localTable.empty()) flags |= 0x80 | (TableField(localTable.size()) & 7);
    bytes_.push_back(static_cast<std::uint8_t>(flags));
    AppendTable(localTable);
    return *this;
  }
  // Takes sub-blocks as they are and adds no terminator, so a caller can leave the data cut short.
  GifBuilder& Data(int minimumCodeSize, const Bytes& subBlocks) {
    bytes_.push_back(static_cast<std::uint8_t>(minimumCodeSize));
    Append(subBlocks);
    return *this;
  }
  GifBuilder& Raw(const Bytes& b) {
    Append(b);
    return *this;
  }
  GifBuilder& Trailer() {
    bytes_.push_back(0x3B);
    return *this;
  }
  // Refers to the builder's own buffer, so a chain on a temporary builder must be copied before
  // the statement ends.
  const Bytes& bytes() const { return bytes_; }

 private:
  // Smallest field whose table of 2 << field entries holds them all: 2 entries give 0, 3 give 1, 8
  // give 2. The field has three bits, so 256 entries, field 7, is the limit.
  static int TableField(std::size_t entries) {
    int field = 0;
    while ((std::size_t{2} << field) < entries) ++field;
    return field;
  }
  void Append(const Bytes& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  void Append16(int v) { Append({static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF)}); }
  void AppendTable(const std::vector<std::uint32_t>& table) {
    if (table.empty()) return;
    // The format knows table sizes that are powers of two, so 5 colours become 8 entries, the last
    // three black.
    const std::size_t entries = std::size_t{2} << TableField(table.size());
    for (std::size_t i = 0; i < entries; ++i) {
      const std::uint32_t c = i < table.size() ? table[i] : 0;
      Append({static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
    }
  }
  Bytes bytes_;
};

// A reader over bytes in memory.
struct MemoryReader {
  // The stream reads from the member copy, not from the argument, so a temporary may be passed in.
  explicit MemoryReader(const Bytes& data) : bytes(data) {
    file = fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "rb");
    reader->file = file;
  }
  ~MemoryReader() {
    if (file) std::fclose(file);
  }
  bool ReadHeader() { return GifReadHeader(*reader); }
  // Indices of up to `calls` decoder calls, stopping at the ended state.
  Bytes Decode(int calls = 100000) {
    Bytes out;
    // An empty result does not mean the end, as a clear code yields no indices either; the ended
    // flag does. The call limit keeps a decoder that fails to end from looping for long.
    for (int i = 0; i < calls && !reader->ended; ++i) {
      const std::span<const std::uint8_t> indices = GifDecode(*reader);
      out.insert(out.end(), indices.begin(), indices.end());
    }
    return out;
  }
  Bytes bytes;
  // On the heap, as the tests keep several at once.
  std::unique_ptr<GifReader> reader = std::make_unique<GifReader>();
  std::FILE* file = nullptr;
};

// Colours are 0xRRGGBB, and a transparentIndex of -1 means none. colorCount is set apart from the
// palette and must agree with it.
struct Picture {
  int width = 0;
  int height = 0;
  int colorCount = 0;
  std::vector<std::uint32_t> palette;
  int transparentIndex = -1;
  Bytes indices;  // top row first
};

// A writer on a stream in memory.
class MemoryWriter {
 public:
  explicit MemoryWriter(const Picture& p) : writer_(std::make_unique<GifWriter>()) {
    // The stream stores its buffer address and size through these two pointers, so the members
    // must stay in place while it is open.
    file_ = open_memstream(&buffer_, &size_);
    writer_->file = file_;
    writer_->width = p.width;
    writer_->height = p.height;
    writer_->colorCount = p.colorCount;
    std::copy(p.palette.begin(), p.palette.end(), writer_->palette.begin());
    writer_->transparentIndex = p.transparentIndex;
  }
  ~MemoryWriter() {
    // The stream has to be closed before its buffer is freed, as closing still writes to it.
    if (file_) std::fclose(file_);
    std::free(buffer_);
  }
  GifWriter& writer() { return *writer_; }
  Bytes Close() {
    // Closing brings buffer_ and size_ up to date, so the copy must come after it. The null
    // pointer then keeps the destructor from closing the stream twice.
    std::fclose(file_);
    file_ = nullptr;
    return Bytes(buffer_, buffer_ + size_);
  }

 private:
  std::unique_ptr<GifWriter> writer_;
  std::FILE* file_ = nullptr;
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
};

// Rows (or runs) of `length` indices from `start`.
inline std::span<const std::uint8_t> IndexRun(const Bytes& indices, std::size_t start, std::size_t length) {
  return std::span(indices).subspan(start, length);
}

// The file of a picture, handed over `rowLength` indices at a time.
inline Bytes Write(const Picture& p, int rowLength = 0) {
  if (rowLength == 0) rowLength = p.width;
  MemoryWriter writer(p);
  EXPECT_TRUE(GifWriteHeader(writer.writer()));
  // Each run is taken at full length, so rowLength must divide the number of indices or the last
  // span would run past them.
  for (std::size_t i = 0; i < p.indices.size(); i += static_cast<std::size_t>(rowLength))
    EXPECT_TRUE(GifEncode(writer.writer(), IndexRun(p.indices, i, static_cast<std::size_t>(rowLength))));
  EXPECT_TRUE(GifFinish(writer.writer()));
  return writer.Close();
}

// Encodes to the codes 4, 0, 0, 1, 6, 0, 5. No pixel uses entry 2, so it can be made transparent
// without touching the data.
inline Picture WorkedExample(int transparentIndex) {
  return {3, 2, 3, {0xFF0000, 0x0000FF, 0xFFFFFF}, transparentIndex, {0, 0, 1, 0, 0, 0}};
}

// The generator's sequence is fixed by the standard, so a seed gives the same picture on each run.
// colors must be 1 to 256 for the remainder to work and the index to fit a byte.
inline Picture RandomPicture(int width, int height, int colors, unsigned seed) {
  Picture p{width, height, colors, {}, -1, {}};
  std::mt19937 rng(seed);
  for (int i = 0; i < colors; ++i) p.palette.push_back(rng() & 0xFFFFFF);
  p.indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (auto& x : p.indices) x = static_cast<std::uint8_t>(rng() % static_cast<unsigned>(colors));
  return p;
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline Bytes ReadBytes(const std::string& path) {
  const std::string s = ReadFile(path);
  return Bytes(s.begin(), s.end());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using TempDirTest = ScratchDirTest;

// A scratch folder, and our GIF reader on bytes written into it.
class GifFileTest : public TempDirTest {
 protected:
  BitmapPtr Load(const Bytes& file, ColorRef* transparent) {
    // Repeated loads in one test share this path. Opening it for writing empties it, so a shorter
    // file keeps no tail of the one before.
    const std::string path = Path("in.gif");
    WriteBytes(path, file);
    return LoadGif(path, transparent);
  }
};

}  // namespace giftest
