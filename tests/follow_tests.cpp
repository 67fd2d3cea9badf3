// upgradelogctl follow: the units it cuts a log into (tables of the pure
// parts), and the real tool following the real DLL's logs under Wine while
// several stand-in update programs write them: what it shows, what it
// leaves alone, and that no writer waits for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ctl/escaping.h"
#include "ctl/formats/log_units.h"
#include "ctl/times.h"
#include "ctl/views/follow_view.h"
#include "support/fake_imports.h"
#include "support/library.h"
#include "support/test_env.h"

using namespace testing_support;
using upgradelogctl::UnitFinder;
using upgradelogctl::UnitShape;

namespace {

// The units of `bytes`, fed to UnitFinder `piece` bytes at a time; what is
// left unfinished at the end is not a unit.
std::vector<UnitShape> Units(const std::string& bytes, size_t piece, std::vector<std::string>& texts) {
    std::vector<UnitShape> units;
    UnitFinder finder;
    size_t start = 0;
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = std::min(piece, bytes.size() - at);
        const size_t took = finder.Take(bytes.data() + at, n);
        at += took;
        if (!finder.done()) continue;
        const UnitShape& shape = finder.shape();
        units.push_back(shape);
        texts.push_back(bytes.substr(start + (shape.record ? 7 : 0), static_cast<size_t>(shape.textLength)));
        start += static_cast<size_t>(shape.length);
        finder.Reset();
    }
    return units;
}

}  // namespace

// Where each unit ends, whatever pieces the bytes arrive in: a plain line
// at its LF, a record at the first LF after "]LOG]!>", nothing before its
// line end.
TEST(LogUnits, EndWhereTheirLineEndsInPiecesOfAnySize) {
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::string> texts;  // each unit's text, in order
        std::vector<bool> records;
    };
    const std::string tail = "]LOG]!><time=\"14:30:45.123+000\" date=\"12-19-2026\" component=\"a.exe\" context=\"\" "
                             "type=\"3\" thread=\"7\" file=\"\">";
    const Row rows[] = {
        {"two lines", "a\r\nbc\r\n", {"a", "bc"}, {false, false}},
        {"a line still being written", "a\r\nhalf", {"a"}, {false}},
        {"a line whose CR has come, not its LF", "a\r\nb\r", {"a"}, {false}},
        {"an LF alone ends a line", "a\nb\n", {"a", "b"}, {false, false}},
        {"an empty line", "\r\n", {""}, {false}},
        {"a record", "<![LOG[disk full" + tail + "\r\n", {"disk full"}, {true}},
        {"a record's message of two lines", "<![LOG[two\r\nlines" + tail + "\r\nnext\r\n", {"two\r\nlines", "next"},
         {true, false}},
        {"a record not yet ended", "<![LOG[two\r\nlines\r\n", {}, {}},
        {"a record's tail not yet ended", "<![LOG[x" + tail, {}, {}},
        {"a record's message with ]LOG] twice", "<![LOG[a]LOG]LOG]! >b" + tail + "\r\n", {"a]LOG]LOG]! >b"}, {true}},
        {"]LOG]!> found across ]LOG]LOG]!>", "<![LOG[a]LOG]LOG]!><t>\r\n", {"a]LOG"}, {true}},
        {"a head cut short is a plain line", "<![LOG\r\n", {"<![LOG"}, {false}},
        {"a head later in the line", "x<![LOG[y\r\n", {"x<![LOG[y"}, {false}},
        {"the shortest record", "<![LOG[]LOG]!>\r\n", {""}, {true}},
    };
    for (const Row& row : rows)
        for (size_t piece = 1; piece <= row.bytes.size() + 1; ++piece) {
            std::vector<std::string> texts;
            const std::vector<UnitShape> units = Units(row.bytes, piece, texts);
            ASSERT_EQ(texts, row.texts) << row.name << ", pieces of " << piece;
            for (size_t i = 0; i < units.size(); ++i)
                EXPECT_EQ(units[i].record, row.records[i]) << row.name << ", unit " << i;
            if (!units.empty() && units[0].record)
                EXPECT_EQ(units[0].tail.rfind("]LOG]!>", 0), 0u) << row.name << ": " << units[0].tail;
        }
}

