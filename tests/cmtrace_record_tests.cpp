// The CMTrace record of a line, as pure functions: a text's type, the
// component, the tail of each time, and the whole record of each kind of
// text, byte for byte and read back with the reader's own pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/cmtrace_reader.h"
#include "text/cmtrace_record.h"

using namespace upgradelog;

namespace {

std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes.substr(0, 240)) {
        char hex[8];
        std::snprintf(hex, sizeof(hex), "\\x%02X", c);
        out += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return bytes.size() > 240 ? out + "..." : out;
}

// A text handed over `pieceBytes` at a time, as LogMessageW's converted
// pieces are.
struct Pieces {
    const std::string& text;
    size_t pieceBytes;
    size_t at = 0;
    bool Next(const char*& bytes, size_t& length) {
        if (at == text.size()) return false;
        bytes = text.data() + at;
        length = std::min(pieceBytes, text.size() - at);
        at += length;
        return true;
    }
};

struct Collected {
    std::string bytes;
    bool Put(char c) {
        bytes += c;
        return true;
    }
};

const LineTime kTime = {2026, 12, 19, 14, 30, 45, 123};
const std::string kTail =
    "]LOG]!><time=\"14:30:45.123+000\" date=\"12-19-2026\" component=\"setup.exe\" context=\"\" type=\"1\" "
    "thread=\"4480\" file=\"\">";

}  // namespace

TEST(CmtraceRecord, TheTextsMarkOfAnErrorOrAWarning) {
    struct Row {
        const char* text;
        RecordType type;
    };
    const Row rows[] = {
        {"error: disk full", RecordType::Error},     {"ERROR disk full", RecordType::Error},
        {"Error:", RecordType::Error},               {"eRrOr: x", RecordType::Error},
        {"warning: retrying", RecordType::Warning},  {"WARNING: x", RecordType::Warning},
        {"Warning x", RecordType::Warning},          {"warning ", RecordType::Warning},
        {"errors: 0", RecordType::Information},      {"warnings", RecordType::Information},
        {"error", RecordType::Information},          {"error\t1", RecordType::Information},
        {" error: x", RecordType::Information},      {"err", RecordType::Information},
        {"", RecordType::Information},               {"error-1", RecordType::Information},
        {"warn: x", RecordType::Information},        {"Copying files", RecordType::Information},
        {"\xC9rror: x", RecordType::Information},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TypeOfText(row.text), row.type) << "narrow \"" << Printable(row.text) << "\"";
        std::wstring wide;
        for (const char* p = row.text; *p != '\0'; ++p) wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
        EXPECT_EQ(TypeOfText(wide.c_str()), row.type) << "wide \"" << Printable(row.text) << "\"";
    }
    // A unit past ASCII that folds to 'E' or 'e' in no ASCII way.
    EXPECT_EQ(TypeOfText(L"\uFF45rror: x"), RecordType::Information);
    EXPECT_EQ(TypeOfText(L"\u0145rror: x"), RecordType::Information);
}

