#pragma once
// The one door to exiv2 for the metadata files: its log muted and its XMP toolkit set up once,
// and every call made through Guarded so that no exception leaves the module.

#include <exception>
#include <string>
#include <utility>

#include <exiv2/error.hpp>

// Mutes exiv2's log and initialises its XMP parser; safe to call from any thread, any time.
void PrepareExiv2();

// Runs `work` (returning bool); false with `*why` set when it fails or throws.
template <typename Work>
bool Guarded(Work&& work, std::string* why) {
  PrepareExiv2();
  try {
    if (std::forward<Work>(work)()) return true;
    if (why->empty()) *why = "not readable";
  } catch (const std::bad_alloc&) {
    *why = "out of memory";
  } catch (const std::exception& error) {
    *why = error.what();
  } catch (...) {
    *why = "not readable";
  }
  return false;
}
