// upgradelogctl.exe: clock, time texts and durations.
#include "ctl/times.h"

#include <cwchar>

namespace upgradelogctl {
namespace {

FILETIME FileTime(FileTimeTicks ticks) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

std::wstring Plural(FileTimeTicks count, const wchar_t* unit) {
    return std::to_wstring(count) + L" " + unit + (count == 1 ? L"" : L"s");
}

// "<N><unit>", N one to five digits: N, and the unit in lower case; false
// for anything else ("5", "h", "1.5m", "123456s").
bool CountAndUnit(const std::wstring& text, FileTimeTicks& count, wchar_t& unit) {
    if (text.size() < 2 || text.size() > 6) return false;
    count = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        count = count * 10 + static_cast<FileTimeTicks>(text[i] - L'0');
    }
    unit = static_cast<wchar_t>(towlower(text.back()));
    return true;
}

}  // namespace

FileTimeTicks Now() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return Ticks(now);
}

FileTimeTicks Ticks(const FILETIME& time) {
    return (static_cast<FileTimeTicks>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::wstring UntilText(FileTimeTicks time) {
    SYSTEMTIME t;
    const FILETIME fileTime = FileTime(time);
    if (!FileTimeToSystemTime(&fileTime, &t) || t.wYear > 9999) return L"9999-12-31T23:59:59Z";
    wchar_t text[32];
    std::swprintf(text, 32, L"%04u-%02u-%02uT%02u:%02u:%02uZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return text;
}

std::wstring IsoUtc(const FILETIME& time) { return UntilText(Ticks(time)); }

std::wstring LocalMinutes(FileTimeTicks time) {
    const std::wstring seconds = LocalSeconds(FileTime(time));
    return seconds.substr(0, seconds.size() - 3);
}

std::wstring LocalSeconds(FileTimeTicks time) { return LocalSeconds(FileTime(time)); }

std::wstring LocalSeconds(const FILETIME& time) {
    SYSTEMTIME utc, local;
    FileTimeToSystemTime(&time, &utc);
    // The zone's rule for that date, not today's: a time in another season
    // shows its own offset.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
    wchar_t text[32];
    std::swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay, local.wHour,
                  local.wMinute, local.wSecond);
    return text;
}

std::wstring Duration(FileTimeTicks ticks) {
    const FileTimeTicks minute = 60 * kTicksPerSecond;
    const FileTimeTicks minutes = ticks > 0 ? (ticks + minute - 1) / minute : 0;
    const FileTimeTicks days = minutes / 1440, hours = minutes / 60 % 24, rest = minutes % 60;
    if (days > 0) return Plural(days, L"day") + (hours > 0 ? L" " + Plural(hours, L"hour") : L"");
    if (hours > 0) return Plural(hours, L"hour") + (rest > 0 ? L" " + Plural(rest, L"minute") : L"");
    if (rest > 0) return Plural(rest, L"minute");
    return L"less than a minute";
}

std::wstring DurationAsGiven(const std::wstring& text) {
    if (text.size() < 2) return text;
    FileTimeTicks count = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return text;
        count = count * 10 + static_cast<FileTimeTicks>(text[i] - L'0');
    }
    const wchar_t unit = static_cast<wchar_t>(towlower(text.back()));
    return unit == L'd' ? Plural(count, L"day") : unit == L'h' ? Plural(count, L"hour") : text;
}

bool ParseDuration(const std::wstring& text, FileTimeTicks least, bool daysOnly, FileTimeTicks& ticks) {
    FileTimeTicks count = 0;
    wchar_t unit = 0;
    if (!CountAndUnit(text, count, unit)) return false;
    if (unit == L'd')
        ticks = count * kTicksPerDay;
    else if (unit == L'h' && !daysOnly)
        ticks = count * kTicksPerHour;
    else
        return false;
    return ticks >= least;
}

bool ParseStretch(const std::wstring& text, FileTimeTicks& ticks) {
    FileTimeTicks count = 0;
    wchar_t unit = 0;
    if (!CountAndUnit(text, count, unit)) return false;
    const FileTimeTicks each = unit == L's'   ? kTicksPerSecond
                               : unit == L'm' ? 60 * kTicksPerSecond
                               : unit == L'h' ? kTicksPerHour
                               : unit == L'd' ? kTicksPerDay
                                              : 0;
    if (each == 0 || count == 0) return false;
    ticks = count * each;
    return true;
}

}  // namespace upgradelogctl
