// upgradelog.dll (upgradelog_text): UTF-16 to UTF-8 in pieces.
#include "text/utf8_text.h"

namespace upgradelog {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::size_t EncodeUtf8Piece(const wchar_t*& text, char* out, std::size_t capacity) {
    const wchar_t* p = text;
    std::size_t used = 0;
    for (;;) {
        const char16_t unit = static_cast<char16_t>(*p);
        if (unit == 0) break;
        // The character and the units it takes; the zero unit that ends the
        // text is never taken as a partner.
        char32_t c = unit;
        std::size_t units = 1;
        if (IsHighSurrogate(unit)) {
            const char16_t next = static_cast<char16_t>(p[1]);
            if (IsLowSurrogate(next)) {
                c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (next - 0xDC00);
                units = 2;
            } else {
                c = kReplacement;
            }
        } else if (IsLowSurrogate(unit)) {
            c = kReplacement;
        }
        const std::size_t bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (capacity - used < bytes) break;
        char* o = out + used;
        switch (bytes) {
        case 1:
            o[0] = static_cast<char>(c);
            break;
        case 2:
            o[0] = static_cast<char>(0xC0 | (c >> 6));
            o[1] = static_cast<char>(0x80 | (c & 0x3F));
            break;
        case 3:
            o[0] = static_cast<char>(0xE0 | (c >> 12));
            o[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            o[2] = static_cast<char>(0x80 | (c & 0x3F));
            break;
        default:
            o[0] = static_cast<char>(0xF0 | (c >> 18));
            o[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            o[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            o[3] = static_cast<char>(0x80 | (c & 0x3F));
            break;
        }
        used += bytes;
        p += units;
    }
    text = p;
    return used;
}

}  // namespace upgradelog
