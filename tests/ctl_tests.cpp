// upgradelogctl against a sample installation, one step after another as a
// support engineer would take them: what it prints, its exit code, and what
// it leaves on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include <zlib.h>

#include "ctl/commands/commands.h"
#include "ctl/keys_shown.h"
#include "support/cmtrace_reader.h"
#include "support/library.h"
#include "support/switch_files.h"
#include "support/test_env.h"

using namespace testing_support;

namespace {

UINT SwitchValue(const std::wstring& settings) {
    return GetPrivateProfileIntW(L"log", L"upgrade", 12345, settings.c_str());
}

}  // namespace

// A support session, step by step: on where the DLL looks, the real DLL
// logging there, status listing the log, off.
TEST(Upgradelogctl, SwitchesLoggingOnWhereTheDllLooks) {
    const std::wstring folder = FreshTestFolder();
    const std::wstring tool = folder + L"\\Tool\\upgradelogctl.exe";
    MakeDirectories(folder + L"\\Tool");
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\upgradelogctl.exe").c_str(), tool.c_str(), FALSE));
    const std::wstring app = folder + L"\\Приложение App";
    const std::wstring data = app + L"\\ProgramData";
    const std::wstring settings = data + L"\\logswitch.ini";
    MakeDirectories(app);
    SetAppPath(app);
    std::string output;

    ASSERT_EQ(RunProcess(Quoted(tool) + L" on", &output), 0u) << output;
    EXPECT_NE(output.find("Logging is on: [log] upgrade=1 in " + Narrow(settings)), std::string::npos) << output;
    EXPECT_NE(output.find("already running keeps what it found"), std::string::npos) << output;
    EXPECT_TRUE(IsDirectory(data));
    EXPECT_EQ(SwitchValue(settings), 1u);

    ASSERT_EQ(RunProcess(Quoted(ProgramFolder() + L"\\log_host.exe") + L" " + Quoted(LibraryUnderTest()) + L" traced",
                         &output),
              0u);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(output, match, std::regex("pid (\\d+)"))) << output;
    const std::string pid = match[1];  // a copy: `output` is used again below
    EXPECT_EQ(ReadBytes(data + L"\\" + LogFileName(std::stoul(pid))), "traced\r\n");

    ASSERT_EQ(RunProcess(Quoted(tool) + L" status", &output), 0u) << output;
    EXPECT_NE(output.find("Logging: on ([log] upgrade=1"), std::string::npos) << output;
    EXPECT_NE(output.find("upgradelogctl.exe\" follow shows every process's new lines as they are written"), std::string::npos)
        << output;
    EXPECT_TRUE(std::regex_search(output, std::regex("Log files, newest first:\r?\n  \\d{4}-\\d\\d-\\d\\d "
                                                     "\\d\\d:\\d\\d:\\d\\d  8 bytes  .*upgrade_" +
                                                     pid + "\\.log")))
        << output;

    ASSERT_EQ(RunProcess(Quoted(tool) + L" off", &output), 0u) << output;
    EXPECT_NE(output.find("Logging is off: [log] upgrade=0"), std::string::npos) << output;
    EXPECT_EQ(SwitchValue(settings), 0u);
    ASSERT_EQ(RunProcess(Quoted(tool) + L" status", &output), 0u) << output;
    EXPECT_NE(output.find("Logging: off ([log] upgrade=0)"), std::string::npos) << output;
    EXPECT_EQ(output.find("follow"), std::string::npos) << "mentioned only while logging is on: " << output;
    EXPECT_NE(output.find("  in " + Narrow(settings) + ": [log] upgrade=0"), std::string::npos) << output;
    DeleteAppPath();
}

namespace {

// A sample installation with the tool beside an AppPath that names it.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = FreshTestFolder();
        tool_ = folder_ + L"\\Tool\\upgradelogctl.exe";
        MakeDirectories(folder_ + L"\\Tool");
        ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\upgradelogctl.exe").c_str(), tool_.c_str(), FALSE));
        app_.reset(new Installation(folder_, nullptr));
        MakeDirectories(app_->data);
        settings_ = app_->data + L"\\logswitch.ini";
    }
    void TearDown() override {
        DeleteAppPath();
        DeleteAppPath(kOtherBuild.view);
    }

    // Back to the state SetUp left: AppPath naming the installation in
    // this build's view alone, an empty data directory, no DLL beside the
    // tool. Each row of a table starts from here.
    void Reset() {
        DeleteAppPath(kOtherBuild.view);
        SetAppPath(app_->install);
        DeleteFileW((folder_ + L"\\Tool\\upgradelog.dll").c_str());
        RemoveTree(folder_ + L"\\Tool\\ProgramData");
        RemoveTree(folder_ + L"\\Missing");
        RemoveTree(app_->install);
        MakeDirectories(app_->data);
    }

    // From the tool's own folder, where its name alone starts it: its advice
    // then names it as "upgradelogctl" (RunByPath: from elsewhere).
    DWORD Run(const std::wstring& arguments, std::string* output) {
        return RunProcess(Quoted(tool_) + L" " + arguments, output, folder_ + L"\\Tool");
    }
    // From the test program's folder, where "upgradelogctl" would start
    // another copy: its advice names it by its full path.
    DWORD RunByPath(const std::wstring& arguments, std::string* output) {
        return RunProcess(Quoted(tool_) + L" " + arguments, output);
    }

    std::wstring folder_, tool_, settings_;
    std::unique_ptr<Installation> app_;
};

std::string Utf16(const std::wstring& text) { return Utf16Bytes(text, false); }

std::wstring Wide(const std::string& utf8) {
    std::wstring text(utf8.size(), L'\0');
    text.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0],
                                    static_cast<int>(text.size())));
    return text;
}

std::string Utf16BigEndian(const std::wstring& text) {
    std::string bytes;
    for (const wchar_t c : text) {
        bytes += static_cast<char>(c >> 8);
        bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
}

// A [log] section with upgrade=<value>, and a comment that makes the file
// `size` bytes long.
std::string SwitchFileOfSize(size_t size, char value) {
    const std::string head = std::string("[log]\r\nupgrade=") + value + "\r\n;";
    return head + std::string(size - head.size() - 2, 'x') + "\r\n";
}

// Sets `path`'s last write to `days` days ago (a negative number: from now on).
void SetAge(const std::wstring& path, int days) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Narrow(path);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks = {{now.dwLowDateTime, now.dwHighDateTime}};
    ticks.QuadPart -= static_cast<LONGLONG>(days) * 24 * 3600 * 10000000;
    const FILETIME then = {ticks.LowPart, ticks.HighPart};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &then));
    CloseHandle(file);
}

// The entries of a ZIP archive, name (as stored) to content, read from its
// central directory; stored and deflated entries.
std::map<std::string, std::string> ArchiveEntries(const std::string& zip) {
    std::map<std::string, std::string> entries;
    const auto u16 = [&](size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(zip[at]) | static_cast<unsigned char>(zip[at + 1]) << 8); };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (zip.size() < 22) return entries;
    const size_t end = zip.size() - 22;  // no archive comment
    size_t at = u32(end + 16);
    for (unsigned i = 0; i < u16(end + 10) && at + 46 <= zip.size(); ++i) {
        const unsigned method = u16(at + 10), packed = u32(at + 20), size = u32(at + 24);
        const std::string name = zip.substr(at + 46, u16(at + 28));
        const size_t local = u32(at + 42);
        const std::string data = zip.substr(local + 30 + u16(local + 26) + u16(local + 28), packed);
        std::string content(size, '\0');
        if (method == 8) {
            z_stream stream = {};
            inflateInit2(&stream, -MAX_WBITS);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            stream.avail_in = static_cast<uInt>(data.size());
            stream.next_out = reinterpret_cast<Bytef*>(&content[0]);
            stream.avail_out = size;
            inflate(&stream, Z_FINISH);
            inflateEnd(&stream);
        } else {
            content = data;
        }
        entries[name] = content;
        at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
    }
    return entries;
}

}  // namespace

