// upgradelog.dll and upgradelogctl.exe (upgradelog_text): logswitch.ini's bytes read as the system's profile reader reads them.
#include "text/switch_parser.h"

namespace upgradelog {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;  // what the reader's UTF-8 decoding makes of a broken sequence

// What the reader drops around lines, names and values.
bool IsBlank(wchar_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x1A || c == L' '; }

wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// A value as the reader copies it into a buffer of `capacity` units: one
// pair of quotes around it dropped, at most capacity - 1 units (and, of a
// quoted value that only just does not fit, the last unit copied dropped
// in place of the quote, as the reader does).
std::size_t CopyValue(const SwitchKeyValue& key, wchar_t* out, std::size_t capacity) {
    const std::size_t n = key.length;
    const bool quoted = WithoutQuotes(n, key.text[0], key.last).begin == 1;
    const std::size_t start = quoted ? 1 : 0, rest = n - start;
    std::size_t copied = rest < capacity - 1 ? rest : capacity - 1;
    for (std::size_t i = 0; i < copied; ++i) out[i] = key.text[start + i];
    if (quoted && capacity >= rest && copied > 0) --copied;
    out[copied] = L'\0';
    return copied;
}

// Whether `b` is in one of the ranges (kLeadByteRangesBytes, GetCPInfo's form).
bool IsLeadByte(const std::uint8_t* ranges, std::uint8_t b) {
    if (ranges == nullptr) return false;
    for (std::size_t i = 0; i + 1 < kLeadByteRangesBytes && ranges[i] != 0; i += 2)
        if (b >= ranges[i] && b <= ranges[i + 1]) return true;
    return false;
}

}  // namespace

void SwitchFileParser::Feed(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (encoding_ != Encoding::Unknown) {
            Byte(bytes[i]);
            continue;
        }
        head_[headSize_++] = bytes[i];
        if (headSize_ == sizeof(head_)) Decide();
    }
}

// The mark, from the first three bytes (or fewer, in a shorter file).
void SwitchFileParser::Decide() {
    std::size_t skip = 0;
    if (headSize_ >= 3 && head_[0] == 0xEF && head_[1] == 0xBB && head_[2] == 0xBF) {
        encoding_ = Encoding::Utf8;
        skip = 3;
    } else if (headSize_ >= 2 && head_[0] == 0xFF && head_[1] == 0xFE) {
        encoding_ = Encoding::Utf16;
        skip = 2;
    } else if (headSize_ >= 2 && head_[0] == 0xFE && head_[1] == 0xFF) {
        encoding_ = Encoding::NotText;
    } else {
        encoding_ = Encoding::SingleByte;
    }
    for (std::size_t i = skip; i < headSize_; ++i) Byte(head_[i]);
}

void SwitchFileParser::Byte(std::uint8_t byte) {
    switch (encoding_) {
    case Encoding::SingleByte:
        // A byte of the code page above 0x7F is never one of the characters
        // that matter here (blanks, brackets, '=', ';', digits, letters);
        // nor is a lead byte with the byte after it, whatever that is.
        if (byte == 0) {
            encoding_ = Encoding::NotText;
        } else if (afterLead_) {
            afterLead_ = false;
            Unit(kReplacement);
        } else if (IsLeadByte(lead_, byte)) {
            afterLead_ = true;
        } else {
            Unit(byte);
        }
        return;
    case Encoding::Utf16:
        if (!haveLowByte_) {
            lowByte_ = byte;
            haveLowByte_ = true;
            return;
        }
        haveLowByte_ = false;
        if (lowByte_ == 0 && byte == 0) encoding_ = Encoding::NotText;
        else Unit(static_cast<wchar_t>(lowByte_ | (byte << 8)));
        return;
    case Encoding::Utf8:
        break;
    default:
        return;
    }
    // UTF-8: only the number of units a sequence makes matters (a value's
    // length); a broken one makes one U+FFFD, and the byte that broke it
    // starts afresh.
    if (pending_ > 0) {
        if (byte >= pendingLow_ && byte <= pendingHigh_) {
            pendingLow_ = 0x80;
            pendingHigh_ = 0xBF;
            if (--pending_ == 0) {
                if (fourBytes_) Unit(0xD800);
                Unit(fourBytes_ ? 0xDC00 : 0x80);
            }
            return;
        }
        pending_ = 0;
        Unit(kReplacement);
    }
    pendingLow_ = 0x80;
    pendingHigh_ = 0xBF;
    fourBytes_ = byte >= 0xF0;
    if (byte == 0) {
        encoding_ = Encoding::NotText;
    } else if (byte < 0x80) {
        Unit(byte);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        pending_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        pending_ = 2;
        if (byte == 0xE0) pendingLow_ = 0xA0;
        if (byte == 0xED) pendingHigh_ = 0x9F;  // no surrogates
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        pending_ = 3;
        if (byte == 0xF0) pendingLow_ = 0x90;
        if (byte == 0xF4) pendingHigh_ = 0x8F;  // up to U+10FFFF
    } else {
        Unit(kReplacement);
    }
}

