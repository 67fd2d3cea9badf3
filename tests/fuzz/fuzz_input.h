// Fuzzer bytes as Windows text, and property checks that name the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/path_text.h"

namespace fuzz {

// Each pair of bytes is one UTF-16 unit, little-endian, widened to wchar_t
// as on Windows; an odd last byte is dropped.
inline std::wstring WideText(const std::uint8_t* data, std::size_t size) {
    std::wstring text;
    for (std::size_t i = 0; i + 1 < size; i += 2) text += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    return text;
}

// The text up to the first zero unit, and what follows it.
inline std::wstring TakeUntilZero(std::wstring& rest) {
    const std::size_t zero = rest.find(L'\0');
    std::wstring head = rest.substr(0, zero);
    rest = zero == std::wstring::npos ? std::wstring() : rest.substr(zero + 1);
    return head;
}

// The text as a Path: false for one longer than a Path holds, which the
// Path must then refuse whole.
inline bool ToPath(const std::wstring& text, upgradelog::Path& path) {
    const bool fits = path.Assign(text.c_str());
    if (fits != (text.size() <= upgradelog::Path::kCapacity)) {
        std::fprintf(stderr, "property broken: a Path takes exactly the texts that fit (%zu characters)\n", text.size());
        std::abort();
    }
    return fits;
}

inline std::string Show(const std::wstring& text) {
    std::string out = "\"";
    for (wchar_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[16];
            std::snprintf(hex, sizeof(hex), "\\u%04X", static_cast<unsigned>(c));
            out += hex;
        }
    }
    return out + "\"";
}

[[noreturn]] inline void Fail(const char* property, const std::string& detail) {
    std::fprintf(stderr, "property broken: %s\n  %s\n", property, detail.c_str());
    std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(condition, detail) \
    do {                              \
        if (!(condition)) ::fuzz::Fail(#condition, detail); \
    } while (0)
