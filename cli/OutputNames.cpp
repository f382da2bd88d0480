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

bool IsKnownExtension(const std::string& extension) {
  std::string dotted = ".";
  for (char c : extension) dotted += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const FileFormat& format : FileFormats()) {
    for (std::string_view known : format.extensions) {
      if (dotted == known) return true;
    }
  }
  return false;
}

std::string KnownExtensionList(const std::string& prefix) {
  std::string list;
  for (const FileFormat& format : FileFormats()) {
    for (std::string_view known : format.extensions) {
      list += (list.empty() ? "" : " ") + prefix + std::string(known.substr(1));
    }
  }
  return list;
}

bool HasKnownExtension(const std::string& path) { return IsKnownExtension(ExtensionOf(path)); }

std::string BatchOutputPath(const std::string& dir, const std::string& input, const std::optional<std::string>& format) {
  std::string name = BaseNameOf(input);
  if (format) {
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) name.erase(dot);
    name += "." + *format;
  }
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}
