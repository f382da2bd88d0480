#pragma once
// The names of what spindra-cli writes: which extensions are known, and where a batch puts
// the output of an input.

#include <optional>
#include <string>

// True for an extension (without the dot, any case) that names one of the five formats.
bool IsKnownExtension(const std::string& extension);
// True when the file name of `path` ends in a known extension; any other is written as BMP.
bool HasKnownExtension(const std::string& path);
// DIR/<the input's file name>, its extension replaced by `format` when one is given.
std::string BatchOutputPath(const std::string& dir, const std::string& input, const std::optional<std::string>& format);
