#pragma once
// Small valid files of each format with their declared size rewritten, the way a hostile or
// damaged file claims a picture far larger than the bytes it carries.

#include <cstdint>
#include <vector>

// Rewrites the picture size in the header of a BMP, GIF, JPEG, PNG or TIFF file made by our
// writers (by `codecName`); false when the header is not where it should be.
bool DeclareSize(const char* codecName, std::vector<std::uint8_t>& file, std::uint32_t width, std::uint32_t height);