void SwitchFileParser::Unit(wchar_t c) {
    if (c == L'\r' || c == L'\n') {
        EndLine();
        return;
    }
    switch (line_) {
    case Line::Start:
        if (IsBlank(c)) return;
        if (c == L'[') {
            line_ = Line::Header;
            header_ = 0;
            headerClosed_ = false;
            return;
        }
        if (c == L';') {
            line_ = Line::Skip;
            return;
        }
        line_ = Line::Name;
        nameLength_ = nameEnd_ = 0;
        [[fallthrough]];
    case Line::Name:
        if (c == L'=') {
            line_ = Line::Value;
            value_ = SwitchKeyValue();
            valueEnd_ = 0;
            return;
        }
        if (nameLength_ < sizeof(name_) / sizeof(name_[0])) name_[nameLength_] = c;
        ++nameLength_;
        if (!IsBlank(c)) nameEnd_ = nameLength_;
        return;
    case Line::Value:
        if (value_.length == 0 && IsBlank(c)) return;
        if (value_.length < kSwitchValueCapacity) value_.text[value_.length] = c;
        ++value_.length;
        if (!IsBlank(c)) {
            valueEnd_ = value_.length;
            value_.last = c;
        }
        return;
    case Line::Header:
        // "[", blanks, "log", blanks, "]", then no other ']' on the line.
        if (c == L']') {
            headerClosed_ = true;
            header_ = header_ == 4 ? 5 : 6;
            return;
        }
        if (header_ == 0 && IsBlank(c)) return;
        if (header_ == 4 && IsBlank(c)) return;
        if (header_ < 3 && AsciiLower(c) == L"log"[header_]) {
            ++header_;
            if (header_ == 3) header_ = 4;
            return;
        }
        if (header_ != 5) header_ = 6;
        return;
    case Line::Skip:
        return;
    }
}

SwitchKeyValue* SwitchFileParser::KeyOfName() {
    LogKey key;
    if (nameEnd_ > kLongestLogKeyName || !FindLogKey(name_, nameEnd_, key)) return nullptr;
    return &keys_[key];
}

void SwitchFileParser::EndLine() {
    const Line line = line_;
    line_ = Line::Start;
    if (line == Line::Header && headerClosed_) {
        // Any section after the first [log] ends it for good.
        if (inLog_) {
            inLog_ = false;
            logDone_ = true;
        } else if (!logDone_ && header_ == 5) {
            inLog_ = true;
        }
        return;
    }
    if (!inLog_ || (line != Line::Name && line != Line::Value)) return;
    SwitchKeyValue* key = KeyOfName();
    if (key == nullptr) return;
    if (line == Line::Name) {
        if (!key->present) key->firstWithoutValue = true;
        return;
    }
    if (key->present) return;
    const bool firstWithoutValue = key->firstWithoutValue;
    *key = value_;
    key->length = valueEnd_;
    key->present = true;
    key->firstWithoutValue = firstWithoutValue;
}

bool SwitchFileParser::Finish(SwitchFileKeys& keys) {
    if (encoding_ == Encoding::Unknown) Decide();
    if (encoding_ == Encoding::Utf8 && pending_ > 0) {
        pending_ = 0;
        Unit(kReplacement);
    }
    if (encoding_ == Encoding::Utf16 && haveLowByte_) encoding_ = Encoding::NotText;
    if (encoding_ == Encoding::SingleByte && afterLead_) {
        afterLead_ = false;
        Unit(kReplacement);  // a lead byte at the very end is a character of its own
    }
    if (encoding_ == Encoding::NotText) {
        keys = SwitchFileKeys();
        return false;
    }
    EndLine();
    keys = keys_;
    return true;
}

std::size_t KeyText(const SwitchKeyValue& key, wchar_t* text, std::size_t capacity) {
    if (!key.present || key.firstWithoutValue || capacity > kSwitchValueCapacity) {
        text[0] = L'\0';
        return 0;
    }
    return CopyValue(key, text, capacity);
}

std::uint32_t ReadSwitchNumber(const SwitchKeyValue& key) {
    wchar_t copy[30];
    KeyText(key, copy, 30);
    LogSettings settings;
    ReadUpgrade(copy, settings);
    return settings.upgrade;
}

bool EntryText(const SwitchKeyValue& key, wchar_t (&text)[kLogValueCapacity]) {
    if (!key.present) return false;
    const ValueRange value = WithoutQuotes(key.length, key.text[0], key.last);
    if (value.end - value.begin >= kLogValueCapacity) return false;
    for (std::size_t i = value.begin; i < value.end; ++i) text[i - value.begin] = key.text[i];
    text[value.end - value.begin] = L'\0';
    return true;
}

void SettingsFromKeys(const SwitchFileKeys& keys, LogSettings& settings) {
    settings = LogSettings();
    for (std::size_t k = 0; k < kLogKeyCount; ++k) {
        const SwitchKeyValue& key = keys.values[k];
        if (kLogKeys[k].read == nullptr) continue;  // a key the library does not read
        if (kLogKeys[k].source == LogKeySource::Number) {
            wchar_t copy[30];
            KeyText(key, copy, 30);
            kLogKeys[k].read(copy, settings);
        } else if (key.present) {
            wchar_t value[kLogValueCapacity];
            kLogKeys[k].read(EntryText(key, value) ? value : nullptr, settings);
        }
    }
}

bool ParseSwitchFile(const std::uint8_t* bytes, std::size_t size, SwitchFileKeys& keys, const std::uint8_t* leadRanges) {
    SwitchFileParser parser(leadRanges);
    parser.Feed(bytes, size);
    return parser.Finish(keys);
}

}  // namespace upgradelog
