// upgradelog.dll: the texts a line may carry besides its own.
//
// The texts a line may carry when [log] asks for them: the time prefix of
// timestamps=1 and the notice of maxsize=. Pure functions: no Windows
// headers, so they also build on other hosts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace upgradelog {

// A local time as the system gives it (the fields of a SYSTEMTIME).
struct LineTime {
    unsigned year, month, day, hour, minute, second, milliseconds;
};

// Room for the longest prefix, "9999-12-31 23:59:59.999 -14:00
// [4294967295:4294967295] " (55 characters), and its terminator.
inline constexpr std::size_t kLinePrefixCapacity = 64;

// "<local date and time to the millisecond> <offset from UTC>
// [<process id>:<thread id>] ", zero-terminated; returns its length. The
// offset is in minutes east of UTC:
//   2026-12-14 10:32:05.123, +60, 4711, 4712 -> "2026-12-14 10:32:05.123 +01:00 [4711:4712] "
//   offsets 0, -300, 330, -570 -> "+00:00", "-05:00", "+05:30", "-09:30"
std::size_t FormatLinePrefix(char (&prefix)[kLinePrefixCapacity], const LineTime& time, int offsetMinutes,
                             std::uint32_t processId, std::uint32_t threadId);

// The offset from UTC, in minutes east, of a local time and the UTC time of
// the same moment. Offsets are whole minutes and under a day, so the clock
// fields tell it: the minutes of the day apart, a day more or less when the
// dates differ (only the fields down to the minute are looked at).
//   local 11:32, UTC 10:32 -> +60          local 05:32, UTC 10:32 -> -300
//   local 2026-12-15 05:25, UTC 2026-12-14 23:55 -> +330
//   local 2026-12-13 19:01, UTC 2026-12-14 00:01 -> -300
//   local 2027-01-01 00:30, UTC 2026-12-31 23:30 -> +60
int UtcOffsetMinutes(const LineTime& local, const LineTime& utc);

// Room for the size-limit notice with the largest limit.
inline constexpr std::size_t kSizeNoticeCapacity = 80;

// "upgradelog: size limit of <megabytes> MB reached; later lines are
// dropped", zero-terminated.
void FormatSizeNotice(char (&notice)[kSizeNoticeCapacity], std::uint32_t megabytes);

}  // namespace upgradelog