TEST(CmtraceRecord, TheComponentIsTheExecutablesNameInAtMost100Bytes) {
    struct Row {
        const char* name;
        const wchar_t* path;
        std::string component;
    };
    const std::wstring a100(100, L'a'), a101(101, L'a'), a99cjk = std::wstring(99, L'a') + L"\u6587",
                       a97cjk = std::wstring(97, L'a') + L"\u6587";
    const std::wstring a98pair = std::wstring(98, L'a') + L"\U0001F680";
    const std::wstring a96pair = std::wstring(96, L'a') + L"\U0001F680";
    const Row rows[] = {
        {"a path", L"C:\\App\\setup.exe", "setup.exe"},
        {"no folder", L"setup.exe", "setup.exe"},
        {"forward slashes", L"C:/App/setup.exe", "setup.exe"},
        {"UNC and long-path prefix", L"\\\\?\\UNC\\server\\share\\up date.exe", "up date.exe"},
        {"non-ASCII", L"C:\\App\\Zo\u00EB \u6587\U0001F680.exe", "Zo\xC3\xAB \xE6\x96\x87\xF0\x9F\x9A\x80.exe"},
        {"a lone surrogate", L"C:\\App\\a\xD800" L"b.exe", "a\xEF\xBF\xBD" "b.exe"},
        {"100 bytes", a100.c_str(), std::string(100, 'a')},
        {"101 bytes: cut to 100", a101.c_str(), std::string(100, 'a')},
        {"a 3-byte character that would pass 100", a99cjk.c_str(), std::string(99, 'a')},
        {"a 3-byte character that ends at 100", a97cjk.c_str(), std::string(97, 'a') + "\xE6\x96\x87"},
        {"a pair that would pass 100 is never split", a98pair.c_str(), std::string(98, 'a')},
        {"a pair that ends at 100", a96pair.c_str(), std::string(96, 'a') + "\xF0\x9F\x9A\x80"},
        {"no path", nullptr, "upgradelog"},
        {"empty", L"", "upgradelog"},
        {"a folder only", L"C:\\App\\", "upgradelog"},
    };
    for (const Row& row : rows) {
        char component[kComponentMaxBytes + 1];
        std::memset(component, 'X', sizeof(component));
        ComponentFromPath(row.path, component);
        EXPECT_EQ(Printable(component), Printable(row.component)) << row.name;
    }
}

TEST(CmtraceRecord, TheTailOfEachTimeInUtc) {
    struct Row {
        const char* name;
        LineTime utc;
        RecordType type;
        std::uint32_t thread;
        const char* component;
        std::string tail;
    };
    const std::string c100(100, 'c');
    const Row rows[] = {
        {"an afternoon", kTime, RecordType::Information, 4480, "setup.exe", kTail},
        {"the last moment of a year, an error", {2026, 12, 31, 23, 59, 59, 999}, RecordType::Error, 1, "a",
         "]LOG]!><time=\"23:59:59.999+000\" date=\"12-31-2026\" component=\"a\" context=\"\" type=\"3\" thread=\"1\" "
         "file=\"\">"},
        {"midnight of a new year, a warning", {2027, 1, 1, 0, 0, 0, 0}, RecordType::Warning, 0, "a",
         "]LOG]!><time=\"00:00:00.000+000\" date=\"01-01-2027\" component=\"a\" context=\"\" type=\"2\" thread=\"0\" "
         "file=\"\">"},
        {"a leap day, the widest thread id and component", {2028, 2, 29, 9, 5, 7, 8}, RecordType::Information,
         4294967295u, c100.c_str(),
         "]LOG]!><time=\"09:05:07.008+000\" date=\"02-29-2028\" component=\"" + c100 +
             "\" context=\"\" type=\"1\" thread=\"4294967295\" file=\"\">"},
    };
    for (const Row& row : rows) {
        char tail[kRecordTailCapacity];
        const size_t length = FormatRecordTail(tail, row.utc, row.component, row.type, row.thread);
        EXPECT_EQ(std::string(tail, length), row.tail) << row.name;
        EXPECT_EQ(std::string(tail), row.tail) << row.name << ": zero-terminated";
    }
}

