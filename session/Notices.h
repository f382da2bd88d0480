#pragma once
// What the lower layers recorded in spindra-cli's words (platform/Diagnostics.h), said in the
// window's own words and language: the notes and details in the status bar, a refusal's reason
// under the open error.

#include <string>
#include <vector>

// The window's text for one recorded note, detail or reason; empty when it has none.
std::string WindowTextOf(const std::string& recorded);
// The window's text for the first of `recorded` that has one; empty when none has.
std::string FirstWindowText(const std::vector<std::string>& recorded);
