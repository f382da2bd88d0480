/*
 * Writes bytes, little-endian words and blocks to a GIF's stream. Failures are not returned but
 * recorded in writeFailed, which nothing here clears, so one check after many writes is enough.
 */
#include "gif/detail/GifOutput.h"

#include <algorithm>

void GifWriteByte(GifWriter& writer, std::uint8_t value) {
  if (std::fputc(value, writer.file) == EOF) writer.writeFailed = true;
}

void GifWrite16(GifWriter& writer, std::uint16_t value) {
  GifWriteByte(writer, static_cast<std::uint8_t>(value & 0xFF));
  GifWriteByte(writer, static_cast<std::uint8_t>(value >> 8));
}

void GifWriteBlock(GifWriter& writer, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const std::size_t n = std::fwrite(data.data() + done, 1, data.size() - done, writer.file);
    if (n == 0) {
      writer.writeFailed = true;
      return;
    }
    done += n;
  }
  // A short write leaves the error flag set even when a retry got the rest out.
  if (std::ferror(writer.file)) writer.writeFailed = true;
}

// Cut to 255 bytes, the most a one-byte length can count; the length itself is not written here.
void GifWriteString(GifWriter& writer, std::string_view text) {
  const std::size_t length = std::min<std::size_t>(text.size(), 255);
  GifWriteBlock(writer, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), length));
}