// Every kind of text, whole and a byte at a time (a marker or a CR LF split
// between pieces): the exact record, and the reader finds the message and
// every field.
TEST(CmtraceRecord, EachTextIsOneRecordTheReaderReads) {
    struct Row {
        const char* name;
        std::string text;
        std::string message;  // as the record holds it
    };
    const std::string big(100 * 1024, 'x');
    const Row rows[] = {
        {"plain ASCII", "Copying files", "Copying files"},
        {"empty", "", ""},
        {"bytes above 0x7F as they are", "Zo\xEB \xC3\xAB \xFF", "Zo\xEB \xC3\xAB \xFF"},
        {"CR LF inside stays CR LF", "a\r\nb", "a\r\nb"},
        {"an LF alone becomes CR LF", "a\nb\n", "a\r\nb\r\n"},
        {"a CR alone stays", "a\rb\r", "a\rb\r"},
        {"CR CR LF", "a\r\r\nb", "a\r\r\nb"},
        {"the end marker inside", "a]LOG]!>b", "a]LOG]! >b"},
        {"the end marker first and last", "]LOG]!>x]LOG]!>", "]LOG]! >x]LOG]! >"},
        {"the end marker twice in a row", "]LOG]!>]LOG]!>", "]LOG]! >]LOG]! >"},
        {"a marker after a false start", "]LOG]LOG]!>", "]LOG]LOG]! >"},
        {"a marker after a bracket", "]]LOG]!>", "]]LOG]! >"},
        {"a marker nearly complete stays", "]LOG]! ]LOG]!", "]LOG]! ]LOG]!"},
        {"a marker in another case is none", "]log]!>", "]log]!>"},
        {"the record's own words", "<![LOG[x\" type=\"3\" %d %s", "<![LOG[x\" type=\"3\" %d %s"},
        // A record's head where a line of the file starts: broken up.
        {"a head after an LF", "a\n<![LOG[b", "a\r\n<![LOG [b"},
        {"a head after CR LF", "a\r\n<![LOG[b]LOG]!>", "a\r\n<![LOG [b]LOG]! >"},
        {"a head after a CR alone", "a\r<![LOG[", "a\r<![LOG ["},
        {"two heads on two lines", "\n<![LOG[\n<![LOG[", "\r\n<![LOG [\r\n<![LOG ["},
        {"a head not at a line start stays", "a\n <![LOG[ x<![LOG[", "a\r\n <![LOG[ x<![LOG["},
        {"a head nearly complete stays", "a\n<![LOG<![LOG[", "a\r\n<![LOG<![LOG["},
        {"a head in another case is none", "a\n<![log[", "a\r\n<![log["},
        {"100 KB", big, big},
    };
    for (const Row& row : rows)
        for (const size_t piece : {static_cast<size_t>(1), row.text.size() + 1}) {
            const std::string name = std::string(row.name) + (piece == 1 ? ", a byte at a time" : ", whole");
            Pieces text{row.text, piece};
            Collected out;
            ASSERT_TRUE(PutRecord(text, kTail.c_str(), kTail.size(), out)) << name;
            const std::string expected = "<![LOG[" + row.message + kTail + "\r\n";
            EXPECT_EQ(out.bytes.size(), expected.size()) << name;
            EXPECT_TRUE(out.bytes == expected) << Printable(out.bytes) << " (" << name << ")";
            const testing_support::ReadRecord read = testing_support::ReadCmtraceRecord(out.bytes);
            ASSERT_TRUE(read.read) << Printable(out.bytes) << " (" << name << ")";
            EXPECT_TRUE(read.message == row.message) << Printable(read.message) << " (" << name << ")";
            EXPECT_EQ(read.hour, 14u) << name;
            EXPECT_EQ(read.minute, 30u) << name;
            EXPECT_EQ(read.second, 45u) << name;
            EXPECT_EQ(read.milliseconds, 123u) << name;
            EXPECT_EQ(read.offset, 0) << name;
            EXPECT_EQ(read.month, 12u) << name;
            EXPECT_EQ(read.day, 19u) << name;
            EXPECT_EQ(read.year, 2026u) << name;
            EXPECT_EQ(read.component, "setup.exe") << name;
            EXPECT_EQ(read.type, 1u) << name;
            EXPECT_EQ(read.thread, 4480u) << name;
            EXPECT_EQ(read.rest, "\r\n") << name;
        }
}

// An output that stops: the record stops there, and says so.
TEST(CmtraceRecord, AnOutputThatStopsStopsTheRecord) {
    struct Limited {
        size_t room;
        std::string bytes;
        bool Put(char c) {
            if (bytes.size() == room) return false;
            bytes += c;
            return true;
        }
    };
    const std::string text = "a\nb";
    const size_t whole = std::string("<![LOG[a\r\nb").size() + kTail.size() + 2;
    for (size_t room = 0; room <= whole; ++room) {
        Pieces pieces{text, text.size()};
        Limited out{room, {}};
        EXPECT_EQ(PutRecord(pieces, kTail.c_str(), kTail.size(), out), room == whole) << "room " << room;
        EXPECT_EQ(out.bytes.size(), room) << "room " << room;
    }
}
