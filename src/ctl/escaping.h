// upgradelogctl.exe: text from files and the registry made safe to show, on
// a screen (Escaped) and in JSON (JsonString). The one home of both, so that
// what counts as a character to escape is decided in one place.
#pragma once

#include <string>

namespace upgradelogctl {

// `text` with every character that could change what the screen shows
// written as an escape: C0 controls and DEL as \xNN, bidirectional-text
// controls (U+202A-U+202E, U+2066-U+2069) as \uNNNN. Everything else, a
// backslash included, stays as it is:
//   "1<BS><BS>0" -> "1\x08\x080"    "on<ESC>[2K" -> "on\x1B[2K"    "<U+202E>x" -> "\u202Ex"
std::wstring Escaped(const std::wstring& text);

// `text` in UTF-8.
std::string Utf8(const std::wstring& text);

// `text` as a JSON string, quotes included, in UTF-8: the escapes JSON
// requires (quote, backslash, controls as \n or \u00XX), and a lone
// surrogate, which UTF-8 cannot carry, as \uXXXX.
std::string JsonString(const std::wstring& text);

}  // namespace upgradelogctl