// A record's tail read into its fields; a tail longer than is kept is no
// tail to read.
TEST(LogUnits, RecordTailsReadIntoFields) {
    struct Row {
        const char* name;
        std::string tail;
        bool read;
        upgradelogctl::RecordFields fields;
    };
    const Row rows[] = {
        {"the DLL's", "]LOG]!><time=\"14:30:45.123+000\" date=\"12-19-2026\" component=\"setup.exe\" context=\"\" "
                      "type=\"2\" thread=\"4480\" file=\"\">",
         true, {"14:30:45.123+000", "12-19-2026", "setup.exe", "2", "4480"}},
        {"fields in another order, some missing", "]LOG]!><type=\"1\" component=\"a b\">", true, {"", "", "a b", "1", ""}},
        {"a quote never closed", "]LOG]!><time=\"14:30", false, {}},
        {"no tail", "]LOG]!>", false, {}},
    };
    for (const Row& row : rows) {
        upgradelogctl::RecordFields fields;
        ASSERT_EQ(upgradelogctl::ReadRecordTail(row.tail, fields), row.read) << row.name;
        if (!row.read) continue;
        EXPECT_EQ(fields.time, row.fields.time) << row.name;
        EXPECT_EQ(fields.date, row.fields.date) << row.name;
        EXPECT_EQ(fields.component, row.fields.component) << row.name;
        EXPECT_EQ(fields.type, row.fields.type) << row.name;
        EXPECT_EQ(fields.thread, row.fields.thread) << row.name;
    }
    std::string longTail = "]LOG]!><component=\"" + std::string(600, 'c') + "\">\r\n";
    std::vector<std::string> texts;
    const std::vector<UnitShape> units = Units("<![LOG[m" + longTail, 64, texts);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_TRUE(units[0].record);
    EXPECT_EQ(units[0].tail, "") << "a tail of 600 bytes and more is not kept";
}

// The small texts: a log's process id, a record's type and date, --for's
// stretch, JSON in ASCII, and text bytes in pieces.
TEST(LogUnits, SmallTexts) {
    struct Pid {
        const wchar_t* name;
        std::uint32_t pid;
    };
    for (const Pid& row : {Pid{L"upgrade_4480.log", 4480}, Pid{L"UPGRADE_12.LOG", 12}, Pid{L"upgrade_4294967295.log", 4294967295u},
                           Pid{L"upgrade_4294967296.log", 0}, Pid{L"upgrade_.log", 0}, Pid{L"upgrade_1a.log", 0}})
        EXPECT_EQ(upgradelogctl::ProcessIdOfLog(row.name), row.pid) << Narrow(row.name);
    EXPECT_EQ(upgradelogctl::TypeWord("3"), "error");
    EXPECT_EQ(upgradelogctl::TypeWord("2"), "warning");
    EXPECT_EQ(upgradelogctl::TypeWord("1"), "information");
    EXPECT_EQ(upgradelogctl::TypeWord("9"), "9");
    EXPECT_EQ(upgradelogctl::IsoDate("12-19-2026"), "2026-12-19");
    EXPECT_EQ(upgradelogctl::IsoDate("2026-12-19"), "2026-12-19");
    EXPECT_EQ(upgradelogctl::IsoDate("1x-19-2026"), "1x-19-2026");

    struct Stretch {
        const wchar_t* text;
        bool read;
        upgradelogctl::FileTimeTicks ticks;
    };
    const upgradelogctl::FileTimeTicks second = upgradelogctl::kTicksPerSecond;
    for (const Stretch& row : {Stretch{L"30s", true, 30 * second}, Stretch{L"5M", true, 300 * second},
                               Stretch{L"2h", true, 7200 * second}, Stretch{L"1d", true, 86400 * second},
                               Stretch{L"99999s", true, 99999 * second}, Stretch{L"0s", false, 0},
                               Stretch{L"5", false, 0}, Stretch{L"1w", false, 0}, Stretch{L"1.5m", false, 0},
                               Stretch{L"123456s", false, 0}, Stretch{L"s", false, 0}}) {
        upgradelogctl::FileTimeTicks ticks = 0;
        EXPECT_EQ(upgradelogctl::ParseStretch(row.text, ticks), row.read) << Narrow(row.text);
        if (row.read) EXPECT_EQ(ticks, row.ticks) << Narrow(row.text);
    }

    struct Json {
        std::wstring text;
        std::string json;
    };
    for (const Json& row : {Json{L"a\"b\\", "\"a\\\"b\\\\\""}, Json{L"caf\u00E9", "\"caf\\u00E9\""},
                            Json{L"\U0001F600", "\"\\uD83D\\uDE00\""}, Json{L"\x1B[2J\r\n", "\"\\u001B[2J\\r\\n\""},
                            Json{L"\u202Ex", "\"\\u202Ex\""}, Json{std::wstring(1, static_cast<wchar_t>(0xD800)), "\"\\uD800\""}})
        EXPECT_EQ(upgradelogctl::JsonString(row.text), row.json) << row.json;

    // UTF-8 cut between pieces is kept for the next; bytes that are no
    // UTF-8 are read in the ANSI code page.
    const auto ansi = [](const char* bytes, size_t n) {
        std::wstring text = L"<ansi:";
        for (size_t i = 0; i < n; ++i) text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
        return text + L">";
    };
    upgradelogctl::TextPieces pieces(ansi);
    EXPECT_EQ(pieces.Next("caf\xC3", 4, false), L"caf");
    EXPECT_EQ(pieces.Next("\xA9!", 2, false), L"\u00E9!");
    EXPECT_EQ(pieces.Next("\xE6\x96", 2, false), L"");
    EXPECT_EQ(pieces.Next("\x87", 1, true), L"\u6587");
    EXPECT_EQ(pieces.Next("caf\xE9", 4, true), L"<ansi:caf\xE9>");
    EXPECT_EQ(pieces.Next("x\xC3", 2, true), L"<ansi:x\xC3>") << "a cut character at the very end is read as it stands";
}

