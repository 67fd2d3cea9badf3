// upgradelogctl.exe: Escaped, Utf8 and JsonString.
#include "ctl/escaping.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace upgradelogctl {
namespace {

bool IsBidiControl(wchar_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

}  // namespace

std::wstring Escaped(const std::wstring& text) {
    std::wstring out;
    for (const wchar_t c : text) {
        wchar_t escape[8];
        if (c < 0x20 || c == 0x7F)
            std::swprintf(escape, 8, L"\\x%02X", static_cast<unsigned>(c));
        else if (IsBidiControl(c))
            std::swprintf(escape, 8, L"\\u%04X", static_cast<unsigned>(c));
        else {
            out += c;
            continue;
        }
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
    char escape[8];
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == L'\n') {
            out += "\\n";
        } else if (c == L'\r') {
            out += "\\r";
        } else if (c == L'\t') {
            out += "\\t";
        } else if (c < 0x20) {
            std::snprintf(escape, sizeof(escape), "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
            const bool paired = high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            if ((high && !paired) || low) {
                std::snprintf(escape, sizeof(escape), "\\u%04X", static_cast<unsigned>(c));
                out += escape;
                continue;
            }
            const int units = paired ? 2 : 1;
            char bytes[8];
            const int size = WideCharToMultiByte(CP_UTF8, 0, &text[i], units, bytes, sizeof(bytes), nullptr, nullptr);
            out.append(bytes, size);
            i += units - 1;
        }
    }
    return out + "\"";
}

}  // namespace upgradelogctl
