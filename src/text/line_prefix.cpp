// upgradelog.dll: the time prefix of a line and the size notice, written into a caller's buffer.
#include "text/line_prefix.h"

namespace upgradelog {
namespace {

// Writes into a fixed buffer, never past its end.
template <std::size_t N>
class Writer {
public:
    explicit Writer(char (&buffer)[N]) : buffer_(buffer) {}

    void Put(char c) {
        if (length_ + 1 < N) buffer_[length_++] = c;
    }
    void Put(const char* text) {
        while (*text != '\0') Put(*text++);
    }
    // `value` in decimal, at least `width` digits. Called often: kept out of
    // line, for the DLL's size.
    __attribute__((noinline)) void Number(std::uint32_t value, int width = 1) {
        char digits[10];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (int i = count; i < width; ++i) Put('0');
        while (count > 0) Put(digits[--count]);
    }
    std::size_t Finish() {
        buffer_[length_] = '\0';
        return length_;
    }

private:
    char (&buffer_)[N];
    std::size_t length_ = 0;
};

}  // namespace

std::size_t FormatLinePrefix(char (&prefix)[kLinePrefixCapacity], const LineTime& time, int offsetMinutes,
                             std::uint32_t processId, std::uint32_t threadId) {
    Writer<kLinePrefixCapacity> out(prefix);
    out.Number(time.year, 4);
    out.Put('-');
    out.Number(time.month, 2);
    out.Put('-');
    out.Number(time.day, 2);
    out.Put(' ');
    out.Number(time.hour, 2);
    out.Put(':');
    out.Number(time.minute, 2);
    out.Put(':');
    out.Number(time.second, 2);
    out.Put('.');
    out.Number(time.milliseconds, 3);
    out.Put(' ');
    out.Put(offsetMinutes < 0 ? '-' : '+');
    const std::uint32_t offset = static_cast<std::uint32_t>(offsetMinutes < 0 ? -offsetMinutes : offsetMinutes);
    out.Number(offset / 60, 2);
    out.Put(':');
    out.Number(offset % 60, 2);
    out.Put(" [");
    out.Number(processId);
    out.Put(':');
    out.Number(threadId);
    out.Put("] ");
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
    Writer<kSizeNoticeCapacity> out(notice);
    out.Put("upgradelog: size limit of ");
    out.Number(megabytes);
    out.Put(" MB reached; later lines are dropped");
    out.Finish();
}

}  // namespace upgradelog
