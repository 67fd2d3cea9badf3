// upgradelog.dll (upgradelog_text): UTF-16 as UTF-8 for LogMessageW.
//
// UTF-16 text as UTF-8, a piece at a time into the caller's buffer. Pure
// functions: no Windows headers, no heap, so they also build on other hosts.
#pragma once

#include <cstddef>

namespace upgradelog {

// The most bytes one character takes in UTF-8 (a surrogate pair's).
inline constexpr std::size_t kUtf8MaxCharacterBytes = 4;

// Encodes the zero-terminated UTF-16 text at `text` into `out`, whole
// characters only, until the zero unit or until the next character would
// pass `capacity` bytes; returns the bytes written and moves `text` past the
// units taken (it stops at the zero unit, never past it). A surrogate pair
// is one character, so it is never split between two pieces; a surrogate
// without its partner becomes U+FFFD. Nothing else is replaced or dropped.
// A capacity of at least 4 bytes always makes progress. Each wchar_t holds
// one UTF-16 unit (on hosts where wchar_t is wider, its low 16 bits).
//   "Zo\u00EB" -> 5A 6F C3 AB          "\u6587" -> E6 96 87
//   D83D DE80 (U+1F680) -> F0 9F 9A 80
//   D83D alone, DE80 alone -> EF BF BD
//   capacity 5, "ab" D83D DE80 -> 61 62 (the pair comes in the next piece)
std::size_t EncodeUtf8Piece(const wchar_t*& text, char* out, std::size_t capacity);

}  // namespace upgradelog
