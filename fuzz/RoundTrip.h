#pragma once
// What every fuzz target does with one input: write it to a file (the readers take a path),
// read it, turn the picture and save it back in the same format.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Bitmap.h"

struct FuzzFormat {
  const char* extension;  // with the dot: the readers do not look at it, but a person does
  BitmapPtr (*load)(const std::string& path);
  int (*save)(const std::string& path, const Bitmap& bitmap);
  // Optional: mends the input in place before it is written (checksums a mutation broke, which
  // would otherwise stop nearly every input at the first check).
  void (*prepare)(std::uint8_t* data, std::size_t size) = nullptr;
};

// Runs one input through `format`; returns 0 as libFuzzer expects.
int FuzzRoundTrip(const FuzzFormat& format, const std::uint8_t* data, std::size_t size);