namespace {

// The tool started in the background, its standard output and error each
// into a file of the test's folder.
class Following {
public:
    Following(const std::wstring& tool, const std::wstring& arguments, const std::wstring& folder)
        : out_(folder + L"\\follow.out"), err_(folder + L"\\follow.err") {
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        const auto open = [&inherit](const std::wstring& path) {
            return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                               0, nullptr);
        };
        HANDLE out = open(out_), err = open(err_);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out;
        startup.hStdError = err;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        std::wstring line = Quoted(tool) + L" follow " + arguments;
        PROCESS_INFORMATION process = {};
        started_ = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
        CloseHandle(out);
        CloseHandle(err);
        if (!started_) return;
        process_ = process.hProcess;
        CloseHandle(process.hThread);
        start_ = GetTickCount();
    }
    ~Following() {
        if (!process_) return;
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 5000);
        CloseHandle(process_);
    }

    // Waits until it says it follows (every line written from then on is
    // shown), at most 20 s.
    bool Ready() const {
        return started_ && WaitFor([this] { return Err().find("Following the logs in") != std::string::npos; });
    }
    // Waits, at most 20 s, until what it printed satisfies `done`.
    template <typename Done>
    bool WaitFor(Done done) const {
        for (int i = 0; i < 2000; ++i, Sleep(10))
            if (done()) return true;
        return false;
    }
    // Its exit code once it ended within `milliseconds`, else STILL_ACTIVE.
    DWORD Ended(DWORD milliseconds) {
        if (WaitForSingleObject(process_, milliseconds) != WAIT_OBJECT_0) return STILL_ACTIVE;
        if (ended_ == 0) ended_ = GetTickCount();
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process_, &code);
        return code;
    }
    DWORD RanMilliseconds() const { return ended_ - start_; }
    std::string Out() const { return ReadBytes(out_); }
    std::string Err() const { return ReadBytes(err_); }

private:
    std::wstring out_, err_;
    bool started_ = false;
    HANDLE process_ = nullptr;
    DWORD start_ = 0, ended_ = 0;
};

std::wstring Wide(const std::string& utf8) {
    std::wstring text(utf8.size(), L'\0');
    text.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0],
                                    static_cast<int>(text.size())));
    return text;
}

// The lines of `text` without their line ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A JSON object of one line, as follow writes it: its members' values, a
// string's escapes undone (into UTF-8), a number as its digits.
std::map<std::string, std::string> Members(const std::string& line) {
    std::map<std::string, std::string> members;
    size_t at = 1;
    const auto readString = [&line, &at]() {
        std::string value;
        for (++at; at < line.size() && line[at] != '"'; ++at) {
            if (line[at] != '\\') {
                value += line[at];
                continue;
            }
            const char e = line[++at];
            if (e == 'n') value += '\n';
            else if (e == 'r') value += '\r';
            else if (e == 't') value += '\t';
            else if (e == 'u') {
                std::wstring unit(1, static_cast<wchar_t>(std::stoul(line.substr(at + 1, 4), nullptr, 16)));
                at += 4;
                if (unit[0] >= 0xD800 && unit[0] < 0xDC00 && line.compare(at + 1, 2, "\\u") == 0) {
                    unit += static_cast<wchar_t>(std::stoul(line.substr(at + 3, 4), nullptr, 16));
                    at += 6;
                }
                value += Narrow(unit);
            } else value += e;
        }
        ++at;
        return value;
    };
    while (at < line.size() && line[at] == '"') {
        const std::string name = readString();
        ++at;  // ':'
        if (line[at] == '"') {
            members[name] = readString();
        } else {
            const size_t end = line.find_first_of(",}", at);
            members[name] = line.substr(at, end - at);
            at = end;
        }
        if (line[at] == ',') ++at;
    }
    return members;
}

