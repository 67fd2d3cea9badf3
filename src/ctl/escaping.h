// upgradelogctl.exe: text from files and the registry made safe to show, on
// a screen (Escaped) and in JSON (JsonString). The one home of both, so that
// what counts as a character to escape is decided in one place.
#pragma once

#include <string>

namespace upgradelogctl {

// `text` with every character that could change what the screen shows, or
// where a reader breaks a line, without being seen written as an escape:
// the Unicode categories Cc (C0, DEL, C1), Cf (format: bidirectional
// controls, marks, soft hyphen, byte-order mark, ...), Zl and Zp (U+2028,
// U+2029), and a surrogate without its pair. Below U+0100 as \xNN, else
// as \uNNNN for each UTF-16 unit (a character beyond U+FFFF as its pair).
// Everything else, a backslash and letters of any script included, stays
// as it is:
//   "1<BS><BS>0" -> "1\x08\x080"    "on<ESC>[2K" -> "on\x1B[2K"    "<U+202E>x" -> "\u202Ex"
//   "a<U+2028>b" -> "a\u2028b"      "<U+009B>" -> "\x9B"          "<U+D800>x" -> "\uD800x"
std::wstring Escaped(const std::wstring& text);

// `text` with every character outside printable ASCII (U+0020-U+007E)
// escaped as Escaped writes it: below U+0100 as \xNN, else as \uNNNN for
// each UTF-16 unit. For names that someone else put in the data directory,
// which must never pass for one of the library's own:
//   "upgrade_1<U+00A0>.log" -> "upgrade_1\xA0.log"    "a<U+3164>" -> "a\u3164"
std::wstring EscapedAscii(const std::wstring& text);

// `text` in UTF-8.
std::string Utf8(const std::wstring& text);

// `text` as a JSON string, quotes included, in printable ASCII alone, with
// JSON's own escapes only, so that a JSON reader gets the text itself back
// whatever code page it decodes the bytes with (Windows PowerShell 5.1
// reads a program's output in the console's): quote, backslash, \n, \r,
// \t, and \uXXXX for each UTF-16 unit of every other character outside
// U+0020-U+007E (a character beyond U+FFFF as its pair, a lone surrogate
// as itself):
//   Zo<U+00EB>  -> "Zo\u00EB"        <U+1F600> -> "\uD83D\uDE00"
//   a"b\c<LF>   -> "a\"b\\c\n"
std::string JsonString(const std::wstring& text);

}  // namespace upgradelogctl
