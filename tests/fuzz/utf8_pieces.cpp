// UTF-16 to UTF-8 in pieces of any size: the pieces joined are the
// reference encoding of the whole text; each piece holds whole characters,
// stays within its capacity and is as full as the next character allows.
// The first input byte picks the piece size, the rest are UTF-16 units.
#include <vector>

#include "fuzz_input.h"
#include "text/utf8_text.h"

namespace {

// The reference: code points first (a high surrogate followed by a low one
// is a pair, any other surrogate is U+FFFD), then each one's bytes.
std::string ReferenceUtf8(const std::wstring& text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = static_cast<char32_t>(text[i]) & 0xFFFF;
        const bool high = unit >= 0xD800 && unit < 0xDC00;
        const char32_t next = i + 1 < text.size() ? static_cast<char32_t>(text[i + 1]) & 0xFFFF : 0;
        if (high && next >= 0xDC00 && next < 0xE000) {
            points.push_back(0x10000 + (unit - 0xD800) * 0x400 + (next - 0xDC00));
            ++i;
        } else {
            points.push_back(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
        }
    }
    std::string out;
    for (char32_t c : points) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 + c / 64);
            out += static_cast<char>(0x80 + c % 64);
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 + c / 4096);
            out += static_cast<char>(0x80 + c / 64 % 64);
            out += static_cast<char>(0x80 + c % 64);
        } else {
            out += static_cast<char>(0xF0 + c / 262144);
            out += static_cast<char>(0x80 + c / 4096 % 64);
            out += static_cast<char>(0x80 + c / 64 % 64);
            out += static_cast<char>(0x80 + c % 64);
        }
    }
    return out;
}

std::size_t SequenceLength(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

std::string ShowBytes(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%02X ", c);
        out += hex;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t capacity = upgradelog::kUtf8MaxCharacterBytes + data[0];
    std::wstring rest = fuzz::WideText(data + 1, size - 1);
    const std::wstring text = fuzz::TakeUntilZero(rest);
    const std::string detail = fuzz::Show(text) + " in pieces of " + std::to_string(capacity);
    const std::string expected = ReferenceUtf8(text);

    // Exactly sized, so reading past the terminator or writing past the
    // capacity is caught.
    std::vector<wchar_t> units(text.begin(), text.end());
    units.push_back(L'\0');
    std::vector<char> piece(capacity);
    const wchar_t* at = units.data();
    std::string joined;
    for (std::size_t rounds = 0;; ++rounds) {
        FUZZ_CHECK(rounds <= text.size(), detail + ": no progress");
        const wchar_t* before = at;
        const std::size_t bytes = upgradelog::EncodeUtf8Piece(at, piece.data(), capacity);
        FUZZ_CHECK(bytes <= capacity, detail);
        FUZZ_CHECK(at >= before && at <= units.data() + text.size(), detail + ": moved outside the text");
        FUZZ_CHECK((bytes == 0) == (at == before), detail + ": units taken without bytes, or bytes without units");
        if (bytes == 0) break;
        const std::string got(piece.data(), bytes);
        // Whole characters: every sequence starts and ends inside the piece.
        for (std::size_t i = 0; i < got.size(); i += SequenceLength(static_cast<unsigned char>(got[i]))) {
            FUZZ_CHECK((static_cast<unsigned char>(got[i]) & 0xC0) != 0x80, detail + ": piece " + ShowBytes(got));
            FUZZ_CHECK(i + SequenceLength(static_cast<unsigned char>(got[i])) <= got.size(),
                       detail + ": a character split at the end of piece " + ShowBytes(got));
        }
        joined += got;
        // As full as the next character allows.
        if (at != units.data() + text.size()) {
            const std::size_t next = SequenceLength(static_cast<unsigned char>(expected[joined.size()]));
            FUZZ_CHECK(bytes + next > capacity, detail + ": stopped early after " + ShowBytes(got));
        }
    }
    FUZZ_CHECK(at == units.data() + text.size(), detail + ": stopped before the end");
    FUZZ_CHECK(joined == expected, detail + ": " + ShowBytes(joined) + "instead of " + ShowBytes(expected));
    return 0;
}
