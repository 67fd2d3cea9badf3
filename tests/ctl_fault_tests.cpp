// upgradelogctl's own code, linked into the test program, with an OS call
// failing at the program's imports: an oplock's holder on logswitch.ini, or
// on the data directory, or a share mode on the data directory, costs a
// command 50 ms at most, and the command fails naming what is held.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ctl/commands/commands.h"
#include "datadir/data_files.h"
#include "support/fake_imports.h"
#include "support/invariant_checker.h"
#include "support/library.h"
#include "support/test_env.h"

using namespace testing_support;

namespace {

// What `command` prints to standard output and error, and its exit code.
// Run as upgradelogctl runs it: one command, its budget fresh, every call
// to the OS held to the threat model's rules (invariant_checker.h).
int Capture(const std::function<int()>& command, const std::wstring& file, std::string& printed) {
    HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    const HANDLE oldOut = GetStdHandle(STD_OUTPUT_HANDLE), oldErr = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    SetStdHandle(STD_ERROR_HANDLE, out);
    upgradelog::WaitBudget::NewCommand();
    int code = 0;
    {
        CheckedRun checked;
        code = command();
    }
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

namespace {

upgradelogctl::Arguments Flag(const wchar_t* name) {
    upgradelogctl::Arguments arguments;
    arguments.Set(name, {});
    return arguments;
}

}  // namespace

// The data directory itself held: by an oplock's holder that lets go at
// once (the work is done after the retry), by one that never does, or by a
// share mode that leaves reading out. Held for good, every command exits 1
// within the wait, names the folder and what to do, leaves no handle open,
// changes nothing, and never says there are no logs.
TEST(ToolFaults, TheDataDirectoryHeldFailsTheCommandNamingTheFolder) {
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    const std::wstring settings = app.data + L"\\logswitch.ini";
    const std::wstring log = app.data + L"\\upgrade_7.log";
    struct Command {
        const char* name;
        std::function<int()> run;
        bool writes;  // on and off change logswitch.ini when they can
    };
    const Command commands[] = {
        {"status", [] { return upgradelogctl::RunStatus({}); }, false},
        {"status --json", [] { return upgradelogctl::RunStatus(Flag(L"--json")); }, false},
        {"on", [] { return upgradelogctl::RunOn(Flag(L"--timestamps")); }, true},
        {"off", [] { return upgradelogctl::RunOff({}); }, true},
        {"clean", [] { return upgradelogctl::RunClean({}); }, false},
        {"collect", [&] {
             upgradelogctl::Arguments arguments;
             arguments.Set(L"--output", {folder + L"\\bundle.zip"});
             return upgradelogctl::RunCollect(arguments);
         }, false},
    };
    struct Hold {
        const char* name;
        Fake fake;
        bool forGood;
        const char* said;  // in what a command that fails prints
    };
    const Hold holds[] = {
        {"an oplock let go at once", FAKE(NtCreateFile, OplockBreaks::OnFolder<1>), false, ""},
        {"an oplock held for good", FAKE(NtCreateFile, OplockBreaks::OnFolder<OplockBreaks::kForGood>), true,
         "(an opportunistic lock) and did not let go of it within 50 ms"},
        {"a share mode without reading", FAKE(NtCreateFile, OplockBreaks::SharedOnlyForWriting), true,
         "has the folder open and does not let others read it"},
    };
    for (const Hold& hold : holds)
        for (const Command& command : commands) {
            const std::string row = std::string(hold.name) + ", " + command.name;
            WriteBytes(settings, kLoggingOn);
            WriteBytes(log, "a line\r\n");
            DeleteFileW((folder + L"\\bundle.zip").c_str());
            std::string printed;
            int code = 0;
            DWORD handlesBefore = 0, handlesAfter = 0;
            GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
            {
                ScopedFakes fakes(GetModuleHandleW(nullptr), FakeClock::Fakes());
                ASSERT_TRUE(fakes.Apply(GetModuleHandleW(nullptr), {hold.fake})) << row;
                FakeClock::slept = 0;
                OplockBreaks::opens = 0;
                code = Capture(command.run, folder + L"\\printed.txt", printed);
                EXPECT_LE(FakeClock::slept, 50u) << row << ": waits 50 ms at most";
            }
            GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
            EXPECT_EQ(handlesAfter, handlesBefore) << row << ": no handle left open";
            EXPECT_EQ(printed.find("Log files: none"), std::string::npos) << row << ": " << printed;
            if (!hold.forGood) {
                EXPECT_EQ(code, 0) << row << ": " << printed;
                EXPECT_EQ(ReadBytes(settings) != kLoggingOn, command.writes) << row << ": the work is done";
                continue;
            }
            EXPECT_EQ(code, 1) << row << ": " << printed;
            std::string named = Narrow(app.data);  // as JSON writes it too
            for (size_t at = 0; command.name == std::string("status --json") && (at = named.find('\\', at)) != std::string::npos; at += 2)
                named.insert(at, 1, '\\');
            EXPECT_NE(printed.find(named), std::string::npos) << row << ": names the folder: " << printed;
            EXPECT_NE(printed.find(hold.said), std::string::npos) << row << ": " << printed;
            EXPECT_NE(printed.find("then try again"), std::string::npos) << row << ": what to do: " << printed;
            EXPECT_EQ(ReadBytes(settings), kLoggingOn) << row << ": untouched";
            EXPECT_EQ(ReadBytes(log), "a line\r\n") << row << ": untouched";
            EXPECT_FALSE(Exists(folder + L"\\bundle.zip")) << row << ": no archive";
        }
    DeleteAppPath();
}
