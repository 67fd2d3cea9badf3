// upgradelog.dll and upgradelogctl.exe (upgradelog_text): what the keys of
// [log] say, read from their text, and the decision they make.
//
// The settings that [log] in logswitch.ini holds, each key's reader (the
// keys themselves are the table of log_keys.h), and whether a process logs.
// Pure functions: no Windows headers, no heap, so they also build on other
// hosts for fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace upgradelog {

// 100-nanosecond intervals since 1601-01-01 00:00 UTC, as a FILETIME counts.
using FileTimeTicks = std::uint64_t;
inline constexpr FileTimeTicks kTicksPerSecond = 10000000;

enum class UntilKey { Absent, Valid, Malformed };

// format=: how a line is written, as the place of its word in the keys'
// table ("plain|cmtrace"): as its text (and the time prefix of
// timestamps=1), or as one record of the CMTrace log format
// (cmtrace_record.h). 0 when the key says neither: plain lines.
inline constexpr std::uint8_t kFormatPlain = 1;
inline constexpr std::uint8_t kFormatCmtrace = 2;

// What [log] says: one field for each key of log_keys.h (until's two).
struct LogSettings {
    std::uint32_t upgrade = 0;          // upgrade=: nonzero turns logging on
    bool timestamps = false;            // timestamps=: a leading nonzero whole number
    std::uint32_t maxSizeMB = 0;        // maxsize=: 1 to 4095 megabytes; 0 is no limit
    bool flush = false;                 // flush=: a leading nonzero whole number
    std::uint8_t format = 0;            // format=: 0 none, kFormatPlain, kFormatCmtrace
    UntilKey until = UntilKey::Absent;  // until=YYYY-MM-DDTHH:MM:SSZ
    FileTimeTicks untilTime = 0;        // when `until` is Valid
};

// A leading whole number, taken as the system's profile reader takes the
// switch: blanks, a sign, decimal digits, anything after them ignored.
// False when there is no digit.
//   "1" -> 1   " 7 days" -> 7   "-1" -> 4294967295   "abc", "", "+" -> false
bool ParseLeadingNumber(const wchar_t* text, std::uint32_t& value);

// The whole numbers from `least` to `most`.
struct NumberRange {
    std::uint32_t least = 0, most = 0;
};

// What maxsize= takes, in megabytes.
inline constexpr NumberRange kMaxSizeMegabytes = {1, 4095};

// A size limit: a whole number of megabytes in kMaxSizeMegabytes and nothing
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

// Whether two readings of [log] say the same: every field of the keys'
// table compared, by its kind (log_keys.h).
bool SameLogSettings(const LogSettings& a, const LogSettings& b);

// A Choice key's word: `text` is one of `words` ('|' between them, in lower
// case), compared without regard to ASCII case, and nothing else. `index`
// is its place from 1, or 0 when it is none of them (false).
//   "cmtrace" of "plain|cmtrace" -> 2   "PLAIN" -> 1   "", "plai", "plain " -> 0
bool ParseChoice(const wchar_t* text, const wchar_t* words, std::uint8_t& index);

// The readers of the keys' values (the `read` column of log_keys.h): `text`
// is the value as the key's source gives it, zero-terminated, or null when
// it is longer than a value may be; each sets its own field of `settings`
// and is true when the text is a value, false when it reads as nothing.
//   upgrade     as RtlUnicodeStringToInteger with base 0 reads a text (see
//               ReadSwitchNumber in switch_parser.h); 0 when no digit
//   until       ParseUntil: Valid, or Malformed (logging stays off)
//   timestamps  ParseLeadingNumber, nonzero: lines carry a time
//   maxsize     ParseMaxSize, or 0: no limit
//   flush       ParseLeadingNumber, nonzero: each line goes to the disk
//               before the call returns
//   format      ParseChoice of its words, "plain" or "cmtrace" in any
//               ASCII case; 0 for anything else (plain lines)
bool ReadUpgrade(const wchar_t* text, LogSettings& settings);
bool ReadUntil(const wchar_t* text, LogSettings& settings);
bool ReadTimestamps(const wchar_t* text, LogSettings& settings);
bool ReadMaxSize(const wchar_t* text, LogSettings& settings);
bool ReadFlush(const wchar_t* text, LogSettings& settings);
bool ReadFormat(const wchar_t* text, LogSettings& settings);

// A value as a section's entry gives it: at most kLogValueCapacity - 1
// units, or it is no value.
inline constexpr std::size_t kLogValueCapacity = 32;

// The one rule for a value's quotes: of a value of `length` units (blanks
// around it already dropped) that begins with `first` and ends with `last`,
// one pair of '"' or '\'' around it is dropped. [begin, end) is what is left.
//   "\"5\"" -> 5   "'6'" -> 6   "\"5" -> "5   "\"" -> "   "'x\"" -> 'x"
struct ValueRange {
    std::size_t begin, end;
};
inline ValueRange WithoutQuotes(std::size_t length, wchar_t first, wchar_t last) {
    const bool quoted = length >= 2 && (first == L'"' || first == L'\'') && last == first;
    return quoted ? ValueRange{1, length - 1} : ValueRange{0, length};
}

enum class LogDecision {
    On,
    SwitchOff,       // upgrade= is 0 or missing
    Expired,         // until= is now or past
    UntilMalformed,  // until= is there but not a time: the engineer asked for an end
};

// Whether a process that loads the library at `now` logs.
LogDecision DecideLogging(const LogSettings& settings, FileTimeTicks now);

}  // namespace upgradelog