// The tool's edit keeps the file's encoding and line ends and every other
// line, and what it writes is what the system's reader reads; a file the
// reader cannot read as text is left untouched. (The editor's own table
// test covers the many shapes of a file.)
TEST_F(ToolTest, SwitchesInTheFileAsItIsWritten) {
    struct Row {
        const char* name;
        std::string before;
        const wchar_t* command;
        DWORD exitCode;
        std::string after;  // empty: the same as before
        const char* printed;
    };
    const Row rows[] = {
        {"no file", "", L"on", 0, "[log]\r\nupgrade=1\r\n", "Logging is on"},
        {"UTF-16 with its mark", "\xFF\xFE" + Utf16(L"; \u00E9t\u00E9\r\n[log]\r\nupgrade=0\r\n[other]\r\nkey=v\r\n"), L"on",
         0, "\xFF\xFE" + Utf16(L"; \u00E9t\u00E9\r\n[log]\r\nupgrade=1\r\n[other]\r\nkey=v\r\n"), "Logging is on"},
        {"other sections, comments and keys kept",
         "; kept\r\n[other]\r\nkey=value\r\n[log]\r\nupgrade=0\r\nkeep=yes\r\n", L"on", 0, "; kept\r\n[other]\r\nkey=value\r\n[log]\r\nupgrade=1\r\nkeep=yes\r\n", "Logging is on"},
        {"UTF-8 with its mark, LF ends", "\xEF\xBB\xBF# caf\xC3\xA9\n[LOG]\nUpgrade=1\n", L"off", 0,
         "\xEF\xBB\xBF# caf\xC3\xA9\n[LOG]\nUpgrade=0\n", "Logging is off"},
        {"UTF-16 without a mark", Utf16(L"; note\r\n[log]\r\nupgrade=0\r\n"), L"on", 1, "",
         "UTF-16 text without a byte-order mark"},
        {"64 KiB", SwitchFileOfSize(64 * 1024, '0'), L"on", 0, SwitchFileOfSize(64 * 1024, '1'), "Logging is on"},
        {"larger than 64 KiB", SwitchFileOfSize(64 * 1024 + 1, '0'), L"on", 1, "",
         "untouched: it is larger than 64 KiB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DeleteFileW(settings_.c_str());
        if (!row.before.empty()) WriteBytes(settings_, row.before);
        std::string output;
        EXPECT_EQ(Run(row.command, &output), row.exitCode) << output;
        EXPECT_NE(output.find(row.printed), std::string::npos) << output;
        const std::string expected = row.after.empty() ? row.before : row.after;
        EXPECT_EQ(Exists(settings_) ? ReadBytes(settings_) : "", expected);
        if (row.exitCode == 0)
            EXPECT_EQ(SwitchValue(settings_), std::wstring(row.command) == L"on" ? 1u : 0u);
    }
}

// Someone who can write in the data directory plants a link for the
// elevated tool to write through: nothing is written, and it says why.
TEST_F(ToolTest, NeverWritesThroughALink) {
    std::string precious(4096, '\0');
    for (size_t i = 0; i < precious.size(); ++i) precious[i] = static_cast<char>(i * 7);
    const std::wstring elsewhere = folder_ + L"\\Elsewhere";
    MakeDirectories(elsewhere);
    const std::wstring target = elsewhere + L"\\precious.bin";
    WriteBytes(target, precious);

    // logswitch.ini a hard link to another file.
    ASSERT_TRUE(CreateHardLinkW(settings_.c_str(), target.c_str(), nullptr));
    std::string output;
    EXPECT_EQ(Run(L"on", &output), 1u) << output;
    EXPECT_NE(output.find("more than one name (a hard link)"), std::string::npos) << output;
    EXPECT_TRUE(ReadBytes(target) == precious) << "the other file is untouched";
    ASSERT_TRUE(DeleteFileW(settings_.c_str()));

    // logswitch.ini a folder.
    ASSERT_TRUE(CreateDirectoryW(settings_.c_str(), nullptr));
    EXPECT_EQ(Run(L"off", &output), 1u) << output;
    EXPECT_NE(output.find("it is a folder"), std::string::npos) << output;
    ASSERT_TRUE(RemoveDirectoryW(settings_.c_str()));

    // ProgramData itself a link to another folder.
    ASSERT_TRUE(RemoveDirectoryW(app_->data.c_str()));
    MakeUnixSymbolicLink(app_->data, elsewhere);
    EXPECT_EQ(Run(L"on", &output), 1u) << output;
    EXPECT_NE(output.find("junction or symbolic link"), std::string::npos) << output;
    EXPECT_FALSE(Exists(elsewhere + L"\\logswitch.ini")) << "nothing written there";
    WriteBytes(elsewhere + L"\\logswitch.ini", "[log]\r\nupgrade=1\r\n");
    EXPECT_EQ(Run(L"status", &output), 0u) << output;
    EXPECT_NE(output.find("(refused: it is a junction or symbolic link"), std::string::npos) << output;
    EXPECT_NE(output.find("Logging: off (the data directory is a junction or symbolic link, which upgradelog.dll reads "
                          "no switch and writes no log through)"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("upgrade=1"), std::string::npos) << "the switch there is not read: " << output;
    DeleteFileW((elsewhere + L"\\logswitch.ini").c_str());

    // Neither clean nor collect works through it.
    const std::wstring oldLog = elsewhere + L"\\upgrade_1.log";
    WriteBytes(oldLog, "old\r\n");
    SetAge(oldLog, 400);
    const std::wstring archive = folder_ + L"\\bundle.zip";
    for (const std::wstring& command : {std::wstring(L"clean"), L"collect --output " + Quoted(archive)}) {
        EXPECT_EQ(Run(command, &output), 1u) << output;
        EXPECT_NE(output.find("junction or symbolic link"), std::string::npos) << output;
    }
    EXPECT_TRUE(Exists(oldLog)) << "nothing deleted there";
    EXPECT_FALSE(Exists(archive)) << "no archive";
    RemoveLink(app_->data);
}

// clean deletes the logs last written before the limit, and of those only
// plain files that nobody holds open without letting them be deleted, and
// counts only those that are gone; a log written "in the future" (a clock
// set back) is never old. --dry-run names the same files and deletes nothing.
TEST_F(ToolTest, CleanDeletesOnlyOldPlainLogs) {
    enum class Kind { Plain, HardLink, InUse, HeldSharingDelete };
    struct Log {
        const wchar_t* name;
        int days;  // last written so many days ago
        Kind kind;
    };
    const Log logs[] = {
        {L"upgrade_1.log", 0, Kind::Plain},      {L"upgrade_2.log", 29, Kind::Plain},
        {L"upgrade_3.log", 31, Kind::Plain},     {L"upgrade_4.log", 400, Kind::Plain},
        {L"upgrade_5.log", 400, Kind::HardLink}, {L"upgrade_6.log", 400, Kind::InUse},
        {L"upgrade_7.log", 400, Kind::HeldSharingDelete}, {L"upgrade_8.log", -400, Kind::Plain},
    };
    const std::wstring elsewhere = folder_ + L"\\Elsewhere";
    MakeDirectories(elsewhere);
    const std::wstring linked = elsewhere + L"\\precious.bin";
    WriteBytes(linked, "precious");
    const auto content = [](const Log& log) { return "log " + Narrow(log.name) + "\r\n"; };
    HANDLE inUse = INVALID_HANDLE_VALUE, held = INVALID_HANDLE_VALUE;
    for (const Log& log : logs) {
        const std::wstring path = app_->data + L"\\" + log.name;
        if (log.kind == Kind::HardLink)
            ASSERT_TRUE(CreateHardLinkW(path.c_str(), linked.c_str(), nullptr));
        else
            WriteBytes(path, content(log));
        SetAge(path, log.days);
        // As the DLL holds a log during a call: reading and writing shared, deleting not.
        if (log.kind == Kind::InUse)
            inUse = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
        // A reader that lets it be deleted: it goes only when the reader closes it.
        if (log.kind == Kind::HeldSharingDelete)
            held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    struct Row {
        const wchar_t* arguments;
        int days;  // the limit
        bool dryRun;
    };
    const Row rows[] = {
        {L"clean --older-than 1d --dry-run", 1, true},
        {L"clean --dry-run", 30, true},
        {L"clean", 30, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.arguments));
        std::string output;
        // A log that is still there (upgrade_7.log, held by a reader that
        // shares deleting) is named, and clean exits 1: not all went.
        EXPECT_EQ(Run(row.arguments, &output), row.dryRun ? 0u : 1u) << output;
        const std::string verb = row.dryRun ? "Would delete " : "Deleted ";
        size_t freed = 0;
        for (const Log& log : logs) {
            SCOPED_TRACE(Narrow(log.name));
            const bool old = log.days > row.days;
            const bool goes = old && (log.kind == Kind::Plain || (row.dryRun && log.kind == Kind::HeldSharingDelete));
            const std::wstring path = app_->data + L"\\" + log.name;
            if (goes) freed += content(log).size();
            EXPECT_EQ(output.find(verb + Narrow(log.name)) != std::string::npos, goes) << output;
            EXPECT_EQ(Exists(path), !goes || row.dryRun);
        }
        if (!row.dryRun)
            EXPECT_TRUE(std::regex_search(output, std::regex("Marked upgrade_7\\.log[^\n]*still there"))) << output;
        EXPECT_NE(output.find((row.dryRun ? "Would free " : "Freed ") + std::to_string(freed) + " bytes"),
                  std::string::npos)
            << output;
        EXPECT_TRUE(std::regex_search(output, std::regex("upgrade_5\\.log[^\n]*more than one name"))) << output;
        // The limit to the second, as each log's last write is shown.
        EXPECT_TRUE(std::regex_search(
            output, std::regex("last written before \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\(local time\\)")))
            << output;
        EXPECT_TRUE(std::regex_search(output, std::regex("upgrade_6\\.log[^\n]*in use"))) << output;
    }
    CloseHandle(inUse);
    CloseHandle(held);
    EXPECT_FALSE(Exists(app_->data + L"\\upgrade_7.log")) << "gone once its reader closed it";
    EXPECT_EQ(ReadBytes(linked), "precious");
}

// clean right after a session: nothing older than the limit, said with how
// to delete the session's logs now; the command it names does it.
TEST_F(ToolTest, CleanWithOnlyNewLogsSaysHowToDeleteThemNow) {
    struct Row {
        const char* name;
        std::vector<const wchar_t*> logs;  // written just now
        const char* said;                  // after "Nothing to delete: ..."; nullptr: no advice
    };
    const Row rows[] = {
        {"one new log", {L"upgrade_1.log"},
         " 1 newer log is kept: \"upgradelogctl clean --older-than 0d\" deletes it now (collect first what the vendor "
         "needs)."},
        {"two new logs", {L"upgrade_1.log", L"upgrade_2.log"},
         " 2 newer logs are kept: \"upgradelogctl clean --older-than 0d\" deletes them now"},
        {"no log at all: nothing to advise", {}, nullptr},
    };
    for (const Row& row : rows) {
        Reset();
        for (const wchar_t* log : row.logs) {
            WriteBytes(app_->data + L"\\" + log, "x\r\n");
            SetAge(app_->data + L"\\" + log, 0);
        }
        std::string output;
        EXPECT_EQ(Run(L"clean", &output), 0u) << row.name << "\n" << output;
        EXPECT_NE(output.find("Nothing to delete: no log file in "), std::string::npos) << row.name << "\n" << output;
        EXPECT_EQ(output.find("--older-than") != std::string::npos, row.said != nullptr) << row.name << "\n" << output;
        if (row.said == nullptr) continue;
        EXPECT_NE(output.find(row.said), std::string::npos) << row.name << "\n" << output;
        EXPECT_EQ(Run(L"clean --older-than 0d", &output), 0u) << row.name << "\n" << output;
        for (const wchar_t* log : row.logs) EXPECT_FALSE(Exists(app_->data + L"\\" + log)) << row.name << "\n" << output;
    }
}

// A file another program holds without sharing (a handle of this process
// that shares nothing: share modes are real under Wine), for each command:
// the file named, what it means and what to do, and exit 1 where the
// command could not do its work (the switch not read or written, no log in
// the archive, a log left that clean should have deleted).
TEST_F(ToolTest, AHeldFileIsNamedAsHeld) {
    // The held file, and the logs beside it: upgrade_1.log written 40 days
    // ago (NewLog: just now), upgrade_2.log too with OneOfTwoLogs.
    enum Hold { SwitchFile, SwitchFileNoLog, OnlyLog, NewLog, OneOfTwoLogs };
    struct Row {
        Hold hold;
        const wchar_t* command;
        DWORD exitCode;
        std::vector<std::string> said;
    };
    const std::string data = Narrow(app_->data);
    const std::string shares = "another program has it open and does not share it, so it cannot be read or changed "
                               "now; close the program that holds it (an editor, a viewer, a backup or antivirus "
                               "program), or wait and run the command again";
    const std::string inUse = "it is in use: a program holds it open and does not share it; close the program that "
                              "holds it (an editor, a viewer, a backup or antivirus program), or wait and run the "
                              "command again";
    const Row rows[] = {
        {SwitchFile, L"status", 1,
         {"  in " + data + "\\logswitch.ini", "  logswitch.ini: it is held: " + shares +
                                                  "; until then, a program that loads upgradelog.dll reads no switch "
                                                  "and logs nothing"}},
        {SwitchFile, L"status --json", 1, {"it is held: another program has it open and does not share it"}},
        {SwitchFile, L"on", 1, {"upgradelogctl: changed nothing: " + data + "\\logswitch.ini is held: " + shares}},
        {SwitchFile, L"off", 1, {"upgradelogctl: changed nothing: " + data + "\\logswitch.ini is held: " + shares}},
        {SwitchFile, L"collect", 0, {"Left out logswitch.ini: " + inUse, "1 log file and status.txt"}},
        {SwitchFile, L"clean", 0, {"Deleted upgrade_1.log"}},
        {SwitchFileNoLog, L"collect", 0, {"Left out logswitch.ini: " + inUse, "0 log files and status.txt"}},
        {OnlyLog, L"status", 0, {"upgrade_1.log"}},
        {OnlyLog, L"on", 0, {"Logging is on"}},
        {OnlyLog, L"off", 0, {"Logging is off"}},
        {OnlyLog, L"collect", 1,
         {"Left out upgrade_1.log: " + inUse, "0 log files, logswitch.ini and status.txt",
          "upgradelogctl: no log went into ", ": the only log is held by another program; close the program that "
                                              "holds it, or wait and run collect again"}},
        {OnlyLog, L"clean", 1, {"Left upgrade_1.log alone: " + inUse}},
        {OnlyLog, L"clean --dry-run", 0, {"Left upgrade_1.log alone: " + inUse}},
        {NewLog, L"clean", 0, {"Left upgrade_1.log alone: " + inUse}},
        {OneOfTwoLogs, L"status", 0, {"upgrade_1.log", "upgrade_2.log"}},
        {OneOfTwoLogs, L"collect", 0, {"Left out upgrade_1.log: " + inUse, "1 log file, logswitch.ini and status.txt"}},
        {OneOfTwoLogs, L"clean", 1, {"Left upgrade_1.log alone: " + inUse, "Deleted upgrade_2.log"}},
    };
    const wchar_t* const holds[] = {L"logswitch.ini", L"logswitch.ini", L"upgrade_1.log", L"upgrade_1.log",
                                    L"upgrade_1.log"};
    const std::wstring archive = folder_ + L"\\held.zip";
    for (const Row& row : rows) {
        const char* const besides[] = {"", " with no log", "", " written just now", " of two logs"};
        const std::string name = Narrow(holds[row.hold]) + besides[row.hold] + " held, " + Narrow(row.command);
        Reset();
        DeleteFileW(archive.c_str());
        const std::string before = "[log]\r\nupgrade=1\r\n";
        WriteBytes(settings_, before);
        for (const wchar_t* log : {L"upgrade_1.log", L"upgrade_2.log"}) {
            if (row.hold == SwitchFileNoLog || (row.hold != OneOfTwoLogs && std::wstring(log) == L"upgrade_2.log"))
                continue;
            WriteBytes(app_->data + L"\\" + log, "x\r\n");
            SetAge(app_->data + L"\\" + log, row.hold == NewLog ? 0 : 40);
        }
        HANDLE held = CreateFileW((app_->data + L"\\" + holds[row.hold]).c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << name;
        const std::wstring command =
            std::wstring(row.command) + (std::wstring(row.command) == L"collect" ? L" --output " + Quoted(archive) : L"");
        std::string output;
        EXPECT_EQ(Run(command, &output), row.exitCode) << name << "\n" << output;
        for (const std::string& words : row.said)
            EXPECT_NE(output.find(words), std::string::npos) << name << ": " << words << "\n" << output;
        EXPECT_EQ(output.find("Sharing violation"), std::string::npos) << name << "\n" << output;
        CloseHandle(held);
        if (row.hold == SwitchFile) EXPECT_EQ(ReadBytes(settings_), before) << name;
        if (row.hold != SwitchFile && std::wstring(row.command).rfind(L"clean", 0) == 0)
            EXPECT_TRUE(Exists(app_->data + L"\\upgrade_1.log")) << name;
    }
}

// collect never overwrites a file; without --output it names its archive
// after the computer and the local time, in the current folder. A log held
// open as the DLL holds it during a call is taken all the same.
TEST_F(ToolTest, CollectNamesItsArchiveAndNeverOverwrites) {
    const std::wstring log = app_->data + L"\\upgrade_7.log";
    WriteBytes(log, "seven\r\n");
    const std::wstring out = folder_ + L"\\Out";
    MakeDirectories(out);
    std::string output;
    HANDLE inUse =
        CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);
    const DWORD exitCode = RunProcess(Quoted(tool_) + L" collect", &output, out);
    CloseHandle(inUse);
    ASSERT_EQ(exitCode, 0u) << output;
    EXPECT_NE(output.find("1 log file and status.txt"), std::string::npos) << output;

    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(computer, &length));
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((out + L"\\*.zip").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << output;
    const std::wstring name = found.cFileName;
    EXPECT_FALSE(FindNextFileW(search, &found)) << "one archive";
    FindClose(search);
    EXPECT_TRUE(std::regex_match(Narrow(name), std::regex("upgradelog-" + Narrow(computer) + "-\\d{8}-\\d{6}\\.zip")))
        << Narrow(name);
    const std::string archive = ReadBytes(out + L"\\" + name);
    EXPECT_EQ(archive.substr(0, 4), "PK\x03\x04");
    EXPECT_NE(output.find(Narrow(out + L"\\" + name)), std::string::npos) << "its full path\n" << output;
    EXPECT_NE(output.find(std::to_string(archive.size()) + " bytes"), std::string::npos) << "its size\n" << output;

    // A file under the name asked for stays as it is.
    std::string precious(4096, '\0');
    for (size_t i = 0; i < precious.size(); ++i) precious[i] = static_cast<char>(i * 7);
    for (const std::wstring& existing : {out + L"\\bundle.zip", out + L"\\" + name}) {
        WriteBytes(existing, precious);
        EXPECT_EQ(Run(L"collect --output " + Quoted(existing), &output), 1u) << output;
        EXPECT_NE(output.find("is there already"), std::string::npos) << output;
        EXPECT_TRUE(ReadBytes(existing) == precious) << "byte-identical";
    }
}

// collect says when its archive landed inside the installation, and why
// there may be no logs; its advice names the tool as typed where collect
// ran: by its name where that starts this very program, else by its path.
TEST_F(ToolTest, CollectSaysWhereAndWhyNot) {
    const std::wstring inside = app_->install + L"\\bundle.zip", outside = folder_ + L"\\bundle.zip";
    // A folder with another upgradelogctl.exe, which its name would start there.
    MakeDirectories(folder_ + L"\\Other");
    ASSERT_TRUE(CopyFileW(tool_.c_str(), (folder_ + L"\\Other\\upgradelogctl.exe").c_str(), FALSE));
    struct Row {
        const char* name;
        const char* settings;  // logswitch.ini, or null for none
        bool log;              // a log in the data directory
        const std::wstring& output;
        std::vector<std::string> printed, notPrinted;
        const wchar_t* in = nullptr;  // the folder of folder_ collect runs in; null: the test's own
    };
    const std::string byPath = "switch it on with \"" + Narrow(tool_) + "\" on";
    const Row rows[] = {
        {"no log, logging off", nullptr, false, outside,
         {"0 log files and status.txt", "There was no log file: logging is off (no logswitch.ini); " + byPath},
         {"installation directory"}},
        {"no log, logging off, in the tool's folder", nullptr, false, outside,
         {"logging is off (no logswitch.ini); switch it on with \"upgradelogctl on\""}, {byPath}, L"Tool"},
        {"no log, logging off, in a folder with another upgradelogctl.exe", nullptr, false, outside, {byPath}, {},
         L"Other"},
        {"no log, logging on", kLoggingOn, false, outside,
         {"There was no log file: logging is on, but no update program has logged a line"}, {}},
        {"into the installation", kLoggingOn, true, inside,
         {"1 log file", "The archive is in the installation directory; next time name a place of your own with "
                        "--output, for example --output "},
         {"There was no log file"}},
        {"elsewhere, with a log", kLoggingOn, true, outside, {"1 log file"}, {"There was no log file", "--output"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        DeleteFileW(outside.c_str());
        if (row.settings) WriteBytes(settings_, row.settings);
        if (row.log) WriteBytes(app_->data + L"\\upgrade_9.log", "nine\r\n");
        std::string output;
        EXPECT_EQ(RunProcess(Quoted(tool_) + L" collect --output " + Quoted(row.output), &output,
                             row.in ? folder_ + L"\\" + row.in : L""),
                  0u)
            << output;
        EXPECT_TRUE(Exists(row.output));
        for (const std::string& text : row.printed) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
        for (const std::string& text : row.notPrinted)
            EXPECT_EQ(output.find(text), std::string::npos) << text << "\n" << output;
    }
}

// What status prints from files cannot pass for something else on the
// screen: control characters and bidirectional-text controls are escaped.
TEST_F(ToolTest, StatusShowsTextFromFilesEscaped) {
    WriteBytes(settings_, "[log]\r\nupgrade=1\b\b0 \x1B[2K\xE2\x80\xAE" "no\r\n");
    // The file as UTF-8 without a mark: the reader reads it in the ANSI
    // code page, so the bidi control shows as its three bytes' characters.
    std::string output;
    EXPECT_EQ(Run(L"status", &output), 0u) << output;
    EXPECT_NE(output.find("Logging: on ([log] upgrade=1\\x08\\x080 \\x1B[2K"), std::string::npos) << output;
    EXPECT_EQ(output.find('\b'), std::string::npos) << "no raw control character";
    EXPECT_EQ(output.find('\x1B'), std::string::npos) << "no raw escape";

    WriteBytes(settings_, "\xFF\xFE" + Utf16(L"[log]\r\nupgrade=1\u202E0\r\n"));
    EXPECT_EQ(Run(L"status", &output), 0u) << output;
    EXPECT_NE(output.find("upgrade=1\\u202E0"), std::string::npos) << output;

    // A log whose name would forge a line where text is broken at U+2028,
    // and a value only in the other registry view (so the tool's folder is
    // used) with a C1 control and an escape: escaped once where shown, and
    // in JSON the text itself.
    DeleteAppPath();
    SetAppPath(L"C:\\Other\x9B" L"2J\x1B[2K", kOtherBuild.view);
    MakeDirectories(folder_ + L"\\Tool\\ProgramData");
    WriteBytes(folder_ + L"\\Tool\\ProgramData\\upgrade_1\u2028Logging: on.log", "");
    // The tool's own folder with no DLL beside: status shows it, and exits 1 as on would refuse.
    EXPECT_EQ(Run(L"status", &output), 1u) << output;
    for (const char* shown : {"upgrade_1\\u2028Logging: on.log", "to \"C:\\Other\\x9B2J\\x1B[2K\""})
        EXPECT_NE(output.find(shown), std::string::npos) << shown << "\n" << output;
    for (const char* raw : {"\xE2\x80\xA8", "\xC2\x9B", "\x1B"}) EXPECT_EQ(output.find(raw), std::string::npos) << output;
    EXPECT_EQ(Run(L"status --json", &output), 1u) << output;
    for (const char* json : {"\"upgrade_1\\u2028Logging: on.log\"", "to \\\"C:\\\\Other\\u009B2J\\u001B[2K\\\""})
        EXPECT_NE(output.find(json), std::string::npos) << json << "\n" << output;
    EXPECT_EQ(output.find("\\x"), std::string::npos) << "no console escapes in JSON\n" << output;
    DeleteAppPath(kOtherBuild.view);
}

// status says what the DLL decides, on every file of the switch table: the
// file read through the data directory's handle, as the DLL reads it.
TEST_F(ToolTest, StatusAgreesWithTheDllOnTheSwitchTable) {
    for (const SwitchFileRow& row : SwitchFileRows()) {
        WriteBytes(settings_, row.bytes);
        std::string output;
        EXPECT_EQ(Run(L"status --json", &output), 0u) << row.name << ": " << output;
        const bool on = row.text && row.upgrade != 0;
        EXPECT_NE(output.find(on ? "\"logging\": true" : "\"logging\": false"), std::string::npos)
            << row.name << ": " << output;
    }
}

// status names every line of [log] that the DLL does not use, with why and
// what to do, and the DLL decides as before: unknown keys (a near miss with
// "did you mean"), values that read as nothing, a key's line without '=' or
// after its first, a second [log] section.
TEST_F(ToolTest, StatusNamesEveryLineOfLogItDoesNotUse) {
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::string> printed;  // each must appear
        bool logs, timestamps;             // what the real DLL does with a line
    };
    const std::string unused = "logswitch.ini, line ";
    const Row rows[] = {
        {"unknown keys and near misses", "[log]\r\nupgrade=1\r\ntimestamp=1\r\nmax-size=1\r\nColour=blue\r\n",
         {unused + "3: timestamp=1 is not a key upgradelog.dll reads; did you mean timestamps?",
          unused + "4: max-size=1 is not a key upgradelog.dll reads; did you mean maxsize?",
          unused + "5: Colour=blue is not a key upgradelog.dll reads; the keys are upgrade, until, timestamps"},
         true, false},
        {"values that read as nothing", "[log]\r\nupgrade=1\r\ntimestamps=yes\r\nmaxsize=\r\n",
         {unused + "3: timestamps=yes is not a whole number, so lines carry no time; \"upgradelogctl on --timestamps\" "
                   "writes timestamps=1",
          unused + "4: maxsize= is not a whole number of megabytes from 1 to 4095, so a log has no size limit; "
                   "\"upgradelogctl on --max-size 50\" writes maxsize=50"},
         true, false},
        {"an until that is no time", "[log]\r\nupgrade=1\r\nuntil=tomorrow\r\n",
         {unused + "3: until=tomorrow is not a time of the form YYYY-MM-DDTHH:MM:SSZ, so logging stays off; "
                   "\"upgradelogctl on --for 2d\" writes the time two days from now"},
         false, false},
        {"[logs] for [log]", "[logs]\r\nupgrade=1\r\n",
         {"Logging: off (no [log] upgrade= in logswitch.ini)",
          unused + "1: [logs] is not the section upgradelog.dll reads, so none of its lines is read; did you mean [log]?"},
         false, false},
        {"a key before any section", "upgrade=1\r\n[log]\r\ntimestamps=1\r\n",
         {"Logging: off (no [log] upgrade= in logswitch.ini)",
          unused + "1: upgrade=1 comes before any section, so it is not read; did you mean it under [log]? Put a [log] "
                   "line above it"},
         false, false},
        {"a second [log] section", "[log]\r\nupgrade=0\r\n\r\n[ LOG ]\r\nupgrade=1\r\n",
         {"Logging: off ([log] upgrade=0)",
          unused + "4: [ LOG ] starts a second [log] section, which the system's reader never reads: move its lines "
                   "into the first one"},
         false, false},
        {"a key's line without '=', and its later line", "[log]\r\ntimestamps\r\nupgrade=1\r\ntimestamps=1\r\ntimestamps=0\r\n",
         {unused + "2: timestamps has no '=', so it is not read",
          unused + "5: timestamps=0 is not read: the first timestamps line of [log] counts"},
         true, true},
        // The system's reader of upgrade stops at its line without '=': the
        // upgrade=1 after it is never read, and logging stays off.
        {"upgrade without '=', then upgrade=1", "[log]\r\nupgrade\r\nupgrade=1\r\n",
         {unused + "2: upgrade has no '=', so it is not read",
          unused + "3: upgrade=1 is not read: the first upgrade line of [log] counts"},
         false, false},
        {"UTF-16 with its mark", "\xFF\xFE" + Utf16(L"[log]\r\nupgrade=1\r\ntimestamp=1\r\n"),
         {unused + "3: timestamp=1 is not a key upgradelog.dll reads; did you mean timestamps?"}, true, false},
        {"every line used: nothing said",
         "; settings\r\n[log]\r\nUpGrade = \"1\"\r\nTimestamps='1'\r\n\r\n[other]\r\nx=1\r\n", {}, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        WriteBytes(settings_, row.bytes);
        std::string output;
        EXPECT_EQ(Run(L"status", &output), 0u) << output;
        for (const std::string& text : row.printed) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
        const size_t said = static_cast<size_t>(std::count_if(
            row.printed.begin(), row.printed.end(), [&](const std::string& text) { return text.find(unused) == 0; }));
        size_t lines = 0;
        for (size_t at = output.find(unused); at != std::string::npos; at = output.find(unused, at + 1)) ++lines;
        EXPECT_EQ(lines, said) << "only those lines are named\n" << output;

        {
            LoadedLibrary dll;
            ASSERT_TRUE(dll.loaded());
            dll.Log("x");
        }
        const bool logged = Exists(app_->LogFile());
        EXPECT_EQ(logged, row.logs);
        if (logged) {
            const std::string text = ReadBytes(app_->LogFile());
            EXPECT_EQ(text != "x\r\n", row.timestamps) << text;
            DeleteFileW(app_->LogFile().c_str());
        }
    }
}

namespace {

std::string Dword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), sizeof(value)); }

}  // namespace

// The machine's policy against the file, key by key, through the real DLL
// and the tool: a REG_DWORD decides its key whatever the file says; a value
// of another type or size is as if absent; until has no policy value, and a
// policy's upgrade has no end. Each row: what the DLL writes for "x",
// status's words, and the key's source in status and in status --json.
TEST_F(ToolTest, ThePolicyDecidesItsKeysWhateverTheFileSays) {
    struct Value {
        const wchar_t* name;
        DWORD type;
        std::string bytes;
    };
    struct Row {
        const char* name;
        std::string file;  // [log] lines, or "<none>": no logswitch.ini
        std::vector<Value> policy;
        std::string before;  // the log's bytes before the load
        std::string logged;  // after the load and LogMessage("x"); "<prefixed>", "<record>" (of "x"), "<no file>"
        std::vector<std::string> said;  // in status
        const char* key;                // whose source is checked
        const char* source;             // status --json's word for it
    };
    const std::string nearlyFull((1u << 20) - 2, 'f');
    const std::string notice = "upgradelog: size limit of 1 MB reached; later lines are dropped\r\n";
    const Row rows[] = {
        {"upgrade: no policy", "upgrade=1", {}, "", "x\r\n", {"Logging: on ([log] upgrade=1", "Policy: no HKLM\\SOFTWARE\\Policies\\Vorq\\upgradelog, so logswitch.ini decides every key"},
         "upgrade", "file"},
        {"upgrade: the policy's 0 over the file's 1", "upgrade=1", {{L"upgrade", REG_DWORD, Dword(0)}}, "",
         "<no file>",
         {"Logging: off (the machine's policy: upgrade=0 under HKLM\\SOFTWARE\\Policies\\Vorq\\upgradelog, "
          "whatever logswitch.ini says)",
          "  upgrade: the machine's policy (upgrade=0)"},
         "upgrade", "policy"},
        {"upgrade: the policy's 1 over the file's 0", "upgrade=0", {{L"upgrade", REG_DWORD, Dword(1)}}, "", "x\r\n",
         {"Logging: on (the machine's policy: upgrade=1", "Policy: HKLM\\SOFTWARE\\Policies\\Vorq\\upgradelog sets "
          "upgrade=1"},
         "upgrade", "policy"},
        {"upgrade: the policy's 1 and no logswitch.ini", "<none>", {{L"upgrade", REG_DWORD, Dword(1)}}, "", "x\r\n",
         {"Logging: on (the machine's policy: upgrade=1"}, "upgrade", "policy"},
        {"upgrade: a REG_SZ is ignored", "upgrade=1", {{L"upgrade", REG_SZ, Utf16(L"0") + std::string(2, '\0')}},
         "", "x\r\n",
         {"Logging: on ([log] upgrade=1", "the value upgrade (REG_SZ of 4 bytes) is ignored",
          "  upgrade: logswitch.ini (upgrade=1)"},
         "upgrade", "file"},
        {"upgrade: a REG_DWORD of 2 bytes is ignored", "upgrade=1", {{L"upgrade", REG_DWORD, std::string(2, '\0')}},
         "", "x\r\n",
         {"Logging: on ([log] upgrade=1",
          "the value upgrade (REG_DWORD of 2 bytes) is ignored, as if it were not there: upgradelog.dll reads only a "
          "REG_DWORD of 4 bytes",
          "  upgrade: logswitch.ini (upgrade=1)"},
         "upgrade", "file"},
        {"upgrade: a REG_QWORD is ignored", "upgrade=0", {{L"upgrade", REG_QWORD, Dword(1) + Dword(0)}}, "",
         "<no file>", {"Logging: off ([log] upgrade=0)", "the value upgrade (REG_QWORD of 8 bytes) is ignored"},
         "upgrade", "file"},
        {"until: the policy's upgrade has no end", "upgrade=1\r\nuntil=2020-01-01T00:00:00Z",
         {{L"upgrade", REG_DWORD, Dword(1)}}, "", "x\r\n",
         {"Logging: on (the machine's policy: upgrade=1",
          "  until: the machine's policy: its upgrade has no end (until=2020-01-01T00:00:00Z in logswitch.ini is not "
          "used)"},
         "until", "policy"},
        {"until: the file's, without a policy upgrade", "upgrade=1\r\nuntil=2020-01-01T00:00:00Z",
         {{L"timestamps", REG_DWORD, Dword(1)}}, "", "<no file>", {"Logging: off (expired at"}, "until", "file"},
        {"timestamps: the policy's 0 over the file's 1", "upgrade=1\r\ntimestamps=1",
         {{L"timestamps", REG_DWORD, Dword(0)}}, "", "x\r\n",
         {"  lines carry no time (timestamps=0 in the machine's policy)"}, "timestamps", "policy"},
        {"timestamps: the policy's 1, none in the file", "upgrade=1", {{L"timestamps", REG_DWORD, Dword(1)}}, "",
         "<prefixed>", {"  lines carry a time (timestamps=1 in the machine's policy)"}, "timestamps", "policy"},
        {"timestamps: REG_BINARY of four bytes is ignored", "upgrade=1\r\ntimestamps=1",
         {{L"timestamps", REG_BINARY, Dword(0)}}, "", "<prefixed>",
         {"  lines carry a time (timestamps=1)", "the value timestamps (REG_BINARY of 4 bytes) is ignored"},
         "timestamps", "file"},
        {"timestamps: not set anywhere", "upgrade=1", {}, "", "x\r\n", {"  timestamps: not set"}, "timestamps",
         "default"},
        {"maxsize: the policy's 0 is no limit over the file's 1", "upgrade=1\r\nmaxsize=1",
         {{L"maxsize", REG_DWORD, Dword(0)}}, nearlyFull, nearlyFull + "x\r\n",
         {"  maxsize: the machine's policy (maxsize=0)", "  no size limit (the machine's policy)"}, "maxsize",
         "policy"},
        {"maxsize: the policy's 1 MB, none in the file", "upgrade=1", {{L"maxsize", REG_DWORD, Dword(1)}},
         nearlyFull, nearlyFull + notice, {"  size limit 1 MB (maxsize=1 in the machine's policy)"}, "maxsize",
         "policy"},
        {"maxsize: a REG_DWORD_BIG_ENDIAN is ignored", "upgrade=1\r\nmaxsize=1",
         {{L"maxsize", REG_DWORD_BIG_ENDIAN, Dword(0)}}, nearlyFull, nearlyFull + notice,
         {"  size limit 1 MB (maxsize=1)"}, "maxsize", "file"},
        {"flush: the policy's 1, the bytes as ever", "upgrade=1", {{L"flush", REG_DWORD, Dword(1)}}, "", "x\r\n",
         {"  each line is on the disk before LogMessage returns (flush=1 in the machine's policy)"}, "flush",
         "policy"},
        {"flush: the policy's 0 over the file's 1", "upgrade=1\r\nflush=1", {{L"flush", REG_DWORD, Dword(0)}}, "",
         "x\r\n", {"  lines are not flushed to the disk (flush=0 in the machine's policy)"}, "flush", "policy"},
        {"flush: the file's 1", "upgrade=1\r\nflush=1", {}, "", "x\r\n",
         {"  each line is on the disk before LogMessage returns (flush=1)", "  flush: logswitch.ini (flush=1)"},
         "flush", "file"},
        {"format: the policy's 1 over the file's plain", "upgrade=1\r\nformat=plain",
         {{L"format", REG_DWORD, Dword(1)}}, "", "<record>",
         {"  line format cmtrace (format=1 in the machine's policy)", "  format: the machine's policy (format=1)"},
         "format", "policy"},
        {"format: the policy's 0 over the file's cmtrace", "upgrade=1\r\nformat=cmtrace",
         {{L"format", REG_DWORD, Dword(0)}}, "", "x\r\n", {"  line format plain (format=0 in the machine's policy)"},
         "format", "policy"},
        {"format: a policy number of no word is ignored, and named", "upgrade=1\r\nformat=cmtrace",
         {{L"format", REG_DWORD, Dword(2)}}, "", "<record>",
         {"  the value format=2 is ignored, as if it were not there: upgradelog.dll reads 0 (plain) or 1 (cmtrace) "
          "for it",
          "  line format cmtrace (format=cmtrace)", "  format: logswitch.ini (format=cmtrace)"},
         "format", "file"},
        {"format: a REG_SZ is ignored", "upgrade=1", {{L"format", REG_SZ, Utf16(L"1") + std::string(2, '\0')}}, "",
         "x\r\n", {"the value format (REG_SZ of 4 bytes) is ignored"}, "format", "default"},
        {"format: xml is no format, and named", "upgrade=1\r\nformat=xml", {}, "", "x\r\n",
         {"  lines are plain text: format=xml is not a line format (plain or cmtrace)",
          "format=xml is not a line format (plain or cmtrace), so lines are plain text; \"upgradelogctl on --format "
          "cmtrace\" writes format=cmtrace"},
         "format", "file"},
        {"format: the policy's number in the file is no word", "upgrade=1\r\nformat=1", {}, "", "x\r\n",
         {"format=1 is not a line format (plain or cmtrace)"}, "format", "file"},
        {"format: cmtrace with timestamps=1, which adds no prefix", "upgrade=1\r\ntimestamps=1\r\nformat=cmtrace", {},
         "", "<record>", {"  timestamps adds no time of its own to a CMTrace record"}, "format", "file"},
    };
    for (const Row& row : rows) {
        Reset();
        DeletePolicy();
        for (const Value& value : row.policy) SetPolicyValue(value.name, value.type, value.bytes);
        if (row.file != "<none>") WriteBytes(settings_, "[log]\r\n" + row.file + "\r\n");
        if (!row.before.empty()) WriteBytes(app_->LogFile(), row.before);
        {
            LoadedLibrary dll;
            ASSERT_TRUE(dll.loaded()) << row.name;
            dll.Log("x");
        }
        const std::string logged = Exists(app_->LogFile()) ? ReadBytes(app_->LogFile()) : "<no file>";
        if (std::string(row.logged) == "<record>")
            EXPECT_TRUE(ReadCmtraceRecord(logged).read && ReadCmtraceRecord(logged).message == "x" &&
                        ReadCmtraceRecord(logged).rest == "\r\n")
                << row.name << ": " << logged;
        else if (std::string(row.logged) == "<prefixed>")
            EXPECT_TRUE(std::regex_match(logged, std::regex("\\d{4}-\\d\\d-\\d\\d [^\r\n]* x\r\n"))) << row.name << ": "
                                                                                                   << logged;
        else
            EXPECT_TRUE(logged == row.logged) << row.name << ": " << logged.substr(0, 80);
        DeleteFileW(app_->LogFile().c_str());

        std::string output;
        EXPECT_EQ(Run(L"status", &output), 0u) << row.name << "\n" << output;
        for (const std::string& words : row.said)
            EXPECT_NE(output.find(words), std::string::npos) << row.name << ": " << words << "\n" << output;
        std::string json;
        EXPECT_EQ(Run(L"status --json", &json), 0u) << row.name << "\n" << json;
        std::smatch sources;
        ASSERT_TRUE(std::regex_search(json, sources, std::regex("\"sources\": \\{([^}]*)\\}"))) << json;
        EXPECT_NE(sources[1].str().find("\"" + std::string(row.key) + "\": \"" + row.source + "\""), std::string::npos)
            << row.name << ": " << sources[1];
    }
    DeletePolicy();
}

// collect under a policy: status.txt shows its values and where each key
// comes from; with logging forced off, the advice is the administrator's,
// never "upgradelogctl on".
TEST_F(ToolTest, CollectShowsThePolicy) {
    struct Row {
        const char* name;
        DWORD upgrade;
        std::vector<std::string> inStatus;
        const char* said;
    };
    const Row rows[] = {
        {"on by policy", 1,
         {"Logging: on (the machine's policy: upgrade=1 under HKLM\\SOFTWARE\\Policies\\Vorq\\upgradelog",
          "Policy: HKLM\\SOFTWARE\\Policies\\Vorq\\upgradelog sets upgrade=1, flush=1",
          "  flush: the machine's policy (flush=1)", "  timestamps: logswitch.ini (timestamps=1)",
          "  line format cmtrace (format=cmtrace)", "  format: logswitch.ini (format=cmtrace)"},
         "There was no log file: logging is on"},
        {"off by policy", 0, {"Policy: HKLM\\SOFTWARE\\Policies\\Vorq\\upgradelog sets upgrade=0, flush=1"},
         "upgradelogctl cannot switch it: the machine's policy decides upgrade (upgrade=0 under"},
    };
    for (const Row& row : rows) {
        Reset();
        DeletePolicy();
        SetPolicyDword(L"upgrade", row.upgrade);
        SetPolicyDword(L"flush", 1);
        WriteBytes(settings_, "[log]\r\nupgrade=1\r\ntimestamps=1\r\nformat=cmtrace\r\n");
        const std::wstring archive = folder_ + L"\\policy-" + std::to_wstring(row.upgrade) + L".zip";
        DeleteFileW(archive.c_str());
        std::string output;
        EXPECT_EQ(Run(L"collect --output " + Quoted(archive), &output), 0u) << row.name << "\n" << output;
        EXPECT_NE(output.find(row.said), std::string::npos) << row.name << "\n" << output;
        EXPECT_EQ(output.find("\"upgradelogctl on\""), std::string::npos) << row.name << "\n" << output;
        const std::map<std::string, std::string> entries = ArchiveEntries(ReadBytes(archive));
        ASSERT_EQ(entries.count("status.txt"), 1u) << row.name;
        for (const std::string& line : row.inStatus)
            EXPECT_NE(entries.at("status.txt").find(line), std::string::npos) << row.name << ": " << line << "\n"
                                                                             << entries.at("status.txt");
    }
    DeletePolicy();
}

// on and off under a policy that decides a key they ask for: what already
// holds is done (exit 0, the policy named, the key's line of the file left
// as it was); only a policy that gives another value than asked exits 1,
// naming the value and how a change of the policy reaches this machine,
// with the file as it was. Each key x (the policy gives what on asks / the
// other value / nothing) x (on with the key's option / off).
TEST_F(ToolTest, OnAndOffUnderAPolicyDoWhatHolds) {
    struct Key {
        const wchar_t* name;
        const wchar_t* on;  // on with its option
        DWORD same, other;  // the policy's value that gives what on asks, and one that does not
        const char* line;   // the key's line in the file before
    };
    const Key keys[] = {
        {L"upgrade", L"on", 1, 0, "upgrade=7"},
        {L"timestamps", L"on --timestamps", 1, 0, "timestamps=3"},
        {L"maxsize", L"on --max-size 50", 50, 0, "maxsize=9"},
        {L"flush", L"on --flush", 1, 0, "flush=4"},
        {L"format", L"on --format cmtrace", 1, 0, "format=xml"},
    };
    const std::string before = "[log]\r\nupgrade=7\r\ntimestamps=3\r\nmaxsize=9\r\nflush=4\r\nformat=xml\r\n";
    const std::string conflict = "changed nothing: the machine's policy decides ";
    const std::string applies =
        "An administrator changes it in the policy \"Log update programs\". Under Group Policy, \"gpupdate /force\" "
        "then applies it on this machine; under Intune, a device sync does: the user starts one in the Company "
        "Portal app (Settings, Sync) or in Settings, Accounts, Access work or school, the work account, Info, Sync; "
        "an administrator in the Microsoft Intune admin center (Devices, All devices, the device, Sync)";
    enum Given { Same, Other, Nothing };
    for (const Key& key : keys)
        for (const Given given : {Same, Other, Nothing})
            for (const bool on : {true, false}) {
                const bool upgrade = std::wstring(key.name) == L"upgrade";
                const DWORD value = given == Same ? key.same : key.other;
                const std::string policyValue = Narrow(key.name) + "=" + std::to_string(value);
                const std::string row = Narrow(on ? key.on : L"off") + " under " +
                                        (given == Nothing ? std::string("no policy") : policyValue);
                // What the row expects: the exit code, words said, and whether the key's line stays.
                DWORD exitCode = 0;
                std::vector<std::string> said;
                bool fileAsBefore = false, lineKept = given != Nothing;
                if (given == Nothing)
                    said = {on ? "Logging is on: [log] upgrade=1 in " : "Logging is off: [log] upgrade=0 in "};
                else if (on ? given == Other : upgrade && given == Same) {
                    exitCode = 1;
                    said = {conflict + Narrow(key.name) + " (" + policyValue + " under " +
                                "HKLM\\SOFTWARE\\Policies\\Vorq\\upgradelog), whatever logswitch.ini says. " + applies};
                    fileAsBefore = true;
                } else if (on && upgrade)
                    said = {"Logging is on: the machine's policy gives upgrade=1 under "
                            "HKLM\\SOFTWARE\\Policies\\Vorq\\upgradelog, whatever logswitch.ini says"};
                else if (on)
                    said = {"Logging is on: [log] upgrade=1 in ", "  " + policyValue + " in the machine's policy, as asked"};
                else if (upgrade) {
                    said = {"Logging is off: the machine's policy gives upgrade=0 under "
                            "HKLM\\SOFTWARE\\Policies\\Vorq\\upgradelog, whatever logswitch.ini says; logswitch.ini is "
                            "left as it is"};
                    fileAsBefore = true;
                } else
                    said = {"Logging is off: [log] upgrade=0 in "};
                if (!on && !upgrade) lineKept = true;  // off keeps the other keys whatever the policy

                Reset();
                DeletePolicy();
                if (given != Nothing) SetPolicyDword(key.name, value);
                WriteBytes(settings_, before);
                std::string output;
                EXPECT_EQ(Run(on ? key.on : L"off", &output), exitCode) << row << "\n" << output;
                for (const std::string& words : said)
                    EXPECT_NE(output.find(words), std::string::npos) << row << ": " << words << "\n" << output;
                const std::string after = ReadBytes(settings_);
                if (fileAsBefore) EXPECT_EQ(after, before) << row;
                if (lineKept) EXPECT_NE(after.find(std::string(key.line) + "\r\n"), std::string::npos) << row << "\n" << after;
                if (exitCode == 0 && !fileAsBefore && !(upgrade && given == Same))
                    EXPECT_NE(after.find(on ? "upgrade=1\r\n" : "upgrade=0\r\n"), std::string::npos) << row << "\n" << after;
            }
    DeletePolicy();
}

// Every policy value the DLL ignores is in status --json's warnings, in the
// words status says it, and in policy with its type and size; a usable one
// stays a number there.
TEST_F(ToolTest, StatusJsonNamesEveryIgnoredPolicyValue) {
    Reset();
    DeletePolicy();
    SetPolicyValue(L"upgrade", REG_SZ, Utf16(L"1") + std::string(2, '\0'));
    SetPolicyValue(L"format", REG_DWORD, Dword(2));
    SetPolicyValue(L"maxsize", REG_QWORD, Dword(1) + Dword(0));
    SetPolicyDword(L"flush", 1);
    WriteBytes(settings_, "[log]\r\nupgrade=1\r\n");
    std::string json;
    EXPECT_EQ(Run(L"status --json", &json), 0u) << json;
    for (const std::string& words :
         {std::string("\"policy\": {\"flush\": 1, \"upgrade\": {\"type\": \"REG_SZ\", \"bytes\": 4, \"ignored\": true}, "
                      "\"maxsize\": {\"type\": \"REG_QWORD\", \"bytes\": 8, \"ignored\": true}, \"format\": {\"type\": "
                      "\"REG_DWORD\", \"bytes\": 4, \"value\": 2, \"ignored\": true}}"),
          std::string("\"the value upgrade (REG_SZ of 4 bytes) is ignored, as if it were not there: "
                      "upgradelog.dll reads only a REG_DWORD of 4 bytes\", \"the value maxsize (REG_QWORD of 8 bytes) "
                      "is ignored"),
          std::string("\"the value format=2 is ignored, as if it were not there: upgradelog.dll reads 0 (plain) or 1 "
                      "(cmtrace) for it\"]")})
        EXPECT_NE(json.find(words), std::string::npos) << words << "\n" << json;
    DeletePolicy();
}

namespace {

// The strings of the JSON array `member` in `json`, decoded (JSON's
// escapes, \uXXXX as UTF-16 units), as UTF-8.
std::vector<std::string> JsonStrings(const std::string& json, const std::string& member) {
    std::vector<std::string> strings;
    size_t at = json.find("\"" + member + "\": [");
    if (at == std::string::npos) return strings;
    at = json.find('[', at) + 1;
    while (at < json.size() && json[at] != ']') {
        if (json[at] != '"') {
            ++at;
            continue;
        }
        std::wstring text;
        for (++at; at < json.size() && json[at] != '"'; ++at) {
            if (json[at] != '\\') {
                text += static_cast<wchar_t>(static_cast<unsigned char>(json[at]));
                continue;
            }
            const char escaped = json[++at];
            if (escaped == 'u') {
                text += static_cast<wchar_t>(std::stoul(json.substr(at + 1, 4), nullptr, 16));
                at += 4;
            } else {
                text += escaped == 'n' ? L'\n' : escaped == 'r' ? L'\r' : escaped == 't' ? L'\t' : wchar_t(escaped);
            }
        }
        ++at;
        strings.push_back(Narrow(text));
    }
    return strings;
}

}  // namespace

// status --json's warnings are the problems status names, each in status's
// words and with the line of logswitch.ini it comes from, no more and no
// fewer: every line of status that names something wrong is a warning, and
// every warning is a line of status. The JSON is printable ASCII alone.
TEST_F(ToolTest, StatusJsonWarnsOfEveryProblemStatusNames) {
    const std::wstring other = folder_ + L"\\Other App";
    struct Row {
        const char* name;
        std::function<void()> given;
        size_t warnings;  // besides the one every row has: no DLL beside the tool
    };
    const Row rows[] = {
        {"lines of logswitch.ini not used, one not ASCII",
         [&] { WriteBytes(settings_, "[log]\r\nupgrade=1\r\ntimestamp=1\r\nZo\xC3\xAB=1\r\n[logs]\r\nupgrade=1\r\n"); }, 3},
        {"timestamps with CMTrace records",
         [&] { WriteBytes(settings_, "[log]\r\nupgrade=1\r\ntimestamps=1\r\nformat=cmtrace\r\n"); }, 1},
        {"a switch file too large", [&] { WriteBytes(settings_, SwitchFileOfSize(64 * 1024 + 1, '0')); }, 1},
        {"a policy value ignored",
         [&] { SetPolicyValue(L"upgrade", REG_SZ, Utf16(L"1") + std::string(2, '\0')); }, 1},
        {"the registry views disagree, no DLL beside: uncertain",
         [&] {
             MakeDirectories(other + L"\\ProgramData");
             SetAppPath(other, kOtherBuild.view);
         },
         1},
        {"nothing wrong", [] {}, 0},
    };
    const char* const problemLines[] = {"Warning: ", "Uncertain: ", "Installation directory: none", "logswitch.ini, line ",
                                        "logswitch.ini: ", "timestamps adds no time", "the value ", "Log files: the data directory cannot",
                                        "Policy: HKLM\\SOFTWARE\\Policies\\Vorq\\upgradelog cannot"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        DeletePolicy();
        RemoveTree(other);
        row.given();
        std::string text, json;
        Run(L"status", &text);
        Run(L"status --json", &json);
        EXPECT_TRUE(std::all_of(json.begin(), json.end(), [](char c) { return c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F); }))
            << json;
        const std::vector<std::string> warnings = JsonStrings(json, "warnings");
        EXPECT_EQ(warnings.size(), row.warnings + 1) << json;
        std::vector<std::string> problems;
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            std::string line = text.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            line.erase(0, line.find_first_not_of(' '));
            for (const char* mark : problemLines)
                if (line.rfind(mark, 0) == 0)
                    problems.push_back(line.rfind("Warning: ", 0) == 0 ? line.substr(9) : line);
        }
        EXPECT_EQ(warnings, problems) << text << "\n" << json;
    }
    DeletePolicy();
}

