// upgradelogctl against a sample installation, one step after another as a
// support engineer would take them: what it prints, its exit code, and what
// it leaves on disk.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <string>

#include "support/library.h"
#include "support/switch_files.h"
#include "support/test_env.h"

using namespace testing_support;

namespace {

UINT SwitchValue(const std::wstring& settings) {
    return GetPrivateProfileIntW(L"log", L"upgrade", 12345, settings.c_str());
}

}  // namespace

TEST(Upgradelogctl, SwitchesLoggingOnWhereTheDllLooks) {
    const std::wstring folder = FreshTestFolder();
    const std::wstring toolFolder = folder + L"\\Tool";
    const std::wstring tool = toolFolder + L"\\upgradelogctl.exe";
    MakeDirectories(toolFolder);
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\upgradelogctl.exe").c_str(), tool.c_str(), FALSE));
    const std::wstring app = folder + L"\\Приложение App";
    const std::wstring data = app + L"\\ProgramData";
    const std::wstring settings = data + L"\\logswitch.ini";
    const std::string view = sizeof(void*) == 8 ? "HKLM\\SOFTWARE\\Vorq (64-bit view)" : "WOW6432Node";
    std::string loggedPid;

    struct Row {
        const char* name;
        std::function<void()> before;
        const wchar_t* arguments;
        DWORD exitCode;
        std::vector<std::string> printed;  // each must appear in the output
        std::function<void(const std::string& output)> after;
    };
    const Row rows[] = {
        {"no AppPath: the tool's own folder", [] { DeleteAppPath(); }, L"status", 0,
         {"Installation directory: " + Narrow(toolFolder), "this program's folder", view,
          "Data directory: " + Narrow(toolFolder) + "\\ProgramData (missing", "Logging: off (no ", "Log files: none"},
         [&](const std::string&) { EXPECT_FALSE(Exists(toolFolder + L"\\ProgramData")) << "status changes nothing"; }},
        {"AppPath set: named with its view", [&] { SetAppPath(app); }, L"status", 0,
         {"Installation directory: " + Narrow(app), "from the AppPath value under " + view}, nullptr},
        {"on makes the data directory and the switch", nullptr, L"on", 0,
         {"Logging is on: [log] upgrade=1 in " + Narrow(settings), "already running keeps what it found"},
         [&](const std::string&) {
             EXPECT_TRUE(IsDirectory(data));
             EXPECT_EQ(SwitchValue(settings), 1u);
         }},
        {"the real DLL logs where the tool said", nullptr, nullptr, 0, {},
         [&](const std::string&) {
             std::string output;
             ASSERT_EQ(RunProcess(Quoted(ProgramFolder() + L"\\log_host.exe") + L" " + Quoted(LibraryUnderTest()) +
                                      L" traced",
                                  &output),
                       0u);
             std::smatch pid;
             ASSERT_TRUE(std::regex_search(output, pid, std::regex("pid (\\d+)"))) << output;
             loggedPid = pid[1];
             EXPECT_EQ(ReadBytes(data + L"\\" + LogFileName(std::stoul(loggedPid))), "traced\r\n");
         }},
        {"status lists the log with its size and time", nullptr, L"status", 0, {"Logging: on ([log] upgrade=1"},
         [&](const std::string& output) {
             EXPECT_TRUE(std::regex_search(output, std::regex("Log files, newest first:\r?\n  \\d{4}-\\d\\d-\\d\\d "
                                                              "\\d\\d:\\d\\d:\\d\\d  8 bytes  .*upgrade_" +
                                                              loggedPid + "\\.log")))
                 << output;
         }},
        {"on keeps every other line", [&] {
             WriteBytes(settings, "; kept comment\r\n[other]\r\nkey=value\r\n[log]\r\nupgrade=0\r\nkeep=yes\r\n");
         },
         L"on", 0, {"Logging is on"},
         [&](const std::string&) {
             const std::string text = ReadBytes(settings);
             for (const char* line : {"; kept comment", "[other]", "key=value", "keep=yes"})
                 EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
             EXPECT_EQ(SwitchValue(settings), 1u);
             EXPECT_EQ(GetPrivateProfileIntW(L"other", L"key", 0, settings.c_str()), 0u);
         }},
        {"off", nullptr, L"off", 0, {"Logging is off: [log] upgrade=0", "log nothing"},
         [&](const std::string&) { EXPECT_EQ(SwitchValue(settings), 0u); }},
        {"status after off", nullptr, L"status", 0,
         {"Logging: off ([log] upgrade=0)", "  in " + Narrow(settings) + ": [log] upgrade=0"}, nullptr},
        {"a settings file that cannot be written", [&] {
             DeleteFileW(settings.c_str());
             CreateDirectoryW(settings.c_str(), nullptr);
         },
         L"on", 1, {"upgradelogctl: cannot write " + Narrow(settings) + ": "},
         [&](const std::string&) { RemoveDirectoryW(settings.c_str()); }},
        {"no command", nullptr, L"", 2, {"upgradelogctl: no command given", "upgradelogctl --help"}, nullptr},
        {"help", nullptr, L"--help", 0, {"usage: upgradelogctl <command> [options]", "next to upgradelog.dll"}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.before) row.before();
        std::string output;
        if (row.arguments) {
            EXPECT_EQ(RunProcess(Quoted(tool) + L" " + row.arguments, &output), row.exitCode) << output;
            for (const std::string& text : row.printed)
                EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
        }
        if (row.after) row.after(output);
    }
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
    void TearDown() override { DeleteAppPath(); }

    DWORD Run(const std::wstring& arguments, std::string* output) {
        return RunProcess(Quoted(tool_) + L" " + arguments, output);
    }

    std::wstring folder_, tool_, settings_;
    std::unique_ptr<Installation> app_;
};

