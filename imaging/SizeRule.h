#pragma once

// How large the engine's output is.
enum class SizeRule {
  Keep,       // the source's size; the turned corners are cut off
  Grow,       // large enough for the whole turned picture
};