// on --for where the policy switches logging on, which has no end: the end
// cannot hold, so nothing changes (exit 1, the file as it was); a bare on
// under the policy's other keys writes none of them.
TEST_F(ToolTest, OnUnderAPolicyRefusesOnlyWhatCannotHold) {
    struct Row {
        const char* name;
        const wchar_t* policy;
        DWORD value;
        const wchar_t* command;
        DWORD exitCode;
        const char* said;
    };
    const Row rows[] = {
        {"on --for 2d under upgrade=1", L"upgrade", 1, L"on --for 2d --timestamps", 1,
         "changed nothing: the machine's policy keeps logging on with no end (upgrade=1 under "
         "HKLM\\SOFTWARE\\Policies\\Vorq\\upgradelog), so --for cannot end it; \"upgradelogctl on\" without --for "
         "asks for what holds."},
        {"on --for 2d under timestamps=1", L"timestamps", 1, L"on --for 2d --timestamps", 0,
         "  timestamps=1 in the machine's policy, as asked"},
        {"a bare on under timestamps=0: it writes no timestamps", L"timestamps", 0, L"on", 0,
         "  timestamps=0 in the machine's policy, whatever logswitch.ini says"},
        {"a bare on under format=1: it writes no format", L"format", 1, L"on", 0,
         "  format=1 in the machine's policy, whatever logswitch.ini says"},
        {"on --format cmtrace under a format=2 the DLL ignores", L"format", 2, L"on --format cmtrace", 0,
         "  each line is a CMTrace record, with its time (UTC) and thread"},
        {"on --max-size 50 under maxsize=5000, which is no limit", L"maxsize", 5000, L"on --max-size 50", 1,
         "the machine's policy decides maxsize (maxsize=5000 under"},
    };
    const std::string before = "[log]\r\nupgrade=7\r\ntimestamps=3\r\n";
    for (const Row& row : rows) {
        Reset();
        DeletePolicy();
        SetPolicyDword(row.policy, row.value);
        WriteBytes(settings_, before);
        std::string output;
        EXPECT_EQ(Run(row.command, &output), row.exitCode) << row.name << "\n" << output;
        EXPECT_NE(output.find(row.said), std::string::npos) << row.name << "\n" << output;
        if (row.exitCode != 0) EXPECT_EQ(ReadBytes(settings_), before) << row.name;
    }
    DeletePolicy();
}

