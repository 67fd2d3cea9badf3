// upgradelog.dll and upgradelogctl.exe: the keys of [log] besides upgrade.
//
// The keys of [log] in logswitch.ini besides the switch itself, read from
// their text as this library reads them, and the decision they make. Pure
// functions: no Windows headers, no heap, so they also build on other hosts
// for fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace upgradelog {

// The keys of [log] besides upgrade (see log_switch.h), all lower case.
inline constexpr wchar_t kTimestampsKey[] = L"timestamps";
inline constexpr wchar_t kMaxSizeKey[] = L"maxsize";
inline constexpr wchar_t kUntilKey[] = L"until";

// 100-nanosecond intervals since 1601-01-01 00:00 UTC, as a FILETIME counts.
using FileTimeTicks = std::uint64_t;
inline constexpr FileTimeTicks kTicksPerSecond = 10000000;

enum class UntilKey { Absent, Valid, Malformed };

// What [log] says. Every field but `upgrade` comes from one read of the
// whole section (ParseLogSection).
struct LogSettings {
    std::uint32_t upgrade = 0;          // upgrade=: nonzero turns logging on
    bool timestamps = false;            // timestamps=: a leading nonzero whole number
    std::uint32_t maxSizeMB = 0;        // maxsize=: 1 to 4095 megabytes; 0 is no limit
    UntilKey until = UntilKey::Absent;  // until=YYYY-MM-DDTHH:MM:SSZ
    FileTimeTicks untilTime = 0;        // when `until` is Valid
};

// A leading whole number, taken as the system's profile reader takes the
// switch: blanks, a sign, decimal digits, anything after them ignored.
// False when there is no digit.
//   "1" -> 1   " 7 days" -> 7   "-1" -> 4294967295   "abc", "", "+" -> false
bool ParseLeadingNumber(const wchar_t* text, std::uint32_t& value);

// A size limit: a whole number of megabytes from 1 to 4095 and nothing
// else but blanks around it. A typo must never lose lines, so anything else
// is no limit (false).
//   "50", " 50 " -> 50   "4095" -> 4095   "0", "4096", "50MB", "-5", "5.0", "" -> false
bool ParseMaxSize(const wchar_t* text, std::uint32_t& megabytes);

// A time in UTC written exactly YYYY-MM-DDTHH:MM:SSZ (blanks around it
// allowed), a real date from 1601 on and a time up to 23:59:59.
//   "2026-12-16T10:32:05Z" -> ok    "2028-02-29T00:00:00Z" -> ok
//   "2026-02-29T00:00:00Z", "2026-12-16 10:32:05Z", "2026-12-16T10:32:05",
//   "2026-12-16T24:00:00Z", "2026-1-16T10:32:05Z" -> false
bool ParseUntil(const wchar_t* text, FileTimeTicks& time);

// The entries of [log] as the system's section reader gives them, each
// "name=value" and zero-terminated, the list ended by an empty one, within
// `length` characters. Fills every field but `upgrade`: names compare without
// ASCII case, the first entry of a name counts, blanks around names and
// values and one pair of quotes around a value are dropped, entries without
// '=' and unknown names are ignored.
void ParseLogSection(const wchar_t* entries, std::size_t length, LogSettings& settings);

// One entry of the section: `name` of `nameLength` units, and its value
// as ParseLogSection has it (blanks and one pair of quotes around it
// dropped), zero-terminated, or null when it is longer than any key's value
// may be (kLogValueCapacity - 1 units). A key counts once, as `seen` records.
inline constexpr std::size_t kLogValueCapacity = 32;
struct LogKeysSeen {
    bool timestamps = false, maxSize = false, until = false;
};
void ParseLogEntry(const wchar_t* name, std::size_t nameLength, const wchar_t* value, LogKeysSeen& seen,
                   LogSettings& settings);

enum class LogDecision {
    On,
    SwitchOff,       // upgrade= is 0 or missing
    Expired,         // until= is now or past
    UntilMalformed,  // until= is there but not a time: the engineer asked for an end
};

// Whether a process that loads the library at `now` logs.
LogDecision DecideLogging(const LogSettings& settings, FileTimeTicks now);

}  // namespace upgradelog
