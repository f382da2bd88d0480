#include "formats/detail/MetadataExiv2.h"

#include <mutex>

#include <exiv2/xmp_exiv2.hpp>

void PrepareExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The library's own warnings would reach the standard error stream of the window or the
    // command line; what matters of them reaches the user as a note instead.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::LogMsg::setHandler(nullptr);
    try {
      Exiv2::XmpParser::initialize();
    } catch (...) {
      // The XMP blocks then fail to parse one by one and are dropped with a note.
    }
  });
}