// A logswitch.ini that is another file's second name, a folder or far too
// large is not read, by the DLL or by status, which says why in a sentence
// and shows nothing of the file's text.
TEST_F(ToolTest, StatusExplainsARefusedSwitchFile) {
    const std::string secret = "[log]\r\nupgrade=1\r\ntimestamps=secret text\r\n";
    struct Row {
        const char* name;
        std::function<void()> make;
        const char* sentence;
    };
    const std::wstring outside = folder_ + L"\\outside.ini";
    const Row rows[] = {
        {"a hard link",
         [&] {
             WriteBytes(outside, secret);
             ASSERT_TRUE(CreateHardLinkW(settings_.c_str(), outside.c_str(), nullptr)) << GetLastError();
         },
         "it has more than one name (a hard link)"},
        {"a folder", [&] { MakeDirectories(settings_); }, "it is a folder, not a file"},
        {"100 MB, sparse",
         [&] {
             WriteBytes(settings_, secret);
             HANDLE file = CreateFileW(settings_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             LARGE_INTEGER end = {};
             end.QuadPart = 100ll << 20;
             EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
             CloseHandle(file);
         },
         "it is larger than 64 KiB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RemoveTree(settings_);
        DeleteFileW(settings_.c_str());
        row.make();
        std::string output;
        EXPECT_EQ(Run(L"status", &output), 0u) << output;
        EXPECT_NE(output.find("Logging: off (logswitch.ini is not read)"), std::string::npos) << output;
        EXPECT_NE(output.find(std::string("logswitch.ini: neither upgradelog.dll nor upgradelogctl reads it: ") +
                              row.sentence),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("secret"), std::string::npos) << output;
        EXPECT_EQ(Run(L"status --json", &output), 0u) << output;
        EXPECT_NE(output.find("\"logging\": false"), std::string::npos) << output;
        EXPECT_EQ(output.find("secret"), std::string::npos) << output;
    }
}

// The command line, as a support engineer types it: any case, options with
// or without '=', each word not understood named; and what `on` writes.
TEST_F(ToolTest, CommandLines) {
    struct Row {
        const wchar_t* arguments;
        DWORD exitCode;
        std::vector<std::string> printed;
        const char* switchFile;  // its bytes afterwards; null: not looked at
    };
    const Row rows[] = {
        {L"ON --For 2D --TIMESTAMPS --max-size=50", 0,
         {"Logging is on", "until ", "(local time, in 2 days)", "lines carry a time", "size limit 50 MB"},
         nullptr},
        {L"on", 0, {"Logging is on"}, "[log]\r\nupgrade=1\r\n"},
        {L"stauts", 2, {"upgradelogctl: unknown command \"stauts\"; did you mean status?", "upgradelogctl --help"},
         nullptr},
        {L"status extra", 2, {"\"status\" does not take \"extra\""}, nullptr},
        {L"status --json=yes", 2, {"\"--json\" takes no value"}, nullptr},
        {L"on --for 3w", 2, {"--for takes hours or days, like 12h or 2d, not \"3w\""}, nullptr},
        {L"on --for", 2, {"upgradelogctl: --for needs a value: hours or days, like 12h or 2d"}, nullptr},
        {L"on --max-size", 2, {"--max-size needs a value: a whole number of megabytes from 1 to 4095"}, nullptr},
        {L"on /for 2d", 2, {"\"on\" does not take \"/for\"; did you mean --for?"}, nullptr},
        {L"on --timestamp", 2, {"\"on\" does not take \"--timestamp\"; did you mean --timestamps?"}, nullptr},
        {L"status -json", 2, {"\"status\" does not take \"-json\"; did you mean --json?"}, nullptr},
        {L"", 2, {"upgradelogctl: no command given", "upgradelogctl --help"}, nullptr},
        {L"colect", 2, {"upgradelogctl: unknown command \"colect\"; did you mean collect?"}, nullptr},
        // Three edits from status: too far for a guess.
        {L"start", 2, {"unknown command \"start\"; the commands are status, on, off, collect, clean, follow and version"},
         nullptr},
        {L"frobnicate", 2,
         {"unknown command \"frobnicate\"; the commands are status, on, off, collect, clean, follow and version"},
         nullptr},
        // A short command with a character left out or put in is guessed;
        // one changed is not ("of" is no guess at on).
        {L"of", 2, {"upgradelogctl: unknown command \"of\"; did you mean off?"}, nullptr},
        {L"onn", 2, {"upgradelogctl: unknown command \"onn\"; did you mean on?"}, nullptr},
        {L"ox", 2, {"unknown command \"ox\"; the commands are status"}, nullptr},
        {L"on --fo 2d", 2, {"\"on\" does not take \"--fo\"; did you mean --for?"}, nullptr},
        {L"on --max-size 0", 2, {"--max-size takes a whole number of megabytes from 1 to 4095, not zero (\"0\")"}, nullptr},
        {L"off --now", 2, {"\"off\" does not take \"--now\""}, nullptr},
        {L"clean --older-than 5h", 2, {"--older-than takes a number of days, like 30d"}, nullptr},
        {L"on --for 2d --for 3d", 2, {"upgradelogctl: --for is given more than once; give it once"}, nullptr},
        {L"on --timestamps --TIMESTAMPS", 2, {"--timestamps is given more than once"}, nullptr},
        {L"on --for 0d", 2, {"--for takes hours or days, like 12h or 2d, not zero (\"0d\")"}, nullptr},
        {L"collect --since 0h", 2, {"--since takes hours or days, like 12h or 2d, not zero (\"0h\")"}, nullptr},
        {L"follow --for 0s", 2, {"--for takes seconds, minutes, hours or days, like 30s, 5m or 2h, not zero (\"0s\")"},
         nullptr},
        {L"follow --for 2w", 2, {"--for takes seconds, minutes, hours or days, like 30s, 5m or 2h, not \"2w\""}, nullptr},
        {L"follow --from-start=yes", 2, {"\"--from-start\" takes no value"}, nullptr},
        {L"folow", 2, {"unknown command \"folow\"; did you mean follow?"}, nullptr},
        {L"-?", 0, {"usage: upgradelogctl <command> [options]", "Exit codes"}, nullptr},
        {L"--version", 0, {"upgradelogctl " + Narrow(UPGRADELOG_TEST_VERSION) + ", " + kThisBuild.bits, "upgradelog.dll next to it: none"},
         nullptr},
        {L"--HELP", 0,
         {"status [--json]", "on [--for <N>h|<N>d] [--timestamps] [--max-size <MB>]", "off",
          "collect [--since <N>h|<N>d] [--output <file.zip>|<folder>]", "(--output <folder>)", "clean [--older-than <N>d] [--dry-run]",
          "follow [--for <N>s|m|h] [--from-start] [--json]", "Exit codes",
          "next to upgradelog.dll", "version",
          std::string("The registry view read here: ") + kThisBuild.bits + " (" + kThisBuild.key + "), this " +
              kThisBuild.bits + " upgradelogctl's own"},
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.arguments));
        Reset();
        std::string output;
        EXPECT_EQ(Run(row.arguments, &output), row.exitCode) << output;
        for (const std::string& text : row.printed) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
        if (row.switchFile) EXPECT_EQ(ReadBytes(settings_), row.switchFile);
        if (row.exitCode == 2) EXPECT_FALSE(Exists(settings_)) << "a command line not understood does nothing";
    }
    // The first row's keys, as the system's reader reads them.
    ASSERT_EQ(Run(L"on --for 2d --timestamps --max-size 50", nullptr), 0u);
    wchar_t until[64];
    GetPrivateProfileStringW(L"log", L"until", L"", until, 64, settings_.c_str());
    EXPECT_TRUE(std::regex_match(Narrow(until), std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"))) << Narrow(until);
    EXPECT_EQ(GetPrivateProfileIntW(L"log", L"timestamps", 0, settings_.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileIntW(L"log", L"maxsize", 0, settings_.c_str()), 50u);
}

// Every key of the table that on writes, by its kind: the option with its
// example value writes the value given, which the DLL's reader reads, status
// shows on its line and status --json in its member; all of them at once
// too. A key whose kind on guesses wrong fails its row.
TEST_F(ToolTest, EveryKeyRoundTripsThroughOnStatusAndJson) {
    using upgradelog::LogKeyKind;
    struct Expected {
        std::wstring written;  // the value in [log]
        std::string json;      // its member's value in status --json
    };
    const auto expected = [](const upgradelog::LogKeyRow& texts, const std::wstring& written) {
        switch (texts.kind) {
        case LogKeyKind::Flag:
            return Expected{L"1", "true"};
        case LogKeyKind::Number:
            return Expected{texts.example, Narrow(texts.example)};
        case LogKeyKind::Duration:
            return Expected{written, "\"" + Narrow(written) + "\""};  // its form is checked below
        case LogKeyKind::Text:
        case LogKeyKind::Choice:
            break;
        }
        return Expected{texts.example, "\"" + Narrow(texts.example) + "\""};
    };
    std::wstring all;
    for (size_t pass = 0; pass <= upgradelog::kLogKeyCount; ++pass) {
        // Each key alone, then every key at once.
        const bool together = pass == upgradelog::kLogKeyCount;
        std::wstring arguments;
        for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k) {
            const upgradelog::LogKeyRow& texts = upgradelog::RowOf(upgradelog::KeyAt(k));
            if (texts.option == nullptr || (!together && k != pass)) continue;
            arguments += L" " + std::wstring(texts.option) + (texts.example ? L" " + std::wstring(texts.example) : L"");
        }
        if (arguments.empty()) continue;
        Reset();
        std::string output, json;
        ASSERT_EQ(Run(L"on" + arguments, &output), 0u) << Narrow(arguments) << "\n" << output;
        ASSERT_EQ(Run(L"status", &output), 0u) << Narrow(arguments) << "\n" << output;
        ASSERT_EQ(Run(L"status --json", &json), 0u) << Narrow(arguments) << "\n" << json;
        for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k) {
            const upgradelog::LogKeyRow& texts = upgradelog::RowOf(upgradelog::KeyAt(k));
            if (texts.option == nullptr || (!together && k != pass)) continue;
            const std::string row = Narrow(texts.option) + (together ? " (all keys at once)" : "");
            wchar_t value[64];
            GetPrivateProfileStringW(L"log", texts.name, L"", value, 64, settings_.c_str());
            const Expected want = expected(texts, value);
            EXPECT_EQ(Narrow(value), Narrow(want.written)) << row;
            if (texts.kind == LogKeyKind::Duration)
                EXPECT_TRUE(std::regex_match(Narrow(value), std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")))
                    << row << ": " << Narrow(value);
            // Its member, once among the keys' members (before policyKey), with the value: a name another
            // key has would show twice.
            const std::string member = "\"" + std::string(texts.json) + "\": ";
            const std::string members = json.substr(0, json.find("\"policyKey\""));
            EXPECT_NE(members.find(member + want.json), std::string::npos) << row << "\n" << json;
            EXPECT_EQ(members.find(member), members.rfind(member)) << row << ": " << member << "twice\n" << json;
            if (texts.status == upgradelog::LogKeyShown::OwnLine) {
                std::string line = Narrow(texts.shown);
                const std::string key = Narrow(texts.name) + "=" + Narrow(value);
                for (size_t at; (at = line.find("{key}")) != std::string::npos;) line.replace(at, 5, key);
                for (size_t at; (at = line.find("{value}")) != std::string::npos;) line.replace(at, 7, Narrow(value));
                EXPECT_NE(output.find("  " + line + "\r\n"), std::string::npos) << row << ": " << line << "\n" << output;
            }
        }
    }
}

// What a new user met, each row from the same start (Reset): what status
// says is wrong, placement said first, and what on does about it.
TEST_F(ToolTest, SaysWhatIsWrong) {
    const std::wstring toolFolder = folder_ + L"\\Tool";
    const std::string view = kThisBuild.key;
    const auto settings = [&](const std::string& bytes) { return [&, bytes] { WriteBytes(settings_, bytes); }; };
    struct Row {
        const char* name;
        std::function<void()> given;
        const wchar_t* arguments;
        DWORD exitCode;
        std::vector<std::string> printed;     // each must appear
        std::vector<std::string> notPrinted;  // none may appear
        std::function<void(const std::string& output)> then;
    };
    const Row rows[] = {
        {"no AppPath and no DLL: the tool's own folder, exit 1 where on refuses", [] { DeleteAppPath(); }, L"status", 1,
         {"Warning: there is no upgradelog.dll next to this program", "Installation directory: " + Narrow(toolFolder),
          "this program's folder: no AppPath value under " + view,
          "Data directory: " + Narrow(toolFolder) + "\\ProgramData (missing)", "Logging: off (no ", "Log files: none"},
         {},
         [&](const std::string& output) {
             EXPECT_EQ(output.rfind("Warning: there is no upgradelog.dll", 0), 0u) << "placement first\n" << output;
             EXPECT_FALSE(Exists(toolFolder + L"\\ProgramData")) << "status changes nothing";
         }},
        {"no AppPath and no DLL: on changes nothing", [] { DeleteAppPath(); }, L"on", 1,
         {"Warning: there is no upgradelog.dll next to this program",
          "upgradelogctl: changed nothing: with no upgradelog.dll next to this program and no AppPath value"},
         {"Logging is on"},
         [&](const std::string&) { EXPECT_FALSE(Exists(toolFolder + L"\\ProgramData")) << "nothing made"; }},
        {"AppPath set: named with its view", nullptr, L"status", 0,
         {"Installation directory: " + Narrow(app_->install), "from the AppPath value under " + view}, {}, nullptr},
        {"a relative AppPath", [] { SetAppPathRaw(REG_SZ, Utf16Bytes(L"App")); }, L"status", 1,
         {"the AppPath value \"App\" under " + view + " is not used, since it is a relative path"}, {}, nullptr},
        {"an unexpanded AppPath", [] { SetAppPathRaw(REG_EXPAND_SZ, Utf16Bytes(L"%ProgramFiles%\\App")); }, L"status",
         1, {"\"%ProgramFiles%\\App\"", "starts with an environment reference, which is not expanded"}, {}, nullptr},
        {"a quoted AppPath", [] { SetAppPathRaw(REG_SZ, Utf16Bytes(L"\"C:\\App\"")); }, L"status", 1,
         {"is in quotes"}, {}, nullptr},
        {"AppPath only in the other view",
         [&] {
             DeleteAppPath();
             SetAppPath(app_->install, kOtherBuild.view);
         },
         L"status", 1,
         {"this program's folder: no AppPath value",
          std::string("Warning: AppPath is set in ") + kOtherBuild.key + " to \"" + Narrow(app_->install) +
              "\", which a " + kOtherBuild.bits + " upgradelog.dll reads",
          "Run the upgradelogctl.exe that is next to the upgradelog.dll the update programs load"},
         {}, nullptr},
        {"no DLL next to the tool, said first", nullptr, L"status", 0,
         {"Warning: there is no upgradelog.dll next to this program"}, {},
         [](const std::string& output) { EXPECT_EQ(output.rfind("Warning: ", 0), 0u) << output; }},
        {"the other build's DLL next to the tool",
         [&] { CopyFileW(UPGRADELOG_TEST_OTHER_DLL, (toolFolder + L"\\upgradelog.dll").c_str(), FALSE); }, L"status",
         0,
         {std::string("AppPath read in the registry view ") + kOtherBuild.bits + " (" + kOtherBuild.key +
          "), which the " + kOtherBuild.bits + " upgradelog.dll next to this program reads"},
         {"they read different registry views"}, nullptr},
        {"version names the DLL next to the tool",
         [&] { CopyFileW(UPGRADELOG_TEST_OTHER_DLL, (toolFolder + L"\\upgradelog.dll").c_str(), FALSE); },
         L"version", 0, {"upgradelog.dll next to it: " + Narrow(UPGRADELOG_TEST_VERSION), std::string(", ") + kOtherBuild.bits},
         {}, nullptr},
        {"the DLL of this build next to the tool: no warning",
         [&] { CopyFileW(LibraryUnderTest().c_str(), (toolFolder + L"\\upgradelog.dll").c_str(), FALSE); },
         L"status", 0, {"Installation directory: "}, {"Warning"}, nullptr},
        {"an AppPath with a typo: said first, nothing made", [&] { SetAppPath(folder_ + L"\\Missing\\Ap"); }, L"status",
         0,
         {"Warning: the installation directory " + Narrow(folder_) +
          "\\Missing\\Ap that AppPath names is not there: if AppPath has a typo, correct it"},
         {},
         [&](const std::string& output) {
             EXPECT_EQ(output.rfind("Warning: the installation directory", 0), 0u) << output;
             EXPECT_FALSE(Exists(folder_ + L"\\Missing")) << "status changes nothing";
         }},
        {"on makes a missing installation directory, saying so once it is made",
         [&] { SetAppPath(folder_ + L"\\Missing\\App"); }, L"on", 0,
         {"The installation directory " + Narrow(folder_) +
          "\\Missing\\App that AppPath names was not there and has been made, as the next program that loads "
          "upgradelog.dll would make it: if AppPath has a typo, correct it under " + view + "."},
         {"Warning: the installation directory", "is not there"},
         [&](const std::string& output) {
             EXPECT_LT(output.find("Logging is on"), output.find("The installation directory")) << output;
             EXPECT_EQ(SwitchValue(folder_ + L"\\Missing\\App\\ProgramData\\logswitch.ini"), 1u);
         }},
        {"ProgramData a file: on says what to do",
         [&] {
             RemoveTree(app_->data);
             WriteBytes(app_->data, "not a folder");
         },
         L"on", 1,
         {"upgradelogctl: cannot use " + Narrow(app_->data) + ": it is a file, not a folder: move or delete that file"},
         {}, [&](const std::string&) { EXPECT_EQ(ReadBytes(app_->data), "not a folder"); }},
        {"ProgramData a file: status says refused, not missing",
         [&] {
             RemoveTree(app_->data);
             WriteBytes(app_->data, "not a folder");
         },
         L"status", 0, {"Data directory: " + Narrow(app_->data) + " (refused: it is a file, not a folder"},
         {"(missing"}, nullptr},
        {"until in the past", settings("[log]\r\nupgrade=1\r\nuntil=2020-01-01T00:00:00Z\r\n"), L"status", 0,
         {"Logging: off (expired at 2020-01-0", " local time, until=2020-01-01T00:00:00Z)\r\n"}, {"(local time;"}, nullptr},
        {"until malformed", settings("[log]\r\nupgrade=1\r\nuntil=next week\r\n"), L"status", 0,
         {"Logging: off (until=next week is not a time of the form YYYY-MM-DDTHH:MM:SSZ, and an end was asked for)"}, {},
         nullptr},
        {"upgrade= that is no number", settings("[log]\r\nupgrade=yes\r\n"), L"status", 0,
         {"Logging: off ([log] upgrade=yes is not a number, which the system's reader reads as 0"}, {}, nullptr},
        {"a size that is no size", settings("[log]\r\nupgrade=1\r\nmaxsize=50MB\r\n"), L"status", 0,
         {"Logging: on", "no size limit: maxsize=50MB is not a whole number of megabytes from 1 to 4095"}, {}, nullptr},
        {"the keys while on", settings("[log]\r\nupgrade=1\r\ntimestamps=1\r\nmaxsize=50\r\n"), L"status", 0,
         {"lines carry a time (timestamps=1)", "size limit 50 MB (maxsize=50)"}, {}, nullptr},
        {"the keys while off are not shown", settings("[log]\r\nupgrade=0\r\ntimestamps=1\r\nmaxsize=50\r\n"),
         L"status", 0, {"Logging: off ([log] upgrade=0)"}, {"lines carry", "size limit"}, nullptr},
        {"UTF-16 without a mark", settings(Utf16Bytes(L"[log]\r\nupgrade=1\r\n", false)), L"status", 0,
         {"Logging: off", "logswitch.ini: it looks like UTF-16 text without a byte-order mark"}, {}, nullptr},
        {"larger than 64 KiB", settings(SwitchFileOfSize(64 * 1024 + 1, '1')), L"status", 0,
         {"logswitch.ini: neither upgradelog.dll nor upgradelogctl reads it: it is larger than 64 KiB"}, {}, nullptr},
        {"on for a while, said as given", nullptr, L"on --for 36h", 0, {"(local time, in 36 hours)"}, {}, nullptr},
        {"right after on --for 2d, status says 2 days",
         [&] { ASSERT_EQ(Run(L"on --for 2d", nullptr), 0u); }, L"status", 0, {"(local time, in 2 days)"}, {}, nullptr},
        {"AppPath with forward slashes is used",
         [&] {
             std::wstring slashed = app_->install;
             for (wchar_t& c : slashed)
                 if (c == L'\\') c = L'/';
             SetAppPath(slashed);
         },
         L"on", 0, {"Logging is on: [log] upgrade=1 in " + Narrow(settings_)}, {"relative"}, nullptr},
        {"AppPath with no drive letter", [&] { SetAppPath(app_->install.substr(2)); }, L"status", 1,
         {"is not used, since it has no drive letter, so it names a folder on whatever drive is current"}, {},
         nullptr},
        {"UTF-16 big-endian with its mark", settings("\xFE\xFF" + Utf16BigEndian(L"[log]\r\nupgrade=1\r\n")),
         L"status", 0, {"Logging: off", "logswitch.ini: it is UTF-16 big-endian (its byte-order mark is FE FF)"},
         {"UTF-16 with a byte-order mark)"}, nullptr},
        {"UTF-16 big-endian: on leaves it", settings("\xFE\xFF" + Utf16BigEndian(L"[log]\r\nupgrade=0\r\n")),
         L"on", 1, {"untouched: it is UTF-16 big-endian"}, {}, nullptr},
        {"on until a time: status", settings("[log]\r\nupgrade=1\r\nuntil=9999-01-01T00:00:00Z\r\n"), L"status", 0,
         {"Logging: on until 9999-01-0"}, {}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        if (row.given) row.given();
        std::string output;
        EXPECT_EQ(Run(row.arguments, &output), row.exitCode) << output;
        for (const std::string& text : row.printed) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
        for (const std::string& text : row.notPrinted)
            EXPECT_EQ(output.find(text), std::string::npos) << text << "\n" << output;
        if (row.then) row.then(output);
    }
}

// Only the names the DLL gives its logs are logs: upgrade_, decimal digits,
// .log, without regard to case. Anything else the pattern matches is shown
// apart with every character outside printable ASCII escaped, and is never
// counted, deleted or put into an archive, though status.txt names it.
TEST_F(ToolTest, OnlyTheLibrarysOwnNamesAreLogs) {
    struct Row {
        std::wstring name;
        bool folder;
        bool log;
        std::string shown;  // as status shows it
    };
    const Row rows[] = {
        {L"upgrade_12.log", false, true, "upgrade_12.log"},
        {L"UPGRADE_12.LOG", false, true, "UPGRADE_12.LOG"},
        {L"upgrade_.log", false, false, "upgrade_.log"},
        {L"upgrade_12a.log", false, false, "upgrade_12a.log"},
        {L"upgrade_1\u00A0.log", false, false, "upgrade_1\\xA0.log"},
        {L"upgrade_4\u202Egol.txt.log", false, false, "upgrade_4\\u202Egol.txt.log"},
        {L"upgrade_3.log", true, false, "upgrade_3.log"},
    };
    const std::string apart = "Not made by upgradelog.dll, though named like its logs";
    for (const Row& row : rows) {
        const std::string name = Narrow(row.name);
        SCOPED_TRACE(row.shown);
        Reset();
        WriteBytes(settings_, kLoggingOn);
        const std::wstring path = app_->data + L"\\" + row.name;
        if (row.folder) {
            MakeDirectories(path);
        } else {
            WriteBytes(path, "a line\r\n");
            SetAge(path, 400);
        }

        std::string output;
        EXPECT_EQ(Run(L"status", &output), 0u) << output;
        EXPECT_EQ(output.find("Log files, newest first:") != std::string::npos, row.log) << output;
        EXPECT_EQ(output.find(apart) != std::string::npos, !row.log) << output;
        EXPECT_NE(output.find((row.log ? Narrow(app_->data) + "\\" : "  ") + row.shown + (row.log ? "" : "\r\n")),
                  std::string::npos)
            << output;
        for (unsigned char c : output) EXPECT_TRUE(c < 0x80) << "printable ASCII only:\n" << output;
        EXPECT_EQ(Run(L"status --json", &output), 0u) << output;
        EXPECT_NE(output.find(row.log ? "\"logs\": [{\"name\"" : "\"logs\": []"), std::string::npos) << output;
        EXPECT_NE(output.find("\"otherFiles\": [" + std::string(row.log ? "]" : "\"")), std::string::npos) << output;

        const std::wstring archive = folder_ + L"\\bundle.zip";
        DeleteFileW(archive.c_str());
        EXPECT_EQ(Run(L"collect --output " + Quoted(archive), &output), 0u) << output;
        const std::map<std::string, std::string> entries = ArchiveEntries(ReadBytes(archive));
        EXPECT_EQ(entries.count(name), row.log ? 1u : 0u);
        EXPECT_EQ(entries.size(), row.log ? 3u : 2u) << "logswitch.ini, status.txt and the log";
        ASSERT_EQ(entries.count("status.txt"), 1u);
        EXPECT_NE(entries.at("status.txt").find(row.shown), std::string::npos) << entries.at("status.txt");
        EXPECT_EQ(entries.at("status.txt").find(apart) != std::string::npos, !row.log) << entries.at("status.txt");

        EXPECT_EQ(Run(L"clean", &output), 0u) << output;
        EXPECT_EQ(Exists(path), !row.log) << output;
        EXPECT_EQ(output.find("Deleted ") != std::string::npos, row.log) << output;
    }
}

// A logswitch.ini larger than any the DLL reads (here 100 MB, sparse) is
// left out of the archive, which holds the logs, and status.txt says why.
TEST_F(ToolTest, CollectLeavesOutAnOversizedSwitchFile) {
    WriteBytes(app_->data + L"\\upgrade_5.log", "five\r\n");
    HANDLE file = CreateFileW(settings_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    DWORD written = 0;
    WriteFile(file, kLoggingOn, sizeof(kLoggingOn) - 1, &written, nullptr);
    LARGE_INTEGER size = {};
    size.QuadPart = 100LL << 20;
    ASSERT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);

    const std::wstring archive = folder_ + L"\\bundle.zip";
    std::string output;
    EXPECT_EQ(Run(L"collect --output " + Quoted(archive), &output), 0u) << output;
    EXPECT_NE(output.find("Left out logswitch.ini: it is larger than 64 KiB"), std::string::npos) << output;
    const std::map<std::string, std::string> entries = ArchiveEntries(ReadBytes(archive));
    EXPECT_EQ(entries.count("logswitch.ini"), 0u);
    EXPECT_EQ(entries.count("upgrade_5.log") ? entries.at("upgrade_5.log") : "", "five\r\n");
    ASSERT_EQ(entries.count("status.txt"), 1u);
    EXPECT_NE(entries.at("status.txt").find("  logswitch.ini: it is larger than 64 KiB"), std::string::npos)
        << entries.at("status.txt");
    EXPECT_LT(ReadBytes(archive).size(), 64u * 1024) << "none of its bytes";
}

// Another user's program holds the data directory open for listing,
// sharing only writing and deleting, while the DLL loads and logs and
// while the tool runs each command: the DLL logs, on and off do their
// work, and what must list says the folder is held, never that there are
// no logs, and exits 1.
TEST_F(ToolTest, TheDataDirectoryHeldByAnotherProgram) {
    WriteBytes(settings_, kLoggingOn);
    WriteBytes(app_->data + L"\\upgrade_7.log", "seven\r\n");
    SetAge(app_->data + L"\\upgrade_7.log", 400);
    const std::wstring heldName = L"upgradelog-test-held", letGoName = L"upgradelog-test-let-go";
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, heldName.c_str());
    HANDLE letGo = CreateEventW(nullptr, TRUE, FALSE, letGoName.c_str());
    std::wstring commandLine = Quoted(ProgramFolder() + L"\\folder_holder.exe") + L" " + Quoted(app_->data) + L" " +
                               heldName + L" " + letGoName;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION holder = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &holder));
    ASSERT_EQ(WaitForSingleObject(held, 60000), WAIT_OBJECT_0);
    // The premise: an open that asks to list the folder is refused.
    HANDLE listing = CreateFileW(app_->data.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_EQ(listing, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (listing != INVALID_HANDLE_VALUE) CloseHandle(listing);

    std::string output;
    ASSERT_EQ(RunProcess(Quoted(ProgramFolder() + L"\\log_host.exe") + L" " + Quoted(LibraryUnderTest()) + L" held",
                         &output),
              0u);
    std::smatch pid;
    ASSERT_TRUE(std::regex_search(output, pid, std::regex("pid (\\d+)"))) << output;
    EXPECT_EQ(ReadBytes(app_->data + L"\\" + LogFileName(std::stoul(pid[1]))), "held\r\n") << "the DLL logs";

    EXPECT_EQ(Run(L"off", &output), 0u) << output;
    EXPECT_EQ(GetPrivateProfileIntW(L"log", L"upgrade", 12345, settings_.c_str()), 0u);
    EXPECT_EQ(Run(L"on", &output), 0u) << output;
    EXPECT_EQ(GetPrivateProfileIntW(L"log", L"upgrade", 12345, settings_.c_str()), 1u);

    const std::string said = "another program has the folder open and does not let others read it";
    for (const wchar_t* command : {L"status", L"status --json", L"clean", L"collect --output bundle.zip"}) {
        SCOPED_TRACE(Narrow(command));
        EXPECT_EQ(RunProcess(Quoted(tool_) + L" " + command, &output, folder_), 1u) << output;
        EXPECT_NE(output.find(said), std::string::npos) << output;
        EXPECT_EQ(output.find("none"), std::string::npos) << output;
    }
    EXPECT_NE(output.find("the data directory " + Narrow(app_->data) + " cannot be listed"), std::string::npos) << output;
    EXPECT_TRUE(Exists(app_->data + L"\\upgrade_7.log")) << "clean deleted nothing";
    EXPECT_FALSE(Exists(folder_ + L"\\bundle.zip")) << "collect wrote no archive";
    EXPECT_EQ(Run(L"status --json", &output), 1u) << output;
    EXPECT_NE(output.find("\"logsListed\": false, \"whyLogsNotListed\": \"another program"), std::string::npos) << output;

    SetEvent(letGo);
    WaitForSingleObject(holder.hProcess, 60000);
    CloseHandle(holder.hProcess);
    CloseHandle(holder.hThread);
    CloseHandle(held);
    CloseHandle(letGo);
    EXPECT_EQ(Run(L"status", &output), 0u) << output;
    EXPECT_NE(output.find("upgrade_7.log"), std::string::npos) << output;
}

// The tool switches the installation that the DLL beside it uses: AppPath
// is read in that DLL's registry view, whichever build the tool is; with no
// DLL beside it, in the tool's own view; and when that leaves the answer
// open (the views disagree), nothing is changed and the exit code says so.
TEST_F(ToolTest, SwitchesTheInstallationOfTheDllBesideIt) {
    const std::wstring toolFolder = folder_ + L"\\Tool";
    const std::wstring a = app_->install;             // an installation
    const std::wstring b = folder_ + L"\\Other App";  // another one
    enum Dll { NoDll, Dll32, Dll64 };
    enum Lands { InA, InB, InTool, Nowhere };
    struct Row {
        const char* name;
        Dll dll;
        const std::wstring* view64;  // AppPath in the 64-bit view, or null
        const std::wstring* view32;  // in the 32-bit view
        Lands lands;
        std::vector<std::string> printed;  // by on
        const char* viewShown;             // in status
    };
    const std::string dll32 = "32-bit (HKLM\\SOFTWARE\\WOW6432Node\\Vorq (32-bit view)), which the 32-bit "
                              "upgradelog.dll next to this program reads";
    const std::string dll64 =
        "64-bit (HKLM\\SOFTWARE\\Vorq (64-bit view)), which the 64-bit upgradelog.dll next to this program reads";
    const std::string own = std::string(kThisBuild.bits) + " (" + kThisBuild.key + "), this " + kThisBuild.bits +
                            " upgradelogctl's own, since there is no upgradelog.dll next to it";
    // With no DLL beside it, the tool reads its own view: AppPath there alone is used, in the other alone not.
    const bool is32 = sizeof(void*) == 4;
    const std::wstring* const aInOwn64 = is32 ? nullptr : &a;
    const std::wstring* const aInOwn32 = is32 ? &a : nullptr;
    const std::wstring* const bInOther64 = is32 ? &b : nullptr;
    const std::wstring* const bInOther32 = is32 ? nullptr : &b;
    const std::string onlyOther = "Warning: AppPath is set in HKLM\\SOFTWARE\\";
    const Row rows[] = {
        {"32-bit DLL, AppPath in the 64-bit view only", Dll32, &a, nullptr, InTool,
         {onlyOther + "Vorq (64-bit view) to \"" + Narrow(a) + "\", which a 64-bit upgradelog.dll reads, but the "
                      "32-bit upgradelog.dll next to this program reads HKLM\\SOFTWARE\\WOW6432Node\\Vorq"},
         dll32.c_str()},
        {"32-bit DLL, AppPath in the 32-bit view only", Dll32, nullptr, &b, InB, {}, dll32.c_str()},
        {"32-bit DLL, the same AppPath in both", Dll32, &a, &a, InA, {}, dll32.c_str()},
        {"32-bit DLL, AppPath differing between the views", Dll32, &a, &b, InB, {}, dll32.c_str()},
        {"32-bit DLL, no AppPath", Dll32, nullptr, nullptr, InTool, {}, dll32.c_str()},
        {"64-bit DLL, AppPath in the 64-bit view only", Dll64, &a, nullptr, InA, {}, dll64.c_str()},
        {"64-bit DLL, AppPath in the 32-bit view only", Dll64, nullptr, &b, InTool,
         {onlyOther + "WOW6432Node\\Vorq (32-bit view) to \"" + Narrow(b) + "\", which a 32-bit upgradelog.dll reads"},
         dll64.c_str()},
        {"64-bit DLL, the same AppPath in both", Dll64, &a, &a, InA, {}, dll64.c_str()},
        {"64-bit DLL, AppPath differing between the views", Dll64, &a, &b, InA, {}, dll64.c_str()},
        {"64-bit DLL, no AppPath", Dll64, nullptr, nullptr, InTool, {}, dll64.c_str()},
        {"no DLL, AppPath in the tool's own view only", NoDll, aInOwn64, aInOwn32, InA, {}, own.c_str()},
        {"no DLL, AppPath in the other view only", NoDll, bInOther64, bInOther32, Nowhere,
         {"upgradelogctl: changed nothing: with no upgradelog.dll next to this program and no AppPath value"},
         own.c_str()},
        {"no DLL, the same AppPath in both", NoDll, &a, &a, InA, {}, own.c_str()},
        {"no DLL, AppPath differing between the views", NoDll, &a, &b, Nowhere,
         {"upgradelogctl: changed nothing: AppPath is \"" + Narrow(is32 ? b : a) + "\" under " + kThisBuild.key +
          " but \"" + Narrow(is32 ? a : b) + "\" under " + kOtherBuild.key +
          ", and with no upgradelog.dll next to this program there is no telling which"},
         own.c_str()},
        {"no DLL, no AppPath", NoDll, nullptr, nullptr, Nowhere, {"changed nothing"}, own.c_str()},
    };
    const auto switchFile = [&](Lands lands) {
        return (lands == InA ? a : lands == InB ? b : toolFolder) + L"\\ProgramData\\logswitch.ini";
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        RemoveTree(b);
        DeleteAppPath();
        if (row.view64) SetAppPath(*row.view64, KEY_WOW64_64KEY);
        if (row.view32) SetAppPath(*row.view32, KEY_WOW64_32KEY);
        if (row.dll != NoDll)
            ASSERT_TRUE(CopyFileW(row.dll == Dll32 ? UPGRADELOG_TEST_SHIPPED_DLL : UPGRADELOG_TEST_WIN64_DLL,
                                  (toolFolder + L"\\upgradelog.dll").c_str(), FALSE));
        std::string output;
        EXPECT_EQ(Run(L"on", &output), row.lands == Nowhere ? 1u : 0u) << output;
        for (const Lands where : {InA, InB, InTool})
            EXPECT_EQ(Exists(switchFile(where)), where == row.lands) << Narrow(switchFile(where)) << "\n" << output;
        if (row.lands != Nowhere) {
            EXPECT_NE(output.find("Logging is on: [log] upgrade=1 in " + Narrow(switchFile(row.lands))),
                      std::string::npos)
                << output;
            EXPECT_EQ(SwitchValue(switchFile(row.lands)), 1u);
        }
        EXPECT_EQ(output.find("they read different registry views"), std::string::npos) << output;
        for (const std::string& text : row.printed) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;

        const bool uncertain = row.dll == NoDll && row.view64 && row.view32 && row.view64 != row.view32;
        // status exits 1 exactly where on refuses: no update program would read what it shows.
        EXPECT_EQ(Run(L"status", &output), row.lands == Nowhere ? 1u : 0u) << output;
        EXPECT_NE(output.find(std::string("AppPath read in the registry view ") + row.viewShown), std::string::npos)
            << output;
        EXPECT_EQ(output.find("Uncertain: ") != std::string::npos, uncertain) << output;
    }
}

// Every command of the table as its setup says, with the registry views
// disagreeing and no DLL beside the tool (which installation the update
// programs use cannot be told): one that needs the data directory exits 1
// without running, saying why, and leaves everything as it was; status
// names the doubt and exits 1; one that needs nothing runs.
TEST_F(ToolTest, EveryCommandsSetupIsHonoured) {
    const std::wstring b = folder_ + L"\\Other App";
    const std::wstring out = folder_ + L"\\Out";
    for (const upgradelogctl::Command& command : upgradelogctl::Commands()) {
        const std::string row = Narrow(command.name);
        Reset();
        RemoveTree(b);
        RemoveTree(out);
        MakeDirectories(out);
        MakeDirectories(b + L"\\ProgramData");
        SetAppPath(b, kOtherBuild.view);
        const std::wstring log = app_->data + L"\\upgrade_7.log";
        WriteBytes(log, "a line\r\n");
        SetAge(log, 90);
        std::string output;
        const DWORD code = RunProcess(Quoted(tool_) + L" " + command.name, &output, out);
        const bool certain = (command.needs & upgradelogctl::kCertainInstallation) != 0;
        EXPECT_EQ(code, certain ? 1u : 0u) << row << "\n" << output;
        if (certain && (command.needs & upgradelogctl::kGently) == 0) {
            // Refused before it ran: the placement's warnings, then the refusal, and nothing else.
            std::vector<std::string> lines;
            for (size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1)
                lines.push_back(output.substr(at, end - at));
            ASSERT_FALSE(lines.empty()) << row;
            EXPECT_EQ(lines.back().rfind("upgradelogctl: ", 0), 0u) << row << "\n" << output;
            for (size_t i = 0; i + 1 < lines.size(); ++i)
                EXPECT_EQ(lines[i].rfind("Warning: ", 0), 0u) << row << ": " << lines[i];
        }
        EXPECT_FALSE(Exists(settings_)) << row;
        EXPECT_FALSE(Exists(b + L"\\ProgramData\\logswitch.ini")) << row;
        EXPECT_EQ(ReadBytes(log), "a line\r\n") << row;
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((out + L"\\*.zip").c_str(), &found);
        EXPECT_EQ(search, INVALID_HANDLE_VALUE) << row << ": wrote " << Narrow(found.cFileName);
        if (search != INVALID_HANDLE_VALUE) FindClose(search);
    }
}

// collect --output, as people type it: a folder gets the archive inside it;
// a missing folder, with or without its closing backslash, says what to do
// and leaves nothing behind (a last part without an extension is a folder
// meant: taken for a file's name, a fleet's run against a missing folder of
// a share would leave one archive at its root); and a bare collect whose default name is
// taken (another run in the same second) takes the next free number.
TEST_F(ToolTest, CollectOutputNamesAsTyped) {
    const std::wstring out = folder_ + L"\\Out";
    const std::wstring missing = folder_ + L"\\Nope";
    const std::wstring linked = folder_ + L"\\Linked", protectedFolder = folder_ + L"\\Protected";
    MakeDirectories(protectedFolder);
    MakeUnixSymbolicLink(linked, protectedFolder);
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(computer, &length));
    const std::string defaultName = "upgradelog-" + Narrow(computer) + "-\\d{8}-\\d{6}(-\\d+)?\\.zip";
    struct Row {
        const char* name;
        std::wstring output;
        DWORD exitCode;
        std::string lands;  // a pattern of the archive's name in Out; empty: none anywhere
        std::vector<std::string> printed;
        const wchar_t* present = nullptr;  // a file of Out made first, left as it was
    };
    const Row rows[] = {
        {"a name without an extension, not there: a folder meant", L"ticket", 1, "",
         {"upgradelogctl: wrote no archive: the folder " + Narrow(out) + "\\ticket is not there; make it first (mkdir " +
              Narrow(out) + "\\ticket), or give the archive's own name with .zip (--output " + Narrow(out) +
              "\\ticket.zip)"}},
        {"a name without an extension that is a file", L"ticket", 1, "",
         {"upgradelogctl: wrote no archive: " + Narrow(out) + "\\ticket is a file, not a folder: name a folder, or give "
          "the archive's own name with .zip (--output "}, L"ticket"},
        {"a name with .zip", out + L"\\bundle.zip", 0, "bundle\\.zip", {"Wrote " + Narrow(out) + "\\bundle.zip ("}},
        {"another extension is kept", L"ticket.bin", 0, "ticket\\.bin", {"Wrote "}},
        {"a folder", out, 0, defaultName, {Narrow(out) + " is a folder: the archive went inside it"}},
        {"a folder with a closing backslash", out + L"\\", 0, defaultName, {"is a folder: the archive went inside it"}},
        {"a file in a missing folder", missing + L"\\ticket.zip", 1, "",
         {"upgradelogctl: cannot create " + Narrow(missing) + "\\ticket.zip: the folder " + Narrow(missing) +
          " is not there; make it first (mkdir ", "), or name a folder that is there with --output"}},
        {"a missing folder", missing + L"\\", 1, "", {"the folder " + Narrow(missing) + " is not there; make it first"}},
        // A Unix symbolic link to a folder stands in for a junction: never followed.
        {"a link to a folder", linked, 1, "", {"is a junction or symbolic link, which collect never writes through"}},
        {"a link to a folder, with a closing backslash", linked + L"\\", 1, "",
         {"is a junction or symbolic link, which collect never writes through"}},
        // Only the last part of a path is opened as a reparse point on
        // Windows: the file's folder is opened itself.
        {"a file in a link to a folder", linked + L"\\ticket.zip", 1, "",
         {Narrow(linked) + " is a junction or symbolic link, which collect never writes through"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RemoveTree(out);
        MakeDirectories(out);
        if (row.present) WriteBytes(out + L"\\" + row.present, "mine");
        std::string output;
        EXPECT_EQ(RunProcess(Quoted(tool_) + L" collect --output " + Quoted(row.output), &output, out), row.exitCode)
            << output;
        for (const std::string& text : row.printed) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
        std::vector<std::string> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((out + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(Narrow(found.cFileName));
            while (FindNextFileW(search, &found));
            FindClose(search);
        }
        if (row.present) {
            EXPECT_EQ(names, std::vector<std::string>{Narrow(row.present)}) << output;
            EXPECT_EQ(ReadBytes(out + L"\\" + row.present), "mine");
        } else if (row.lands.empty()) {
            EXPECT_TRUE(names.empty()) << output;
            EXPECT_FALSE(Exists(missing)) << "nothing made";
        } else {
            ASSERT_EQ(names.size(), 1u) << output;
            EXPECT_TRUE(std::regex_match(names[0], std::regex(row.lands))) << names[0];
            EXPECT_EQ(ReadBytes(out + L"\\" + Wide(names[0])).substr(0, 4), "PK\x03\x04");
        }
        WIN32_FIND_DATAW inside;
        HANDLE followed = FindFirstFileW((protectedFolder + L"\\*.zip").c_str(), &inside);
        EXPECT_EQ(followed, INVALID_HANDLE_VALUE) << "an archive went through the link";
        if (followed != INVALID_HANDLE_VALUE) FindClose(followed);
    }
    RemoveLink(linked);

    // The default names of this second and the next few are taken, as by
    // other runs: a bare collect still writes its archive, and says where.
    RemoveTree(out);
    MakeDirectories(out);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    for (int second = 0; second < 5; ++second) {
        ULARGE_INTEGER ticks = {{now.dwLowDateTime, now.dwHighDateTime}};
        ticks.QuadPart += static_cast<ULONGLONG>(second) * 10000000;
        const FILETIME then = {ticks.LowPart, ticks.HighPart};
        SYSTEMTIME utc, local;
        FileTimeToSystemTime(&then, &utc);
        SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
        wchar_t stamp[32];
        swprintf(stamp, 32, L"%04u%02u%02u-%02u%02u%02u", local.wYear, local.wMonth, local.wDay, local.wHour,
                 local.wMinute, local.wSecond);
        WriteBytes(out + L"\\upgradelog-" + computer + L"-" + stamp + L".zip", "taken");
    }
    std::string output;
    ASSERT_EQ(RunProcess(Quoted(tool_) + L" collect", &output, out), 0u) << output;
    std::smatch wrote;
    ASSERT_TRUE(std::regex_search(output, wrote, std::regex("Wrote (.*-2\\.zip) \\("))) << output;
    EXPECT_EQ(ReadBytes(Wide(wrote[1])).substr(0, 4), "PK\x03\x04");
    // The same in a folder --output names: the archive made relative to
    // it takes another name too, and every name taken keeps its bytes.
    std::string inFolder;
    ASSERT_EQ(RunProcess(Quoted(tool_) + L" collect --output " + Quoted(out), &inFolder, folder_), 0u) << inFolder;
    std::smatch wroteInFolder;
    ASSERT_TRUE(std::regex_search(inFolder, wroteInFolder, std::regex("Wrote (.*-\\d+\\.zip) \\("))) << inFolder;
    EXPECT_NE(wroteInFolder[1].str(), wrote[1].str()) << inFolder;
    EXPECT_EQ(ReadBytes(Wide(wroteInFolder[1])).substr(0, 4), "PK\x03\x04");
    int taken = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((out + L"\\*.zip").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do
        if (ReadBytes(out + L"\\" + found.cFileName) == "taken") ++taken;
    while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(taken, 5) << "every name taken keeps its bytes";
}

// Every command a message suggests works from where the user is: in each
// state, each command's output is searched for "upgradelogctl <command>",
// and that command is run in the same state, where it must succeed.
TEST_F(ToolTest, EveryAdviceWorksFromWhereTheUserIs) {
    const auto settings = [&](const std::string& bytes) { return [&, bytes] { WriteBytes(settings_, bytes); }; };
    struct State {
        const char* name;
        std::function<void()> given;
    };
    const State states[] = {
        {"as set up: logging off, no switch file", [] {}},
        {"the tool alone, no AppPath", [] { DeleteAppPath(); }},
        {"a switch file over 64 KiB", settings(SwitchFileOfSize(64 * 1024 + 1, '0'))},
        {"UTF-16 without a mark", settings(Utf16(L"[log]\r\nupgrade=0\r\n"))},
        {"UTF-16 big-endian", settings("\xFE\xFF" + Utf16BigEndian(L"[log]\r\nupgrade=0\r\n"))},
        {"upgrade= that is no number", settings("[log]\r\nupgrade=yes\r\n")},
        {"until in the past", settings("[log]\r\nupgrade=1\r\nuntil=2020-01-01T00:00:00Z\r\n")},
        {"no data directory", [&] { RemoveTree(app_->data); }},
        {"AppPath naming a missing folder", [&] { SetAppPath(folder_ + L"\\Missing\\App"); }},
        {"ProgramData a file",
         [&] {
             RemoveTree(app_->data);
             WriteBytes(app_->data, "not a folder");
         }},
        {"AppPath differing between the views, no DLL",
         [&] { SetAppPath(folder_ + L"\\Missing\\Other", kOtherBuild.view); }},
        {"AppPath only in the other view, no DLL",
         [&] {
             DeleteAppPath();
             SetAppPath(app_->install, kOtherBuild.view);
         }},
    };
    const std::wstring archive = folder_ + L"\\walk.zip";
    const std::regex suggested(
        "upgradelogctl(?:\\.exe\")? ((?:--help|status|on|off|collect|clean|version)(?: --[a-z-]+(?: \\d+[hd])?)*)");
    size_t walked = 0;
    for (const State& state : states) {
        for (const wchar_t* command : {L"status", L"on", L"off", L"collect", L"clean --dry-run"}) {
            const std::string where = std::string(state.name) + ", after " + Narrow(command);
            Reset();
            state.given();
            DeleteFileW(archive.c_str());
            std::string output;
            RunByPath(std::wstring(command) + (std::wstring(command) == L"collect" ? L" --output " + Quoted(archive) : L""),
                      &output);
            std::set<std::string> advice;
            for (std::sregex_iterator it(output.begin(), output.end(), suggested), end; it != end; ++it)
                advice.insert((*it)[1]);
            for (const std::string& next : advice) {
                Reset();
                state.given();
                DeleteFileW(archive.c_str());
                std::string then;
                const std::wstring line = Wide(next) + (next == "collect" ? L" --output " + Quoted(archive) : L"");
                EXPECT_EQ(Run(line, &then), 0u) << where << " advised \"upgradelogctl " << next << "\":\n"
                                                << output << "\nwhich gave:\n"
                                                << then;
                ++walked;
            }
        }
    }
    EXPECT_GT(walked, 0u) << "the walk found advice to follow";
}

// Each kind of advice that tells the user to run the tool names it as typed
// where they are: by its full path in quotes from another folder, where
// "upgradelogctl" would not start it (`folder_` has none), and by its name
// alone from its own folder, typed to cmd there. The advised line of the
// row with `done` is then run through cmd as printed, in the same state:
// it must start the tool and do what the advice says.
TEST_F(ToolTest, AdviceNamesTheToolAsItWasStarted) {
    const auto settings = [&](const std::string& bytes) { return [&, bytes] { WriteBytes(settings_, bytes); }; };
    const std::wstring archive = folder_ + L"\\advice.zip", log = app_->data + L"\\upgrade_1.log";
    struct Row {
        const char* name;
        std::function<void()> given;
        std::wstring command;
        DWORD exitCode;
        // The advice: `before`, the command line of `arguments` (in quotes
        // for the name's form when `quoted`), `after`; JSON-escaped for status --json.
        std::string before, arguments, after;
        bool quoted, json;
        std::function<bool()> done;  // what the advised line did, once run; null: not run
    };
    const Row rows[] = {
        {"status: the data directory missing", [&] { RemoveTree(app_->data); }, L"status", 0,
         "(missing: ", "on", " makes it, and so does", true, false, nullptr},
        {"status: the installation directory missing", [&] { SetAppPath(folder_ + L"\\Missing\\App"); }, L"status", 0,
         "; else ", "on", " makes the folder", true, false, nullptr},
        {"status: a key's fix", settings("[log]\r\nupgrade=1\r\nmaxsize=big\r\n"), L"status", 0,
         "so a log has no size limit; ", "on --max-size 50", " writes maxsize=50", true, false, nullptr},
        {"status: upgrade= that is no number", settings("[log]\r\nupgrade=yes\r\n"), L"status", 0,
         "reads as 0: ", "on", " writes upgrade=1)", true, false, nullptr},
        {"status --json: the same reason", settings("[log]\r\nupgrade=yes\r\n"), L"status --json", 0,
         "reads as 0: ", "on", " writes upgrade=1\"", true, true, nullptr},
        {"clean: only a new log", [&] { WriteBytes(log, "x\r\n"); }, L"clean", 0,
         "1 newer log is kept: ", "clean --older-than 0d", " deletes it now", true, false, [&] { return !Exists(log); }},
        {"on --for refused under a policy with no end", [] { SetPolicyDword(L"upgrade", 1); }, L"on --for 2d", 1,
         "so --for cannot end it; ", "on", " without --for asks", true, false, nullptr},
        {"collect: no log, logging off", [] {}, L"collect --output " + Quoted(archive), 0,
         "switch it on with ", "on", ", run the update again", true, false, nullptr},
        {"a command line not understood", [] {}, L"status --nope", 2, "(", "--help", " lists the commands", false,
         false, nullptr},
    };
    const auto json = [](std::string text) {
        for (size_t at = 0; (at = text.find_first_of("\"\\", at)) != std::string::npos; at += 2) text.insert(at, "\\");
        return text;
    };
    for (const Row& row : rows) {
        for (const bool byName : {false, true}) {
            const std::string where = std::string(row.name) + (byName ? ", by name" : ", by its path");
            Reset();
            DeletePolicy();
            DeleteFileW(archive.c_str());
            row.given();
            const std::wstring typed = (byName ? L"upgradelogctl" : Quoted(tool_)) + L" " + Wide(row.arguments);
            const std::string shown = byName && row.quoted ? "\"" + Narrow(typed) + "\"" : Narrow(typed);
            const std::string advice = row.before + (row.json ? json(shown) : shown) + row.after;
            std::string output;
            EXPECT_EQ(byName ? RunProcess(L"cmd /c upgradelogctl " + row.command, &output, folder_ + L"\\Tool")
                             : RunProcess(Quoted(tool_) + L" " + row.command, &output, folder_),
                      row.exitCode)
                << where << "\n" << output;
            EXPECT_NE(output.find(advice), std::string::npos) << where << ": no " << advice << "\n" << output;
            if (!row.done) continue;
            // As typed at the prompt: a batch file holding the advised line alone.
            const std::wstring batch = folder_ + (byName ? L"\\Tool" : L"") + L"\\advice.cmd";
            WriteBytes(batch, "@" + Narrow(typed) + "\r\n");
            std::string then;
            EXPECT_EQ(RunProcess(L"cmd /c " + Quoted(batch), &then, byName ? folder_ + L"\\Tool" : folder_), 0u)
                << where << ": " << Narrow(typed) << "\n" << then;
            EXPECT_TRUE(row.done()) << where << ": " << Narrow(typed) << "\n" << then;
            DeleteFileW(batch.c_str());
        }
    }
    DeletePolicy();
}

// Advice names the tool by its bare name only where cmd, given that name,
// would start this very program: the current folder first, then PATH's
// folders, each extension of PATHEXT in turn in each folder. Another
// program that cmd would reach first makes the advice name the path.
TEST_F(ToolTest, AdviceNamesTheToolOnlyWhereCmdWouldStartIt) {
    const std::wstring toolFolder = folder_ + L"\\Tool", elsewhere = folder_ + L"\\Elsewhere";
    MakeDirectories(elsewhere);
    std::vector<wchar_t> oldPath(32768);
    oldPath.resize(GetEnvironmentVariableW(L"PATH", oldPath.data(), 32768));
    SetEnvironmentVariableW(L"PATH", (toolFolder + L";" + std::wstring(oldPath.begin(), oldPath.end())).c_str());
    struct Row {
        const char* name;
        std::wstring planted;  // another file cmd might start, "" for none
        std::wstring from;     // the current folder
        bool byName;
    };
    const Row rows[] = {
        {"found along PATH", L"", elsewhere, true},
        {"a batch file in the current folder", elsewhere + L"\\upgradelogctl.bat", elsewhere, false},
        {"a .com beside it, before .exe in PATHEXT", toolFolder + L"\\upgradelogctl.com", elsewhere, false},
        {"a .bat beside it, after .exe", toolFolder + L"\\upgradelogctl.bat", toolFolder, true},
        {"a .txt in the current folder, no PATHEXT extension", elsewhere + L"\\upgradelogctl.txt", elsewhere, true},
    };
    for (const Row& row : rows) {
        if (!row.planted.empty()) WriteBytes(row.planted, "@echo another program\r\n");
        std::string output;
        EXPECT_EQ(RunProcess(Quoted(tool_) + L" status --nope", &output, row.from), 2u) << row.name << "\n" << output;
        const std::string advice = row.byName ? "(upgradelogctl --help" : "(" + Narrow(Quoted(tool_)) + " --help";
        EXPECT_NE(output.find(advice), std::string::npos) << row.name << ": no " << advice << "\n" << output;
        if (!row.planted.empty()) DeleteFileW(row.planted.c_str());
    }
    SetEnvironmentVariableW(L"PATH", std::wstring(oldPath.begin(), oldPath.end()).c_str());
}

// A tool whose path holds what cmd expands even inside quotes (%OS%, and
// !OS! with delayed expansion) is never advised as a line cmd would change:
// the line printed, run through cmd, starts nothing, even with a program at
// the path the expansion would make.
TEST_F(ToolTest, AdviceWithAPercentInTheToolsPathStartsNothingElse) {
    const std::wstring odd = folder_ + L"\\a%OS%b", expanded = folder_ + L"\\aWindows_NTb";
    MakeDirectories(odd);
    MakeDirectories(expanded);
    ASSERT_TRUE(CopyFileW(tool_.c_str(), (odd + L"\\upgradelogctl.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(tool_.c_str(), (expanded + L"\\upgradelogctl.exe").c_str(), FALSE));
    std::string output;
    EXPECT_EQ(RunProcess(Quoted(odd + L"\\upgradelogctl.exe") + L" version --nope", &output, folder_), 2u) << output;
    const std::string line = "& '" + Narrow(odd) + "\\upgradelogctl.exe' --help";
    ASSERT_NE(output.find(line), std::string::npos) << output;
    const std::wstring batch = folder_ + L"\\advice.cmd";
    WriteBytes(batch, "@" + line + "\r\n");
    std::string then;
    // cmd refuses the line (Wine 8: 9009, not a command; Wine 10 and Windows:
    // 255, & unexpected): either way nothing runs.
    EXPECT_NE(RunProcess(L"cmd /c " + Quoted(batch), &then, folder_), 0u) << line << "\n" << then;
    EXPECT_EQ(then.find("usage"), std::string::npos) << then;
}

// collect --since keeps a log written "in the future" (the clock was set
// back since), as clean does, and leaves out one older than asked.
TEST_F(ToolTest, CollectSinceKeepsALogFromTheFuture) {
    WriteBytes(app_->data + L"\\upgrade_1.log", "ahead\r\n");
    SetAge(app_->data + L"\\upgrade_1.log", -400);
    WriteBytes(app_->data + L"\\upgrade_2.log", "old\r\n");
    SetAge(app_->data + L"\\upgrade_2.log", 3);
    const std::wstring archive = folder_ + L"\\bundle.zip";
    std::string output;
    ASSERT_EQ(Run(L"collect --since 1d --output " + Quoted(archive), &output), 0u) << output;
    EXPECT_NE(output.find("Left out 1 log last written more than 1 day ago"), std::string::npos) << output;
    EXPECT_NE(output.find("1 log file and status.txt"), std::string::npos) << output;
    const std::string bytes = ReadBytes(archive);
    EXPECT_NE(bytes.find("upgrade_1.log"), std::string::npos) << "the log from the future is in";
}