std::string Utf16(const std::wstring& text) { return Utf16Bytes(text, false); }

// A [log] section with upgrade=<value>, and a comment that makes the file
// `size` bytes long.
std::string SwitchFileOfSize(size_t size, char value) {
    const std::string head = std::string("[log]\r\nupgrade=") + value + "\r\n;";
    return head + std::string(size - head.size() - 2, 'x') + "\r\n";
}

// Sets `path`'s last write to `days` days ago.
void SetAge(const std::wstring& path, int days) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Narrow(path);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks = {{now.dwLowDateTime, now.dwHighDateTime}};
    ticks.QuadPart -= static_cast<ULONGLONG>(days) * 24 * 3600 * 10000000;
    const FILETIME then = {ticks.LowPart, ticks.HighPart};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &then));
    CloseHandle(file);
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
// plain files that nobody holds open without letting them be deleted;
// --dry-run names the same files and deletes nothing.
TEST_F(ToolTest, CleanDeletesOnlyOldPlainLogs) {
    enum class Kind { Plain, HardLink, InUse };
    struct Log {
        const wchar_t* name;
        int days;  // last written so many days ago
        Kind kind;
    };
    const Log logs[] = {
        {L"upgrade_1.log", 0, Kind::Plain},      {L"upgrade_2.log", 29, Kind::Plain},
        {L"upgrade_3.log", 31, Kind::Plain},     {L"upgrade_4.log", 400, Kind::Plain},
        {L"upgrade_5.log", 400, Kind::HardLink}, {L"upgrade_6.log", 400, Kind::InUse},
    };
    const std::wstring elsewhere = folder_ + L"\\Elsewhere";
    MakeDirectories(elsewhere);
    const std::wstring linked = elsewhere + L"\\precious.bin";
    WriteBytes(linked, "precious");
    const auto content = [](const Log& log) { return "log " + Narrow(log.name) + "\r\n"; };
    HANDLE inUse = INVALID_HANDLE_VALUE;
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
    }
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);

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
        EXPECT_EQ(Run(row.arguments, &output), 0u) << output;
        const std::string verb = row.dryRun ? "Would delete " : "Deleted ";
        size_t freed = 0;
        for (const Log& log : logs) {
            SCOPED_TRACE(Narrow(log.name));
            const bool goes = log.kind == Kind::Plain && log.days > row.days;
            const std::wstring path = app_->data + L"\\" + log.name;
            if (goes) freed += content(log).size();
            EXPECT_EQ(output.find(verb + Narrow(log.name)) != std::string::npos, goes) << output;
            EXPECT_EQ(Exists(path), !goes || row.dryRun);
        }
        EXPECT_NE(output.find((row.dryRun ? "Would free " : "Freed ") + std::to_string(freed) + " bytes"),
                  std::string::npos)
            << output;
        EXPECT_TRUE(std::regex_search(output, std::regex("upgrade_5\\.log[^\n]*more than one name"))) << output;
        EXPECT_TRUE(std::regex_search(output, std::regex("upgrade_6\\.log[^\n]*in use"))) << output;
    }
    CloseHandle(inUse);
    EXPECT_EQ(ReadBytes(linked), "precious");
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
    SetAppPath(L"C:\\Other\x9B" L"2J\x1B[2K", KEY_WOW64_32KEY);
    MakeDirectories(folder_ + L"\\Tool\\ProgramData");
    WriteBytes(folder_ + L"\\Tool\\ProgramData\\upgrade_1\u2028Logging: on.log", "");
    EXPECT_EQ(Run(L"status", &output), 0u) << output;
    for (const char* shown : {"upgrade_1\\u2028Logging: on.log", "to \"C:\\Other\\x9B2J\\x1B[2K\""})
        EXPECT_NE(output.find(shown), std::string::npos) << shown << "\n" << output;
    for (const char* raw : {"\xE2\x80\xA8", "\xC2\x9B", "\x1B"}) EXPECT_EQ(output.find(raw), std::string::npos) << output;
    EXPECT_EQ(Run(L"status --json", &output), 0u) << output;
    for (const char* json : {"\"upgrade_1\\u2028Logging: on.log\"", "to \\\"C:\\\\Other\\u009B2J\\u001B[2K\\\""})
        EXPECT_NE(output.find(json), std::string::npos) << json << "\n" << output;
    EXPECT_EQ(output.find("\\x"), std::string::npos) << "no console escapes in JSON\n" << output;
    DeleteAppPath(KEY_WOW64_32KEY);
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
         {"Logging is on", "until ", "(local time, in 1 day 23 hours", "lines carry a time", "size limit 50 MB"},
         nullptr},
        {L"on", 0, {"Logging is on"}, "[log]\r\nupgrade=1\r\n"},
        {L"stauts", 2, {"upgradelogctl: unknown command \"stauts\"", "upgradelogctl --help"}, nullptr},
        {L"status extra", 2, {"\"status\" does not take \"extra\""}, nullptr},
        {L"status --json=yes", 2, {"\"--json\" takes no value"}, nullptr},
        {L"on --for 3w", 2, {"--for takes hours or days, like 12h or 2d, not \"3w\""}, nullptr},
        {L"on --for", 2, {"--for takes hours or days"}, nullptr},
        {L"on --max-size 0", 2, {"--max-size takes a whole number of megabytes from 1 to 4095, not \"0\""}, nullptr},
        {L"off --now", 2, {"\"off\" does not take \"--now\""}, nullptr},
        {L"clean --older-than 5h", 2, {"--older-than takes a number of days, like 30d"}, nullptr},
        {L"--HELP", 0,
         {"status [--json]", "on [--for <N>h|<N>d] [--timestamps] [--max-size <MB>]", "off",
          "collect [--since <N>h|<N>d] [--output <file.zip>]", "clean [--older-than <N>d] [--dry-run]", "Exit codes"},
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.arguments));
        std::string output;
        EXPECT_EQ(Run(row.arguments, &output), row.exitCode) << output;
        for (const std::string& text : row.printed) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
        if (row.switchFile) EXPECT_EQ(ReadBytes(settings_), row.switchFile);
    }
    // The first row's keys, as the system's reader reads them.
    ASSERT_EQ(Run(L"on --for 2d --timestamps --max-size 50", nullptr), 0u);
    wchar_t until[64];
    GetPrivateProfileStringW(L"log", L"until", L"", until, 64, settings_.c_str());
    EXPECT_TRUE(std::regex_match(Narrow(until), std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"))) << Narrow(until);
    EXPECT_EQ(GetPrivateProfileIntW(L"log", L"timestamps", 0, settings_.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileIntW(L"log", L"maxsize", 0, settings_.c_str()), 50u);
}

// What a new user met that status now says: a value that is there but not
// used, a value in the other registry view, the DLL not beside the tool, a
// switch that ended or cannot end, a size that is no size, a file that is
// no text, and a missing installation directory that on has made.
TEST_F(ToolTest, StatusSaysWhatIsWrong) {
    const std::wstring toolFolder = folder_ + L"\\Tool";
    struct Row {
        const char* name;
        std::function<void()> before;
        const wchar_t* arguments;
        std::vector<std::string> printed;
    };
    const Row rows[] = {
        {"a relative AppPath", [] { SetAppPathRaw(REG_SZ, Utf16Bytes(L"App")); }, L"status",
         {"the AppPath value \"App\" under HKLM\\SOFTWARE\\Vorq (64-bit view) is not used, since it is a relative path"}},
        {"an unexpanded AppPath", [] { SetAppPathRaw(REG_EXPAND_SZ, Utf16Bytes(L"%ProgramFiles%\\App")); }, L"status",
         {"\"%ProgramFiles%\\App\"", "starts with an environment reference, which is not expanded"}},
        {"a quoted AppPath", [] { SetAppPathRaw(REG_SZ, Utf16Bytes(L"\"C:\\App\"")); }, L"status", {"is in quotes"}},
        {"AppPath only in the other view",
         [&] {
             DeleteAppPath();
             SetAppPath(app_->install, KEY_WOW64_32KEY);
         },
         L"status",
         {"this program's folder: no AppPath value",
          "Warning: AppPath is set in HKLM\\SOFTWARE\\WOW6432Node\\Vorq (32-bit view) to \"" + Narrow(app_->install) +
              "\", which the 32-bit upgradelog.dll reads",
          "Run the 32-bit upgradelogctl.exe"}},
        {"no DLL next to the tool",
         [&] {
             DeleteAppPath(KEY_WOW64_32KEY);
             SetAppPath(app_->install);
         },
         L"status", {"Warning: there is no upgradelog.dll next to this program"}},
        {"the 32-bit DLL next to the 64-bit tool",
         [&] { CopyFileW(UPGRADELOG_TEST_SHIPPED_DLL, (toolFolder + L"\\upgradelog.dll").c_str(), FALSE); }, L"status",
         {"Warning: the upgradelog.dll next to this program is the 32-bit build, and this upgradelogctl.exe is 64-bit"}},
        {"until in the past",
         [&] {
             CopyFileW(LibraryUnderTest().c_str(), (toolFolder + L"\\upgradelog.dll").c_str(), FALSE);
             WriteBytes(settings_, "[log]\r\nupgrade=1\r\nuntil=2020-01-01T00:00:00Z\r\n");
         },
         L"status", {"Logging: off (expired at 2020-01-0", "until=2020-01-01T00:00:00Z"}},
        {"until malformed", [&] { WriteBytes(settings_, "[log]\r\nupgrade=1\r\nuntil=next week\r\n"); }, L"status",
         {"Logging: off (until=next week is not a time of the form YYYY-MM-DDTHH:MM:SSZ, and an end was asked for)"}},
        {"a size that is no size", [&] { WriteBytes(settings_, "[log]\r\nupgrade=1\r\nmaxsize=50MB\r\n"); }, L"status",
         {"Logging: on", "no size limit: maxsize=50MB is not a whole number of megabytes from 1 to 4095"}},
        {"UTF-16 without a mark", [&] { WriteBytes(settings_, Utf16Bytes(L"[log]\r\nupgrade=1\r\n", false)); }, L"status",
         {"Logging: off", "logswitch.ini: it looks like UTF-16 text without a byte-order mark"}},
        {"larger than 64 KiB", [&] { WriteBytes(settings_, SwitchFileOfSize(64 * 1024 + 1, '1')); }, L"status",
         {"logswitch.ini: neither upgradelog.dll nor upgradelogctl reads it: it is larger than 64 KiB"}},
        {"on for a while", [&] { DeleteFileW(settings_.c_str()); }, L"on --for 1d",
         {"(local time, in 23 hours 59 minutes)"}},
        {"status then", nullptr, L"status", {"Logging: on until ", "(local time, in 23 hours"}},
        {"on makes a missing installation directory",
         [&] { SetAppPath(folder_ + L"\\Missing\\App"); }, L"on",
         {"The installation directory " + Narrow(folder_) + "\\Missing\\App was missing and has been made."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.before) row.before();
        std::string output;
        Run(row.arguments, &output);
        for (const std::string& text : row.printed) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
    }
    DeleteAppPath(KEY_WOW64_32KEY);
}