// An installation with logging on (`settings`), the tool copied beside it
// into a folder of its own, and stand-in update programs to log there.
class FollowTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = FreshTestFolder();
        app_.reset(new Installation(folder_, kLoggingOn));
        // Where it ships: beside the DLL, in the installation AppPath names.
        tool_ = app_->install + L"\\upgradelogctl.exe";
        ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\upgradelogctl.exe").c_str(), tool_.c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(LibraryUnderTest().c_str(), (app_->install + L"\\upgradelog.dll").c_str(), FALSE));
    }
    void TearDown() override { DeleteAppPath(); }

    // log_host started with `arguments`, not waited for.
    PROCESS_INFORMATION StartHost(const std::wstring& arguments) {
        std::wstring line = Quoted(ProgramFolder() + L"\\log_host.exe") + L" " + Quoted(LibraryUnderTest()) + L" " +
                            arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        EXPECT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            << Narrow(line);
        CloseHandle(process.hThread);
        return process;
    }
    // log_host run to its end; its process id.
    DWORD RunHost(const std::wstring& arguments) {
        const PROCESS_INFORMATION process = StartHost(arguments);
        WaitForSingleObject(process.hProcess, 60000);
        CloseHandle(process.hProcess);
        return process.dwProcessId;
    }
    std::wstring Log(const std::wstring& name) const { return app_->data + L"\\" + name; }

    std::wstring folder_, tool_;
    std::unique_ptr<Installation> app_;
};

// The file's last write `days` days ago.
void SetAge(const std::wstring& path, int days) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t = {{now.dwLowDateTime, now.dwHighDateTime}};
    t.QuadPart -= static_cast<ULONGLONG>(days) * 24 * 3600 * 10000000ULL;
    const FILETIME then = {t.LowPart, t.HighPart};
    SetFileTime(file, nullptr, nullptr, &then);
    CloseHandle(file);
}

std::string Shown(const std::string& out, const std::string& what) {
    return "\n--- follow printed:\n" + out.substr(0, 4000) + "\n--- looking for: " + what;
}

}  // namespace

