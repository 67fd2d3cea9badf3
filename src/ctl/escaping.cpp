// upgradelogctl.exe: Escaped, Utf8 and JsonString, and the one list of the
// characters they escape.
#include "ctl/escaping.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace upgradelogctl {
namespace {

// The general categories Cf (format), Zl and Zp (line and paragraph
// separators) as ranges of code points, by Unicode 15.1 (its
// UnicodeData.txt; 15.0 added U+13439-U+1343F, 15.1 nothing here). U+2028
// and U+2029 (Zl, Zp) join the bidirectional embeddings U+202A-U+202E.
struct Range {
    char32_t first, last;
};
constexpr Range kFormatAndSeparators[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD}, {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F}, {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// One character of `text` at `at`: its code point, and in `units` how many
// UTF-16 units it takes. An unpaired surrogate is a character of its own.
char32_t CharacterAt(const std::wstring& text, size_t at, size_t& units) {
    const wchar_t c = text[at];
    if (IsHighSurrogate(c) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
        units = 2;
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(text[at + 1]) - 0xDC00);
    }
    units = 1;
    return static_cast<char32_t>(c);
}

// Cc, Cf, Zl, Zp, and a surrogate without its pair: what may change what
// the screen shows, or where a reader breaks a line, without being seen.
bool IsHidden(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF)) return true;
    for (const Range& range : kFormatAndSeparators)
        if (c >= range.first && c <= range.last) return true;
    return false;
}

// Each UTF-16 unit of the character at `at` as \uXXXX, as JSON writes it.
template <typename Char>
std::basic_string<Char> UnitEscapes(const std::wstring& text, size_t at, size_t units) {
    std::basic_string<Char> out;
    for (size_t i = at; i < at + units; ++i) {
        char escape[8];
        std::snprintf(escape, sizeof(escape), "\\u%04X", static_cast<unsigned>(text[i]));
        out.append(escape, escape + 6);
    }
    return out;
}

}  // namespace

std::wstring Escaped(const std::wstring& text) {
    std::wstring out;
    for (size_t at = 0, units = 1; at < text.size(); at += units) {
        const char32_t c = CharacterAt(text, at, units);
        if (!IsHidden(c)) {
            out.append(text, at, units);
        } else if (c < 0x100) {
            wchar_t escape[8];
            std::swprintf(escape, 8, L"\\x%02X", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += UnitEscapes<wchar_t>(text, at, units);
        }
    }
    return out;
}

std::wstring EscapedAscii(const std::wstring& text) {
    std::wstring out;
    for (const wchar_t c : text) {
        if (c >= 0x20 && c <= 0x7E) {
            out += c;
            continue;
        }
        wchar_t escape[8];
        std::swprintf(escape, 8, c < 0x100 ? L"\\x%02X" : L"\\u%04X", static_cast<unsigned>(c));
        out += escape;
    }
    return out;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    return bytes;
}

std::string JsonString(const std::wstring& text) {
    std::string out = "\"";
    for (size_t at = 0, units = 1; at < text.size(); at += units) {
        const char32_t c = CharacterAt(text, at, units);
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == L'\n') {
            out += "\\n";
        } else if (c == L'\r') {
            out += "\\r";
        } else if (c == L'\t') {
            out += "\\t";
        } else if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else {
            out += UnitEscapes<char>(text, at, units);
        }
    }
    return out + "\"";
}

}  // namespace upgradelogctl
