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

// Room for the size-limit notice with the largest limit.
inline constexpr std::size_t kSizeNoticeCapacity = 80;

// "upgradelog: size limit of <megabytes> MB reached; later lines are
// dropped", zero-terminated.
void FormatSizeNotice(char (&notice)[kSizeNoticeCapacity], std::uint32_t megabytes);

}  // namespace upgradelog
