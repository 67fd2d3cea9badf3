// upgradelog.dll: the time prefix of a line and the size notice, written into a caller's buffer.
#include "text/line_prefix.h"

#include "text/text_writer.h"

namespace upgradelog {

std::size_t FormatLinePrefix(char (&prefix)[kLinePrefixCapacity], const LineTime& time, int offsetMinutes,
                             std::uint32_t processId, std::uint32_t threadId) {
    TextWriter out(prefix);
    const std::uint32_t offset = static_cast<std::uint32_t>(offsetMinutes < 0 ? -offsetMinutes : offsetMinutes);
    const std::uint32_t numbers[] = {time.year,   time.month,  time.day,  time.hour,     time.minute,
                                     time.second, time.milliseconds, offset / 60, offset % 60, processId,
                                     threadId};
    out.Fill("\4-\2-\2 \2:\2:\2.\3 ", numbers);
    out.Put(offsetMinutes < 0 ? '-' : '+');
    out.Fill("\2:\2 [\1:\1] ", numbers + 7);
    return out.Finish();
}

int UtcOffsetMinutes(const LineTime& local, const LineTime& utc) {
    int offset = static_cast<int>(local.hour * 60 + local.minute) - static_cast<int>(utc.hour * 60 + utc.minute);
    if (local.day != utc.day) {
        const bool localLater = local.year != utc.year     ? local.year > utc.year
                                : local.month != utc.month ? local.month > utc.month
                                                           : local.day > utc.day;
        offset += localLater ? 1440 : -1440;
    }
    return offset;
}

void FormatSizeNotice(char (&notice)[kSizeNoticeCapacity], std::uint32_t megabytes) {
    TextWriter out(notice);
    out.Fill("upgradelog: size limit of \1 MB reached; later lines are dropped", &megabytes);
    out.Finish();
}

}  // namespace upgradelog
