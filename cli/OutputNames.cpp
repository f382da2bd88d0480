/*
 * Decides whether an extension counts as known by asking the format table, and builds a batch's
 * output path from the input's base name alone, so the input's folder is dropped.
 */
#include "cli/OutputNames.h"

#include <string_view>

#include "formats/FormatTable.h"
#include "platform/PathParts.h"

namespace {

// The extension of a path's file name without the dot; empty when it has none.
std::string ExtensionOf(const std::string& path) {
  const std::string name = BaseNameOf(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return name.substr(dot + 1);
}

}  // namespace

bool IsKnownExtension(const std::string& extension) { return FileTypeOfExtension("." + extension).has_value(); }

bool HasKnownExtension(const std::string& path) { return IsKnownExtension(ExtensionOf(path)); }

std::string BatchOutputPath(const std::string& dir, const std::string& input, const std::optional<std::string>& format) {
  std::string name = BaseNameOf(input);
  if (format) {
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes: with png, a.tar.gz becomes a.tar.png, while .bmp, whose dot
    // leads, becomes .bmp.png.
    if (dot != std::string::npos && dot != 0) name.erase(dot);
    name += "." + *format;
  }
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}
