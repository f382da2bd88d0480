#pragma once
// Text made safe to print on one line: a file name can neither split a line that scripts read
// nor send escape sequences to the terminal.

#include <string>
#include <string_view>

// `text` with the bytes 0x00-0x1F and 0x7F, the UTF-8 forms of U+0080-U+009F and every byte
// that is not part of valid UTF-8 written as \xHH (newline and tab as \n and \t), the
// bidirectional embeddings, overrides and isolates (U+202A-U+202E, U+2066-U+2069) as \u{202e},
// and a backslash as \\. Everything else is unchanged.
std::string SafeText(std::string_view text);
