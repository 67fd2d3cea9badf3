// upgradelogctl.exe: times as the tool reads and shows them.
#pragma once

#include <windows.h>

#include <string>

#include "text/switch_text.h"

namespace upgradelogctl {

using upgradelog::FileTimeTicks;
using upgradelog::kTicksPerSecond;

inline constexpr FileTimeTicks kTicksPerHour = 3600 * kTicksPerSecond;
inline constexpr FileTimeTicks kTicksPerDay = 24 * kTicksPerHour;

FileTimeTicks Now();
FileTimeTicks Ticks(const FILETIME& time);

// The form until= takes: YYYY-MM-DDTHH:MM:SSZ, in UTC, to the whole second
// (a fraction of a second is cut). Years past 9999 are written as
// 9999-12-31T23:59:59Z.
std::wstring UntilText(FileTimeTicks time);

// ISO 8601 in UTC, for JSON: 2026-12-14T10:32:05Z.
std::wstring IsoUtc(const FILETIME& time);

// Local time, for people: "2026-12-16 10:32" (minutes) or
// "2026-12-16 10:32:05" (seconds).
std::wstring LocalMinutes(FileTimeTicks time);
std::wstring LocalSeconds(const FILETIME& time);
std::wstring LocalSeconds(FileTimeTicks time);

// A stretch of time in its two largest units, a part of a minute counted as
// a whole one (so a time two days ahead, a moment later, is still "2
// days"): "1 day 23 hours", "5 hours 3 minutes", "12 minutes"; "less than a
// minute" for none.
std::wstring Duration(FileTimeTicks ticks);

// A stretch as the user gave it, "<N>h" or "<N>d": "36 hours", "1 day".
// Anything else is returned as it stands.
std::wstring DurationAsGiven(const std::wstring& text);

// "<N>h" or "<N>d" (any case), N a whole number of at most five digits, as
// ticks; false for anything else, and for a stretch shorter than `least`
// ticks ("0h" against an hour). `daysOnly` refuses hours.
bool ParseDuration(const std::wstring& text, FileTimeTicks least, bool daysOnly, FileTimeTicks& ticks);

// "<N>s", "<N>m", "<N>h" or "<N>d" (any case), N a whole number from 1 of
// at most five digits, as ticks; false for anything else ("0s", "5", "1w",
// "1.5m", "123456s").
bool ParseStretch(const std::wstring& text, FileTimeTicks& ticks);

}  // namespace upgradelogctl
