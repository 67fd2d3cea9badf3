// What upgradelogctl prints: lines to the console as they are and to a file
// or pipe as UTF-8, text from files and the registry with control
// characters made visible, and the reasons for failures.
#pragma once

#include <windows.h>

#include <string>

namespace upgradelogctl {

void Out(const std::wstring& line);  // a line on standard output
void Err(const std::wstring& line);  // a line on standard error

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

// Bytes as they are on standard output (JSON is UTF-8, console or not).
void OutBytes(const std::string& bytes);

// The reason for a Win32 error, as the end of a sentence: "access is
// denied: run it from an elevated command prompt", or the system's message.
std::wstring ReasonForError(DWORD error);

// The reason for a failed result of the library's routines, the refusals
// of data_files.h included ("it is a folder", ...).
std::wstring ReasonForResult(HRESULT result);

}  // namespace upgradelogctl
