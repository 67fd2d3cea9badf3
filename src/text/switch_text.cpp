// upgradelog.dll and upgradelogctl.exe (upgradelog_text): the keys' values read from their text, and the decision.
#include "text/switch_text.h"

#include "text/log_keys.h"

namespace upgradelog {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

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

// The digit `c` stands for in bases up to 36, or 36 when none.
unsigned DigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return static_cast<unsigned>(c - L'0');
    if (c >= L'A' && c <= L'Z') return static_cast<unsigned>(c - L'A' + 10);
    if (c >= L'a' && c <= L'z') return static_cast<unsigned>(c - L'a' + 10);
    return 36;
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
    if (digits == 0 || *text != L'\0' || number < kMaxSizeMegabytes.least || number > kMaxSizeMegabytes.most) return false;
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

bool ReadUpgrade(const wchar_t* text, LogSettings& settings) {
    std::size_t i = 0;
    while (text[i] != L'\0' && text[i] <= L' ') ++i;
    const bool negative = text[i] == L'-';
    if (text[i] == L'-' || text[i] == L'+') ++i;
    unsigned base = 10;
    if (text[i] == L'0' && text[i + 1] != L'\0') {
        const wchar_t prefix = text[i + 1];
        base = prefix == L'x' ? 16 : prefix == L'o' ? 8 : prefix == L'b' ? 2 : 10;
        if (base != 10) i += 2;
    }
    const std::size_t first = i;
    std::uint32_t number = 0;
    for (; text[i] != L'\0' && DigitValue(text[i]) < base; ++i) number = number * base + DigitValue(text[i]);
    settings.upgrade = negative ? 0u - number : number;
    return i > first;
}

bool ReadUntil(const wchar_t* text, LogSettings& settings) {
    FileTimeTicks time = 0;
    const bool valid = text != nullptr && ParseUntil(text, time);
    settings.until = valid ? UntilKey::Valid : UntilKey::Malformed;
    settings.untilTime = valid ? time : 0;
    return valid;
}

namespace {

// A flag: a leading whole number, nonzero for on.
bool ReadFlag(const wchar_t* text, bool& flag) {
    std::uint32_t number = 0;
    const bool read = text != nullptr && ParseLeadingNumber(text, number);
    flag = read && number != 0;
    return read;
}

}  // namespace

bool ReadTimestamps(const wchar_t* text, LogSettings& settings) { return ReadFlag(text, settings.timestamps); }

bool ReadFlush(const wchar_t* text, LogSettings& settings) { return ReadFlag(text, settings.flush); }

bool ReadFormat(const wchar_t* text, LogSettings& settings) {
    return ParseChoice(text, kLogKeyWords[static_cast<std::size_t>(LogKey::Format)], settings.format);
}

bool ReadMaxSize(const wchar_t* text, LogSettings& settings) {
    std::uint32_t megabytes = 0;
    const bool read = text != nullptr && ParseMaxSize(text, megabytes);
    settings.maxSizeMB = read ? megabytes : 0;
    return read;
}

LogDecision DecideLogging(const LogSettings& settings, FileTimeTicks now) {
    if (settings.upgrade == 0) return LogDecision::SwitchOff;
    if (settings.until == UntilKey::Malformed) return LogDecision::UntilMalformed;
    if (settings.until == UntilKey::Valid && now >= settings.untilTime) return LogDecision::Expired;
    return LogDecision::On;
}

}  // namespace upgradelog
