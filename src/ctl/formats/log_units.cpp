// upgradelogctl.exe: UnitFinder, the record's fields and the text of a
// log's bytes.
#include "ctl/formats/log_units.h"

#include <cstring>

namespace upgradelogctl {
namespace {

constexpr char kHead[] = "<![LOG[";
constexpr std::size_t kHeadLength = 7;
constexpr char kMessageEnd[] = "]LOG]!>";
constexpr std::size_t kMessageEndLength = 7;

// The length of the UTF-8 character that starts with `lead`, 0 for a byte
// that starts none.
std::size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::size_t UnitFinder::Take(const char* bytes, std::size_t n) {
    std::size_t i = 0;
    while (i < n && !done_) {
        const char c = bytes[i++];
        const std::uint64_t at = shape_.length++;
        if (maybeRecord_ && at < kHeadLength) {
            if (c != kHead[at]) maybeRecord_ = false;
            else if (at + 1 == kHeadLength) shape_.record = true;
        }
        if (shape_.record && !inTail_) {
            // A record's message: its line ends are its own, until "]LOG]!>".
            // Matched as the DLL's writer matches it: the one fallback is
            // the ']' that ends "]LOG]" ("]LOG]LOG]!>").
            if (c == kMessageEnd[endMatched_]) ++endMatched_;
            else if (endMatched_ == 5 && c == kMessageEnd[1]) endMatched_ = 2;
            else endMatched_ = c == kMessageEnd[0] ? 1 : 0;
            if (at >= kHeadLength + kMessageEndLength - 1 && endMatched_ == kMessageEndLength) {
                inTail_ = true;
                shape_.textLength = at + 1 - kHeadLength - kMessageEndLength;
                shape_.tail = kMessageEnd;
            }
            continue;
        }
        if (c == '\n') {
            done_ = true;
            if (shape_.record) {
                if (afterCr_ && !shape_.tail.empty()) shape_.tail.pop_back();
                if (!tailWhole_) shape_.tail.clear();
            } else {
                // A unit that ended before its seventh byte is a plain line.
                maybeRecord_ = false;
                shape_.textLength = at - (afterCr_ ? 1 : 0);
            }
            break;
        }
        afterCr_ = c == '\r';
        if (inTail_) {
            if (shape_.tail.size() < kRecordTailMost + 1)
                shape_.tail += c;
            else
                tailWhole_ = false;
        }
    }
    return i;
}

bool ReadRecordTail(const std::string& tail, RecordFields& fields) {
    fields = RecordFields();
    if (tail.compare(0, kMessageEndLength + 1, "]LOG]!><") != 0) return false;
    std::size_t at = kMessageEndLength + 1;
    for (;;) {
        while (at < tail.size() && tail[at] == ' ') ++at;
        const std::size_t equals = tail.find('=', at);
        if (equals == std::string::npos || equals + 1 >= tail.size() || tail[equals + 1] != '"') return true;
        const std::size_t close = tail.find('"', equals + 2);
        if (close == std::string::npos) return false;
        const std::string name = tail.substr(at, equals - at);
        const std::string value = tail.substr(equals + 2, close - equals - 2);
        if (name == "time") fields.time = value;
        else if (name == "date") fields.date = value;
        else if (name == "component") fields.component = value;
        else if (name == "type") fields.type = value;
        else if (name == "thread") fields.thread = value;
        at = close + 1;
    }
}

std::string TypeWord(const std::string& type) {
    if (type == "1") return "information";
    if (type == "2") return "warning";
    if (type == "3") return "error";
    return type;
}

std::string IsoDate(const std::string& date) {
    if (date.size() != 10 || date[2] != '-' || date[5] != '-') return date;
    for (const std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (date[i] < '0' || date[i] > '9') return date;
    return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
}

std::uint32_t ProcessIdOfLog(const std::wstring& given) {
    std::wstring name = given;
    for (wchar_t& c : name)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    constexpr wchar_t kStart[] = L"upgrade_";
    constexpr std::size_t kStartLength = 8;
    if (name.size() <= kStartLength + 4 || name.compare(0, kStartLength, kStart) != 0 ||
        name.compare(name.size() - 4, 4, L".log") != 0)
        return 0;
    std::uint64_t pid = 0;
    for (std::size_t i = kStartLength; i + 4 < name.size(); ++i) {
        if (name[i] < L'0' || name[i] > L'9') return 0;
        pid = pid * 10 + static_cast<std::uint64_t>(name[i] - L'0');
        if (pid > 0xFFFFFFFFu) return 0;
    }
    return static_cast<std::uint32_t>(pid);
}

bool FromUtf8(const std::string& bytes, std::wstring& text) {
    std::wstring made;
    made.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = Utf8Length(lead);
        if (length == 0 || i + length > bytes.size()) return false;
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        // Overlong three- and four-byte forms, surrogates, past U+10FFFF.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if (code >= 0x10000) {
            made += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            made += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            made += static_cast<wchar_t>(code);
        }
        i += length;
    }
    text = made;
    return true;
}

std::wstring TextPieces::Next(const char* bytes, std::size_t n, bool last) {
    std::string piece = carry_;
    piece.append(bytes, n);
    carry_.clear();
    if (!last) {
        // The start of a character cut at the piece's end waits for its rest.
        for (std::size_t back = 1; back <= 3 && back <= piece.size(); ++back) {
            const auto c = static_cast<unsigned char>(piece[piece.size() - back]);
            if ((c & 0xC0) == 0x80) continue;
            const std::size_t length = Utf8Length(c);
            if (length > back) {
                carry_ = piece.substr(piece.size() - back);
                piece.resize(piece.size() - back);
            }
            break;
        }
    }
    std::wstring text;
    if (FromUtf8(piece, text)) return text;
    return ansi_(piece.data(), piece.size());
}

}  // namespace upgradelogctl
