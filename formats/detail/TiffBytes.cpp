// libtiff reading from a file's bytes in memory through its client procedures.

#include <algorithm>
#include <cstring>
#include <new>

#include "formats/detail/TiffHandles.h"

namespace {

struct TiffBytes {
  const std::uint8_t* data;
  std::uint64_t size;
  std::uint64_t position = 0;
};

TiffBytes* BytesOf(thandle_t handle) { return static_cast<TiffBytes*>(handle); }

tmsize_t BytesRead(thandle_t handle, void* buffer, tmsize_t size) {
  TiffBytes* bytes = BytesOf(handle);
  if (size <= 0 || bytes->position >= bytes->size) return 0;
  const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), bytes->size - bytes->position);
  std::memcpy(buffer, bytes->data + bytes->position, static_cast<std::size_t>(count));
  bytes->position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t NoWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t BytesSeek(thandle_t handle, toff_t offset, int whence) {
  TiffBytes* bytes = BytesOf(handle);
  std::uint64_t target = offset;
  if (whence == SEEK_CUR) target = bytes->position + offset;
  if (whence == SEEK_END) target = bytes->size + offset;
  bytes->position = target;
  return target;
}

// The handle owns its position; the library calls this once, from TIFFClose.
int BytesClose(thandle_t handle) {
  delete BytesOf(handle);
  return 0;
}

toff_t BytesSize(thandle_t handle) { return BytesOf(handle)->size; }

// The bytes are already in memory: the library reads strips straight from them.
int BytesMap(thandle_t handle, void** base, toff_t* size) {
  *base = const_cast<std::uint8_t*>(BytesOf(handle)->data);
  *size = BytesOf(handle)->size;
  return 1;
}

}  // namespace

TiffHandle OpenTiffBytes(std::span<const std::uint8_t> bytes, const char* name, TIFFOpenOptions* options) {
  auto* state = new (std::nothrow) TiffBytes{bytes.data(), bytes.size()};
  if (state == nullptr) return nullptr;
  TIFF* tif = TIFFClientOpenExt(name, "r", state, BytesRead, NoWrite, BytesSeek, BytesClose, BytesSize, BytesMap,
                                NoTiffUnmap, options);
  // A failed open leaves the client data to its caller (the library's own file opens close
  // their descriptor then).
  if (tif == nullptr) delete state;
  return TiffHandle(tif);
}
