// upgradelogctl against a sample installation, one step after another as a
// support engineer would take them: what it prints, its exit code, and what
// it leaves on disk.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <string>

#include "support/library.h"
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
    EXPECT_EQ(Run(L"status", &output), 0u) << output;
    EXPECT_NE(output.find("(refused: it is a junction or symbolic link"), std::string::npos) << output;
    RemoveLink(app_->data);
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
}
