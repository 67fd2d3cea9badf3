// upgradelog.dll and upgradelogctl.exe: the keys besides upgrade read from their text, and the decision.
#include "text/switch_text.h"

namespace upgradelog {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// [begin, end) of a text with blanks around it dropped.
struct Span {
    const wchar_t* begin;
    const wchar_t* end;

    std::size_t size() const { return static_cast<std::size_t>(end - begin); }
    Span Trimmed() const {
        Span s = *this;
        while (s.begin < s.end && IsBlank(*s.begin)) ++s.begin;
        while (s.end > s.begin && IsBlank(s.end[-1])) --s.end;
        return s;
    }
    bool EqualsNoCase(const wchar_t* name) const {
        const wchar_t* p = begin;
        for (; p < end && *name != L'\0'; ++p, ++name)
            if (AsciiLower(*p) != *name) return false;
        return p == end && *name == L'\0';
    }
};

// Reads `count` digits at `text` into `value`; false unless all are digits.
bool Digits(const wchar_t* text, int count, unsigned& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (!IsDigit(text[i])) return false;
        value = value * 10 + static_cast<unsigned>(text[i] - L'0');
    }
    return true;
}

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(unsigned year, unsigned month) {
    static const unsigned char kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1601-01-01 to the given date (proleptic Gregorian), for the
// years 1601 to 9999.
std::uint32_t DaysSince1601(unsigned year, unsigned month, unsigned day) {
    const std::uint32_t y = year - 1601;
    std::uint32_t days = y * 365 + y / 4 - y / 100 + y / 400;
    for (unsigned m = 1; m < month; ++m) days += DaysInMonth(year, m);
    return days + day - 1;
}

// Zero-terminated copy of a span for the parsers, which take texts.
template <std::size_t N>
bool Text(Span value, wchar_t (&buffer)[N]) {
    if (value.size() + 1 > N) return false;
    for (std::size_t i = 0; i < value.size(); ++i) buffer[i] = value.begin[i];
    buffer[value.size()] = L'\0';
    return true;
}

}  // namespace

bool ParseLeadingNumber(const wchar_t* text, std::uint32_t& value) {
    while (IsBlank(*text)) ++text;
    const bool negative = *text == L'-';
    if (*text == L'-' || *text == L'+') ++text;
    if (!IsDigit(*text)) return false;
    std::uint32_t number = 0;
    for (; IsDigit(*text); ++text) number = number * 10 + static_cast<std::uint32_t>(*text - L'0');
    value = negative ? 0u - number : number;
    return true;
}

bool ParseMaxSize(const wchar_t* text, std::uint32_t& megabytes) {
    while (IsBlank(*text)) ++text;
    std::uint32_t number = 0;
    int digits = 0;
    for (; IsDigit(*text); ++text, ++digits) {
        if (digits == 4) return false;
        number = number * 10 + static_cast<std::uint32_t>(*text - L'0');
    }
    while (IsBlank(*text)) ++text;
    if (digits == 0 || *text != L'\0' || number < 1 || number > 4095) return false;
    megabytes = number;
    return true;
}

bool ParseUntil(const wchar_t* text, FileTimeTicks& time) {
    while (IsBlank(*text)) ++text;
    // YYYY-MM-DDTHH:MM:SSZ: each field's digits, then the character after it.
    static const struct {
        unsigned char digits;
        char after;
    } kFields[] = {{4, '-'}, {2, '-'}, {2, 'T'}, {2, ':'}, {2, ':'}, {2, 'Z'}};
    unsigned field[6];
    for (int i = 0; i < 6; ++i) {
        if (!Digits(text, kFields[i].digits, field[i]) || text[kFields[i].digits] != static_cast<wchar_t>(kFields[i].after))
            return false;
        text += kFields[i].digits + 1;
    }
    for (; *text != L'\0'; ++text)
        if (!IsBlank(*text)) return false;
    const unsigned year = field[0], month = field[1], day = field[2], hour = field[3], minute = field[4],
                   second = field[5];
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return false;
    const std::uint64_t seconds =
        static_cast<std::uint64_t>(DaysSince1601(year, month, day)) * 86400 + hour * 3600 + minute * 60 + second;
    time = seconds * kTicksPerSecond;
    return true;
}

void ParseLogEntry(const wchar_t* name, std::size_t nameLength, const wchar_t* value, LogKeysSeen& seen,
                   LogSettings& settings) {
    const Span key = Span{name, name + nameLength}.Trimmed();
    if (!seen.timestamps && key.EqualsNoCase(kTimestampsKey)) {
        seen.timestamps = true;
        std::uint32_t number = 0;
        settings.timestamps = value != nullptr && ParseLeadingNumber(value, number) && number != 0;
    } else if (!seen.maxSize && key.EqualsNoCase(kMaxSizeKey)) {
        seen.maxSize = true;
        std::uint32_t megabytes = 0;
        settings.maxSizeMB = value != nullptr && ParseMaxSize(value, megabytes) ? megabytes : 0;
    } else if (!seen.until && key.EqualsNoCase(kUntilKey)) {
        seen.until = true;
        FileTimeTicks time = 0;
        const bool valid = value != nullptr && ParseUntil(value, time);
        settings.until = valid ? UntilKey::Valid : UntilKey::Malformed;
        settings.untilTime = valid ? time : 0;
    }
}

void ParseLogSection(const wchar_t* entries, std::size_t length, LogSettings& settings) {
    LogKeysSeen seen;
    const wchar_t* end = entries + length;
    for (const wchar_t* entry = entries; entry < end && *entry != L'\0';) {
        const wchar_t* entryEnd = entry;
        while (entryEnd < end && *entryEnd != L'\0') ++entryEnd;
        const wchar_t* equals = entry;
        while (equals < entryEnd && *equals != L'=') ++equals;
        if (equals < entryEnd) {
            Span value = Span{equals + 1, entryEnd}.Trimmed();
            if (value.size() >= 2 && (*value.begin == L'"' || *value.begin == L'\'') && value.end[-1] == *value.begin) {
                ++value.begin;
                --value.end;
            }
            wchar_t text[kLogValueCapacity];
            ParseLogEntry(entry, static_cast<std::size_t>(equals - entry), Text(value, text) ? text : nullptr, seen,
                          settings);
        }
        entry = entryEnd + 1;
    }
}

LogDecision DecideLogging(const LogSettings& settings, FileTimeTicks now) {
    if (settings.upgrade == 0) return LogDecision::SwitchOff;
    if (settings.until == UntilKey::Malformed) return LogDecision::UntilMalformed;
    if (settings.until == UntilKey::Valid && now >= settings.untilTime) return LogDecision::Expired;
    return LogDecision::On;
}

}  // namespace upgradelog
