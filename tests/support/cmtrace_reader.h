// A CMTrace record read back the way CMTrace itself reads one: the message
// between "<![LOG[" and the first "]LOG]!>", then the rest through the
// program's own scanf pattern, as an open-source reader of the format
// reports it from the program.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

struct ReadRecord {
    bool read = false;  // a head, an end, and the pattern's fields up to thread
    std::string message;
    unsigned hour = 0, minute = 0, second = 0, milliseconds = 0;
    int offset = -1;
    unsigned month = 0, day = 0, year = 0;
    std::string component;
    unsigned type = 0, thread = 0;
    std::string rest;  // what follows the record's closing '>'
};

// The pattern of the reader, after the message.
inline constexpr char kCmtracePattern[] =
    "<time=\"%02u:%02u:%02u.%03u%d\" date=\"%02u-%02u-%04u\" component=\"%100[^\"]\" context=\"\" type=\"%u\" "
    "thread=\"%u\" file=\"%100[^\"]\"";

// Reads the record that starts `bytes`. A record's file="" is empty, which
// "%100[^\"]" does not match: the pattern then yields its first 11 fields,
// as it does in the reader.
inline ReadRecord ReadCmtraceRecord(const std::string& bytes) {
    ReadRecord record;
    const std::string head = "<![LOG[", end = "]LOG]!>";
    if (bytes.compare(0, head.size(), head) != 0) return record;
    const size_t messageEnd = bytes.find(end, head.size());
    if (messageEnd == std::string::npos) return record;
    record.message = bytes.substr(head.size(), messageEnd - head.size());
    const std::string after = bytes.substr(messageEnd + end.size());
    char component[101] = {}, file[101] = {};
    const int fields = std::sscanf(after.c_str(), kCmtracePattern, &record.hour, &record.minute, &record.second,
                                   &record.milliseconds, &record.offset, &record.month, &record.day, &record.year,
                                   component, &record.type, &record.thread, file);
    record.component = component;
    const size_t close = after.find("file=\"\">");
    record.rest = close == std::string::npos ? std::string() : after.substr(close + 8);
    record.read = fields == 11 && close != std::string::npos;
    return record;
}

// The records of a log: each from "<![LOG[" to its CR LF after "file=\"\">".
inline std::vector<std::string> CmtraceRecords(const std::string& log) {
    std::vector<std::string> records;
    const std::string close = "file=\"\">\r\n";
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find(close, at);
        if (end == std::string::npos) {
            records.push_back(log.substr(at));
            break;
        }
        records.push_back(log.substr(at, end + close.size() - at));
        at = end + close.size();
    }
    return records;
}

}  // namespace testing_support