// Several processes logging at once while follow runs: every line shown
// exactly once, each process's lines in its order, none torn (a line of
// 150,000 bytes, which the DLL writes in pieces of 8 KiB and follow reads
// in pieces of 64 KiB, shown whole), each new
// log's first line included, and the lines a log held before follow
// started not shown.
TEST_F(FollowTest, SeveralProcessesAtOnceEveryLineOnceInOrder) {
    WriteBytes(Log(L"upgrade_11.log"), "before follow\r\n");
    Following follow(tool_, L"--json --for 120s", folder_);
    ASSERT_TRUE(follow.Ready()) << follow.Err();
    constexpr int kHosts = 4, kLines = 300, kLong = 150000;
    std::vector<PROCESS_INFORMATION> hosts;
    for (int k = 0; k < kHosts; ++k) {
        const std::wstring p = L"p" + std::to_wstring(k);
        hosts.push_back(StartHost(L"first" + p + L" --lines=" + std::to_wstring(kLines) + L" " + p + L" --bytes=" +
                                  std::to_wstring(kLong) + L" long" + p + L" last" + p));
    }
    std::map<std::string, std::vector<std::string>> expected;
    for (int k = 0; k < kHosts; ++k) {
        WaitForSingleObject(hosts[k].hProcess, 60000);
        CloseHandle(hosts[k].hProcess);
        const std::string p = "p" + std::to_string(k);
        std::vector<std::string>& lines = expected[std::to_string(hosts[k].dwProcessId)];
        lines.push_back("first" + p);
        for (int i = 1; i <= kLines; ++i) lines.push_back(p + " " + std::to_string(i));
        lines.push_back(("long" + p) + std::string(kLong - 5 - p.size() + 1, '.'));
        lines.back().resize(kLong);
        lines.push_back("last" + p);
    }
    ASSERT_TRUE(follow.WaitFor([&] {
        const std::string out = follow.Out();
        int lasts = 0;
        for (int k = 0; k < kHosts; ++k) lasts += out.find("\"text\":\"lastp" + std::to_string(k) + "\"") != std::string::npos;
        return lasts == kHosts;
    })) << Shown(follow.Out(), "each host's last line");
    Sleep(700);  // a line shown twice would come after
    std::map<std::string, std::vector<std::string>> shown;
    for (const std::string& line : Lines(follow.Out())) {
        std::map<std::string, std::string> members = Members(line);
        ASSERT_EQ(members.count("event"), 0u) << line;
        EXPECT_EQ(members["log"], "upgrade_" + members["pid"] + ".log") << line;
        shown[members["pid"]].push_back(members["text"]);
    }
    EXPECT_EQ(shown.count("11"), 0u) << "the lines of before follow started are not shown";
    for (const auto& [pid, lines] : expected) {
        ASSERT_EQ(shown[pid].size(), lines.size()) << "process " << pid;
        for (size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(shown[pid][i], lines[i]) << "process " << pid << ", line " << i;
    }
    EXPECT_EQ(shown.size(), expected.size());
}

// A line with an escape sequence and other controls is shown escaped,
// never sent as it is: as \xNN on the screen, as \uXXXX in JSON, which is
// ASCII alone. Text that is no UTF-8 (LogMessage's bytes as given) is read
// in the ANSI code page.
TEST_F(FollowTest, ControlCharactersShownEscaped) {
    struct Row {
        const wchar_t* arguments;
        std::vector<std::string> printed;
    };
    const Row rows[] = {
        {L"", {"[7] on \\x1B[2J\\x1B]0;pwned\\x07 x\\x08y \\u202Ecaf\xC3\xA9", "[7] ansi caf\xC3\xA9"}},
        {L"--json",
         {"{\"log\":\"upgrade_7.log\",\"pid\":7,\"text\":\"on \\u001B[2J\\u001B]0;pwned\\u0007 x\\u0008y \\u202Ecaf\\u00E9\"}",
          "{\"log\":\"upgrade_7.log\",\"pid\":7,\"text\":\"ansi caf\\u00E9\"}"}},
    };
    for (const Row& row : rows) {
        DeleteFileW(Log(L"upgrade_7.log").c_str());
        Following follow(tool_, std::wstring(row.arguments) + L" --for 60s", folder_);
        ASSERT_TRUE(follow.Ready()) << follow.Err();
        WriteBytes(Log(L"upgrade_7.log"), "on \x1B[2J\x1B]0;pwned\x07 x\by \xE2\x80\xAE" "caf\xC3\xA9\r\nansi caf\xE9\r\n");
        ASSERT_TRUE(follow.WaitFor([&] { return Lines(follow.Out()).size() >= 2; })) << Shown(follow.Out(), "two lines");
        EXPECT_EQ(Lines(follow.Out()), row.printed) << Narrow(row.arguments);
        const std::string out = follow.Out();
        for (const char c : out)
            ASSERT_TRUE(c != '\x1B' && c != '\x07' && c != '\b') << "a control character passed: " << out;
        if (*row.arguments)
            for (const char c : out) ASSERT_EQ(static_cast<unsigned char>(c) & 0x80, 0) << "JSON is ASCII: " << out;
    }
}

// A CMTrace log (format=cmtrace) shown as readable records: the time, the
// component, the thread and the type before the message, which keeps its
// line ends (escaped); and as JSON with the record's fields.
TEST_F(FollowTest, CmtraceRecordsShownReadable) {
    WriteBytes(app_->data + L"\\logswitch.ini", "[log]\r\nupgrade=1\r\nformat=cmtrace\r\n");
    for (const bool json : {false, true}) {
        Following follow(tool_, json ? L"--json --for 60s" : L"--for 60s", folder_);
        ASSERT_TRUE(follow.Ready()) << follow.Err();
        const DWORD pid = RunHost(L"\"error: disk full\" \"two\nlines\" \"warning retrying\"");
        ASSERT_TRUE(follow.WaitFor([&] { return Lines(follow.Out()).size() >= 3; })) << Shown(follow.Out(), "3 records");
        const std::vector<std::string> lines = Lines(follow.Out());
        ASSERT_EQ(lines.size(), 3u) << follow.Out();
        const std::string p = std::to_string(pid);
        if (!json) {
            const std::string head = "\\[" + p + "\\] \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} UTC log_host\\.exe \\(thread \\d+\\) ";
            EXPECT_TRUE(std::regex_match(lines[0], std::regex(head + "error: error: disk full"))) << lines[0];
            EXPECT_TRUE(std::regex_match(lines[1], std::regex(head + "information: two\\\\x0D\\\\x0Alines"))) << lines[1];
            EXPECT_TRUE(std::regex_match(lines[2], std::regex(head + "warning: warning retrying"))) << lines[2];
            continue;
        }
        std::map<std::string, std::string> record = Members(lines[0]);
        EXPECT_EQ(record["pid"], p);
        EXPECT_EQ(record["log"], "upgrade_" + p + ".log");
        EXPECT_EQ(record["text"], "error: disk full");
        EXPECT_EQ(record["type"], "error");
        EXPECT_EQ(record["component"], "log_host.exe");
        EXPECT_TRUE(std::regex_match(record["date"], std::regex("\\d{4}-\\d\\d-\\d\\d"))) << record["date"];
        EXPECT_TRUE(std::regex_match(record["time"], std::regex("\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\+000"))) << record["time"];
        EXPECT_TRUE(std::regex_match(record["thread"], std::regex("\\d+"))) << record["thread"];
        EXPECT_EQ(Members(lines[1])["text"], "two\r\nlines");
        EXPECT_EQ(Members(lines[2])["type"], "warning");
    }
}

// clean deletes a followed log without a complaint from either; a log made
// again is followed from its first line, one cut short from its new start,
// and each says so once.
TEST_F(FollowTest, LogsDeletedMadeAgainAndCutShort) {
    const std::wstring log = Log(L"upgrade_21.log");
    WriteBytes(log, "a1\r\n");
    Following follow(tool_, L"--for 10s", folder_);
    ASSERT_TRUE(follow.Ready()) << follow.Err();
    const auto shows = [&follow](size_t count) {
        return follow.WaitFor([&] { return Lines(follow.Out()).size() >= count; });
    };
    HANDLE appended = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    WriteFile(appended, "a2\r\n", 4, &written, nullptr);
    CloseHandle(appended);
    ASSERT_TRUE(shows(1)) << Shown(follow.Out(), "a2");

    std::string output;
    EXPECT_EQ(RunProcess(Quoted(tool_) + L" clean --older-than 0d", &output), 0u) << output;
    EXPECT_NE(output.find("Deleted upgrade_21.log"), std::string::npos) << output;
    EXPECT_FALSE(Exists(log)) << output;
    ASSERT_TRUE(shows(2)) << Shown(follow.Out(), "deleted");
    Sleep(1200);  // two polls: a deletion said again would come now

    WriteBytes(log, "a3 a longer line\r\n");
    ASSERT_TRUE(shows(4)) << Shown(follow.Out(), "made again");
    WriteBytes(log, "a4\r\n");
    ASSERT_TRUE(shows(6)) << Shown(follow.Out(), "cut short");
    Sleep(700);  // a change said twice would come after
    EXPECT_EQ(Lines(follow.Out()), (std::vector<std::string>{
                                       "[21] a2",
                                       "[21] -- upgrade_21.log was deleted",
                                       "[21] -- upgrade_21.log was made again: followed from its first line",
                                       "[21] a3 a longer line",
                                       "[21] -- upgrade_21.log was cut short: followed from its new start",
                                       "[21] a4",
                                   }));
    EXPECT_EQ(follow.Ended(20000), 0u) << follow.Err();
    EXPECT_EQ(follow.Err().find("upgradelogctl:"), std::string::npos) << follow.Err();
}

// What is not the library's own log is never read: a name like a log's
// that is not one, a log with a second name (a hard link someone made to
// another file), a FIFO at a log's name (whose reads could wait forever);
// the refusal is said once.
TEST_F(FollowTest, FollowsNoLinkAndNoForeignName) {
    const std::wstring secret = folder_ + L"\\secret.txt";
    WriteBytes(secret, "secret\r\n");
    Following follow(tool_, L"--for 60s", folder_);
    ASSERT_TRUE(follow.Ready()) << follow.Err();
    WriteBytes(Log(L"upgrade_12a.log"), "foreign\r\n");
    ASSERT_TRUE(CreateHardLinkW(Log(L"upgrade_31.log").c_str(), secret.c_str(), nullptr));
    MakeUnixFifo(Log(L"upgrade_32.log"));
    WriteBytes(Log(L"upgrade_33.log"), "own\r\n");
    ASSERT_TRUE(follow.WaitFor([&] { return Lines(follow.Out()).size() >= 3; })) << Shown(follow.Out(), "3 lines");
    WriteBytes(secret, "secret\r\nmore secret\r\n");
    HANDLE appended = CreateFileW(Log(L"upgrade_33.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    WriteFile(appended, "own 2\r\n", 7, &written, nullptr);
    CloseHandle(appended);
    ASSERT_TRUE(follow.WaitFor([&] { return follow.Out().find("own 2") != std::string::npos; }));
    Sleep(700);
    std::vector<std::string> lines = Lines(follow.Out());
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 4u) << follow.Out();
    EXPECT_EQ(lines[0].rfind("[31] -- upgrade_31.log is not followed: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("[32] -- upgrade_32.log is not followed: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "[33] own");
    EXPECT_EQ(lines[3], "[33] own 2");
    EXPECT_EQ(follow.Out().find("secret"), std::string::npos);
    EXPECT_EQ(follow.Out().find("foreign"), std::string::npos);
    RemoveLink(Log(L"upgrade_32.log"));
}

// A log that ends in the middle of a line when follow starts: joined at
// its end, the rest of that line is never shown as a line of its own;
// with --from-start the half line waits for its end and is shown whole.
TEST_F(FollowTest, JoinsALogAtItsEndNeverHalfALine) {
    struct Row {
        const wchar_t* arguments;
        std::vector<std::string> printed;
    };
    const Row rows[] = {
        {L"", {"[5] new"}},
        {L"--from-start", {"[5] old", "[5] half", "[5] new"}},
    };
    for (const Row& row : rows) {
        WriteBytes(Log(L"upgrade_5.log"), "old\r\nhal");
        Following follow(tool_, std::wstring(row.arguments) + L" --for 60s", folder_);
        ASSERT_TRUE(follow.Ready()) << follow.Err();
        Sleep(300);
        HANDLE appended = CreateFileW(Log(L"upgrade_5.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
        DWORD written = 0;
        WriteFile(appended, "f\r\nnew\r\n", 8, &written, nullptr);
        CloseHandle(appended);
        ASSERT_TRUE(follow.WaitFor([&] { return follow.Out().find("new") != std::string::npos; }))
            << Shown(follow.Out(), "new");
        EXPECT_EQ(Lines(follow.Out()), row.printed) << Narrow(row.arguments);
    }
}

// --from-start shows what the logs hold already, the least recently
// written log first, then goes on with what comes.
TEST_F(FollowTest, FromStartShowsTheOldestLogFirst) {
    WriteBytes(Log(L"upgrade_2.log"), "newer 1\r\nnewer 2\r\n");
    WriteBytes(Log(L"upgrade_3.log"), "older 1\r\n");
    SetAge(Log(L"upgrade_3.log"), 2);
    Following follow(tool_, L"--from-start --for 60s", folder_);
    ASSERT_TRUE(follow.Ready()) << follow.Err();
    WriteBytes(Log(L"upgrade_4.log"), "after\r\n");
    ASSERT_TRUE(follow.WaitFor([&] { return Lines(follow.Out()).size() >= 4; })) << Shown(follow.Out(), "4 lines");
    EXPECT_EQ(Lines(follow.Out()),
              (std::vector<std::string>{"[3] older 1", "[2] newer 1", "[2] newer 2", "[4] after"}));
}

// A DLL's line never waits for follow: with follow reading the log all the
// while, every line of this process is written, and the DLL never naps
// (its waits are counted at its Sleep import, not timed).
TEST_F(FollowTest, NoWriterWaitsForIt) {
    Following follow(tool_, L"--json --for 120s", folder_);
    ASSERT_TRUE(follow.Ready()) << follow.Err();
    LoadedLibrary library;
    ASSERT_TRUE(library.loaded());
    ScopedFakes fakes(GetModuleHandleW(L"upgradelog.dll"), FakeClock::Fakes());
    FakeClock::slept = 0;
    std::string written;
    constexpr int kLines = 1000;
    for (int i = 1; i <= kLines; ++i) {
        const std::string line = "line " + std::to_string(i) + std::string(static_cast<size_t>(i % 7) * 300, '+');
        library.Log(line.c_str());
        written += line + "\r\n";
    }
    EXPECT_EQ(FakeClock::slept, 0u) << "the DLL napped while follow read its log";
    EXPECT_EQ(ReadBytes(app_->LogFile()), written) << "a line was lost";
    ASSERT_TRUE(follow.WaitFor([&] { return Lines(follow.Out()).size() >= kLines; }))
        << Shown(follow.Out(), std::to_string(kLines) + " lines");
    std::string shown;
    for (const std::string& line : Lines(follow.Out())) shown += Members(line)["text"] + "\r\n";
    EXPECT_TRUE(shown == written) << "shown " << shown.size() << " bytes of " << written.size();
}

namespace {

// The CPU time, user and system, that the Linux side counts for the
// running process whose command line holds `marker`, in clock ticks
// (USER_HZ, 100 a second); -1 when there is none. Read on the Linux side:
// Wine's GetProcessTimes of another process does not count its threads'
// time (it gave the same 30 ms for a second and for six, and for a follow
// that never waited).
long UnixCpuTicks(const std::wstring& folder, const std::string& marker) {
    const std::wstring script = folder + L"\\cpu.sh", answer = folder + L"\\cpu.txt";
    DeleteFileW(answer.c_str());
    const std::string out = UnixPath(answer);
    WriteBytes(script, "for p in /proc/[0-9]*; do\n"
                       "  if tr '\\0' ' ' < $p/cmdline 2>/dev/null | grep -qF '" + marker + "'; then\n"
                       "    awk '{print $14 + $15}' $p/stat\n"
                       "  fi\n"
                       "done > '" + out + ".part'; mv '" + out + ".part' '" + out + "'\n");
    RunProcess(L"/bin/sh " + Quoted(Wide(UnixPath(script))));
    for (int i = 0; i < 500 && !Exists(answer); ++i) Sleep(10);
    const std::string text = ReadBytes(answer);
    return text.empty() ? -1 : std::stol(text);
}

}  // namespace

// --for ends it on time, exit 0; with nothing happening (50 logs in the
// folder) it uses no measurable CPU: the CPU time the system counts for it
// between 1.5 s and 5.5 s into a run of 7 s.
TEST_F(FollowTest, ForEndsItOnTimeAndIdleCostsNoCpu) {
    for (int i = 1; i <= 50; ++i) WriteBytes(Log(L"upgrade_" + std::to_wstring(i) + L".log"), "a line\r\n");
    for (const int seconds : {2, 7}) {
        Following follow(tool_, L"--for " + std::to_wstring(seconds) + L"s", folder_);
        long idle = -1;
        if (seconds == 7) {
            ASSERT_TRUE(follow.Ready()) << follow.Err();
            const std::string marker = Narrow(tool_) + " follow";
            Sleep(1000);
            const long before = UnixCpuTicks(folder_, marker);
            Sleep(4000);
            const long after = UnixCpuTicks(folder_, marker);
            ASSERT_GE(before, 0) << "no process of " << marker;
            ASSERT_GE(after, before);
            idle = after - before;
            std::printf("follow idle: %ld clock ticks (of 10 ms) of CPU in 4 s\n", idle);
        }
        ASSERT_EQ(follow.Ended(seconds * 1000 + 10000), 0u) << follow.Err();
        EXPECT_GE(follow.RanMilliseconds() + 50, static_cast<DWORD>(seconds * 1000)) << "ended early";
        EXPECT_LT(follow.RanMilliseconds(), static_cast<DWORD>(seconds * 1000 + 5000)) << "ended late";
        EXPECT_EQ(follow.Out(), "");
        // Generous: a follow that never waited counted 234 here.
        if (seconds == 7) EXPECT_LT(idle, 20) << "CPU while idle, in ticks of 10 ms over 4 s";
    }
}

// A data directory it cannot see: exit 1 with the reason, as status
// would, and nothing followed.
TEST_F(FollowTest, ADataDirectoryItCannotSeeFailsWithTheReason) {
    struct Row {
        const char* name;
        std::function<void()> make;
        const char* said;
    };
    const std::wstring elsewhere = folder_ + L"\\Elsewhere";
    const Row rows[] = {
        {"missing", [&] { RemoveTree(app_->data); }, "there is no data directory"},
        {"a link", [&] {
             RemoveTree(app_->data);
             MakeDirectories(elsewhere);
             MakeUnixSymbolicLink(app_->data, elsewhere);
         }, "ProgramData"},
    };
    for (const Row& row : rows) {
        row.make();
        std::string output;
        EXPECT_EQ(RunProcess(Quoted(tool_) + L" follow --for 5s", &output), 1u) << row.name << "\n" << output;
        EXPECT_NE(output.find(row.said), std::string::npos) << row.name << "\n" << output;
        EXPECT_EQ(output.find("Following"), std::string::npos) << row.name << "\n" << output;
    }
    RemoveLink(app_->data);
}
