#include "session/Notices.h"

#include <cstdlib>

#include "resources/Resources.h"
#include "resources/TextFormat.h"

namespace {

// A recorded text of the form `before` N `after`, N a whole number: N, or -1.
int NumberBetween(const std::string& text, const std::string& before, const std::string& after) {
  if (text.size() <= before.size() + after.size() || text.compare(0, before.size(), before) != 0 ||
      text.compare(text.size() - after.size(), after.size(), after) != 0)
    return -1;
  const std::string digits = text.substr(before.size(), text.size() - before.size() - after.size());
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::atoi(digits.c_str());
}

}  // namespace

std::string WindowTextOf(const std::string& recorded) {
  if (recorded == "maker note left out: its offsets would not stay valid")
    return LoadResString(StringId::MakerNoteLeftOut);
  if (recorded == "re-encoded: the sides are not a multiple of the JPEG block")
    return LoadResString(StringId::ReencodedNotWholeBlocks);
  if (recorded == "12-bit JPEG is not supported") return LoadResString(StringId::TwelveBitJpegRefused);
  if (const int bits = NumberBetween(recorded, "", "-bit floating-point samples are not supported"); bits > 0)
    return FormatResText(LoadResString(StringId::FloatSamplesRefused), {bits});
  if (const int frames = NumberBetween(recorded, "only the first of ", " frames was turned"); frames > 0)
    return FormatResText(LoadResString(StringId::OnlyFirstFrameTurned), {frames});
  return {};
}

std::string FirstWindowText(const std::vector<std::string>& recorded) {
  for (const std::string& text : recorded)
    if (std::string window = WindowTextOf(text); !window.empty()) return window;
  return {};
}
