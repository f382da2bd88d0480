#pragma once
// libtiff handles that close themselves, opened with options that keep the library's
// messages to ourselves (its default handlers print every warning and error on the standard
// error stream; the failing call's result is all we act on).

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <span>

#include <tiffio.h>

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct TiffOptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
using TiffOptions = std::unique_ptr<TIFFOpenOptions, TiffOptionsDeleter>;

// For client-opened files that cannot be mapped into memory.
inline int NoTiffMap(thandle_t, void**, toff_t*) { return 0; }
inline void NoTiffUnmap(thandle_t, void*, toff_t) {}

inline int SwallowTiffMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

inline TiffOptions SilentTiffOptions() {
  TiffOptions options(TIFFOpenOptionsAlloc());
  if (options) {
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), SwallowTiffMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), SwallowTiffMessage, nullptr);
  }
  return options;
}

// A read handle on a file's bytes held in memory, each handle with a read position of its own
// (so that several threads may read the same bytes side by side). `name` names the file in
// the library's messages. Null when the bytes are not a TIFF the library opens.
TiffHandle OpenTiffBytes(std::span<const std::uint8_t> bytes, const char* name, TIFFOpenOptions* options);
