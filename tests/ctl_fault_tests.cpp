// upgradelogctl's own code, linked into the test program, with an OS call
// failing at the program's imports: an oplock's holder on logswitch.ini
// that never lets go costs a command 50 ms at most, and the command fails
// naming the file.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ctl/commands/commands.h"
#include "support/fake_imports.h"
#include "support/library.h"
#include "support/test_env.h"

using namespace testing_support;

namespace {

// What `command` prints to standard output and error, and its exit code.
int Capture(const std::function<int()>& command, const std::wstring& file, std::string& printed) {
    HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    const HANDLE oldOut = GetStdHandle(STD_OUTPUT_HANDLE), oldErr = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    SetStdHandle(STD_ERROR_HANDLE, out);
    const int code = command();
    SetStdHandle(STD_OUTPUT_HANDLE, oldOut);
    SetStdHandle(STD_ERROR_HANDLE, oldErr);
    CloseHandle(out);
    printed = ReadBytes(file);
    return code;
}

}  // namespace

TEST(ToolFaults, AnOplockHeldForGoodFailsTheCommandNamingTheFile) {
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    const std::wstring settings = app.data + L"\\logswitch.ini";
    const std::wstring log = app.data + L"\\upgrade_7.log";
    WriteBytes(log, "a line\r\n");
    struct Row {
        const char* name;
        std::function<int()> command;
        const char* printed;
        std::wstring named;  // the file the command names
    };
    const Row rows[] = {
        {"status", [] { return upgradelogctl::RunStatus({}); }, "  logswitch.ini: neither upgradelog.dll nor ", settings},
        {"on", [] { return upgradelogctl::RunOn({}); }, "upgradelogctl: cannot write ", settings},
        {"off", [] { return upgradelogctl::RunOff({}); }, "upgradelogctl: cannot write ", settings},
        {"clean", [] { return upgradelogctl::RunClean({}); }, "Left upgrade_7.log alone: ", L"upgrade_7.log"},
    };
    for (const Row& row : rows) {
        std::string printed;
        int code = 0;
        {
            ScopedFakes fakes(GetModuleHandleW(nullptr), FakeClock::Fakes());
            ASSERT_TRUE(fakes.Apply(GetModuleHandleW(nullptr),
                                    {FAKE(NtCreateFile, OplockBreaks::For<OplockBreaks::kForGood>)}));
            FakeClock::slept = 0;
            OplockBreaks::opens = 0;
            code = Capture(row.command, folder + L"\\printed.txt", printed);
            EXPECT_LE(FakeClock::slept, 50u) << row.name << ": waits 50 ms at most";
        }
        EXPECT_EQ(code, 1) << row.name << ": " << printed;
        EXPECT_NE(printed.find(row.printed), std::string::npos) << row.name << ": " << printed;
        EXPECT_NE(printed.find(Narrow(row.named)), std::string::npos) << row.name << ": names the file: " << printed;
        EXPECT_NE(printed.find("another program holds it (an opportunistic lock) and did not let go of it within 50 ms"),
                  std::string::npos)
            << row.name << ": " << printed;
        EXPECT_EQ(ReadBytes(settings), kLoggingOn) << row.name << ": untouched";
        EXPECT_EQ(ReadBytes(log), "a line\r\n") << row.name << ": untouched";
    }
    DeleteAppPath();
}
