// upgradelogctl against a sample installation, one step after another as a
// support engineer would take them: what it prints, its exit code, and what
// it leaves on disk.
#include <gtest/gtest.h>

#include <functional>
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
        {"status after off", nullptr, L"status", 0, {"Logging: off ([log] upgrade=0 in " + Narrow(settings)}, nullptr},
        {"a settings file that cannot be written", [&] {
             DeleteFileW(settings.c_str());
             CreateDirectoryW(settings.c_str(), nullptr);
         },
         L"on", 1, {"upgradelogctl: cannot write " + Narrow(settings) + ": "},
         [&](const std::string&) { RemoveDirectoryW(settings.c_str()); }},
        {"no command", nullptr, L"", 2, {"usage: upgradelogctl status | on | off"}, nullptr},
        {"unknown command", nullptr, L"enable", 2, {"usage: upgradelogctl"}, nullptr},
        {"help", nullptr, L"--help", 0, {"usage: upgradelogctl", "next to upgradelog.dll"}, nullptr},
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
