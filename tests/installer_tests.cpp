// Real update programs built by NSIS (tests/nsis/update_program.nsi, and
// the example examples/update_nsis.nsi) and, in the 32-bit run, by Inno
// Setup (examples/update_inno.iss), run against the DLL under test: the
// exact bytes their calls leave on disk.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/library.h"
#include "support/test_env.h"

using namespace testing_support;

namespace {

std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char hex[4];
        snprintf(hex, sizeof(hex), "%02X ", c);
        out += hex;
    }
    return out;
}

// The one log file in `data`, or "" when there is not exactly one.
std::wstring OnlyLogFile(const std::wstring& data) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((data + L"\\upgrade_*.log").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return L"";
    const std::wstring name = found.cFileName;
    const bool more = FindNextFileW(search, &found);
    FindClose(search);
    return more ? L"" : data + L"\\" + name;
}

// `logged` with the time after `prefix` written as YYYY-MM-DD hh:mm:ss when
// it has that form (digits where the pattern has letters), so the rest can
// be compared byte for byte.
std::string WithTimeShown(std::string logged, const std::string& prefix) {
    const char pattern[] = "YYYY-MM-DD hh:mm:ss";
    if (logged.compare(0, prefix.size(), prefix) != 0 || logged.size() < prefix.size() + sizeof(pattern) - 1)
        return logged;
    for (size_t i = 0; i + 1 < sizeof(pattern); ++i) {
        const char c = logged[prefix.size() + i];
        const bool digit = c >= '0' && c <= '9';
        if (digit != (pattern[i] >= 'A')) return logged;
        if (!digit && c != pattern[i]) return logged;
    }
    return logged.replace(prefix.size(), sizeof(pattern) - 1, pattern);
}

// The Program Files folder of this program's pointer size, where an
// installer of the same size puts an application by default: C:\Program
// Files for a 64-bit one, C:\Program Files (x86) for a 32-bit one on 64-bit
// Windows (the system gives a 32-bit process that as ProgramFiles).
std::wstring ProgramFilesFolder() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"ProgramFiles", folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? folder : L"C:\\Program Files";
}

}  // namespace

// Unicode NSIS: text of type t reaches LogMessageW and lands as UTF-8, a
// surrogate pair included; text of type m reaches LogMessage in the ANSI
// code page, with ? for what that lacks, as before. Run from a folder of
// Program Files with a space and parentheses in its name, the DLL beside it.
TEST(InstallerScript, NsisUnicodeProgramLogsUtf8AndAnsiAsGiven) {
    const Installation app(FreshTestFolder(), kLoggingOn);
    const std::wstring built = ProgramFolder() + L"\\nsis_update_program.exe";
    ASSERT_TRUE(Exists(built)) << Narrow(built);
    const std::wstring folder = ProgramFilesFolder() + L"\\upgradelog tests (NSIS)";
    RemoveTree(folder);
    MakeDirectories(folder);
    const std::wstring program = folder + L"\\nsis_update_program.exe";
    ASSERT_TRUE(CopyFileW(built.c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(LibraryUnderTest().c_str(), (folder + L"\\upgradelog.dll").c_str(), FALSE));
    ASSERT_EQ(RunProcess(Quoted(program)), 0u);

    const std::wstring path = L"C:\\Users\\Zo\u00EB\\\u0414\u043E\u043A\u0443\u043C\u0435\u043D\u0442\u044B\\\u6587\u6863";
    const std::string utf8 =
        "C:\\Users\\Zo\xC3\xAB\\\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B\\\xE6\x96\x87\xE6\xA1\xA3";
    // What the plug-in's m hands over: the system's conversion to the ANSI
    // code page; in the usual one (1252), the issue's own bytes.
    std::string ansi(path.size() * 2, '\0');
    ansi.resize(WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &ansi[0],
                                    static_cast<int>(ansi.size()), nullptr, nullptr));
    if (GetACP() == 1252) EXPECT_EQ(Hex(ansi), Hex("C:\\Users\\Zo\xEB\\?????????\\??"));

    const std::wstring log = OnlyLogFile(app.data);
    ASSERT_FALSE(log.empty()) << "not exactly one log file in " << Narrow(app.data);
    const std::string expected =
        "Copying files\r\n" + utf8 + "\r\n" + "\xF0\x9F\x9A\x80 done\r\n" + ansi + "\r\n";
    const std::string logged = ReadBytes(log);
    EXPECT_EQ(Hex(logged), Hex(expected));
    RemoveTree(folder);
    DeleteAppPath();
}

// The example as a developer builds it, run with no /D: a first install
// into its InstallDir, the Program Files folder of its own pointer size
// (C:\Program Files\DemoApp for amd64; C:\Program Files (x86)\DemoApp for
// x86, which the 32-bit run builds with the shipped DLL): a space and, for
// x86, parentheses in the DLL's path. Then an update, where AppPath (in its
// own registry view, written by the first run) says; and an update after
// AppPath was moved to another folder, which must follow it. Each copies
// the DLL into the installation and logs through that copy, a first line
// with the time marking the run.
TEST(InstallerScript, TheNsisExampleLogsThroughTheDllItInstalls) {
    const std::wstring program = ProgramFolder() + L"\\example_update_nsis.exe";
    ASSERT_TRUE(Exists(program)) << Narrow(program);
    const std::wstring install = ProgramFilesFolder() + L"\\DemoApp";
    const std::wstring moved = ProgramFilesFolder() + L"\\DemoApp (moved)";
    DeleteAppPath();
    const struct {
        const char* run;
        std::wstring into;
        bool appPathMoved;
    } runs[] = {
        {"first install", install, false},
        {"update", install, false},
        {"update after AppPath was moved", moved, true},
    };
    for (const std::wstring& folder : {install, moved}) {
        RemoveTree(folder);
        MakeDirectories(folder + L"\\ProgramData");
        WriteBytes(folder + L"\\ProgramData\\logswitch.ini", kLoggingOn);
    }
    for (const auto& run : runs) {
        if (run.appPathMoved) SetAppPath(moved);
        ASSERT_EQ(RunProcess(Quoted(program)), 0u) << run.run;
        EXPECT_TRUE(Exists(run.into + L"\\upgradelog.dll")) << run.run << ": the DLL was installed";
        const std::wstring log = OnlyLogFile(run.into + L"\\ProgramData");
        ASSERT_FALSE(log.empty()) << run.run << ": not exactly one log file in " << Narrow(run.into);
        const std::string marker = "=== DemoApp update 1.0 started ";
        const std::string expected = marker + "YYYY-MM-DD hh:mm:ss ===\r\n" + "update started in " +
                                     Narrow(run.into) + "\r\n" +
                                     Narrow(L"copying Zo\u00EB\u2019s \u0414\u043E\u043A\u0443\u043C\u0435\u043D"
                                            L"\u0442\u044B\\\u6587\u6863 \U0001F680") +
                                     "\r\n" + "update done\r\n";
        EXPECT_EQ(Hex(WithTimeShown(ReadBytes(log), marker)), Hex(expected)) << run.run << ": " << ReadBytes(log);
        DeleteFileW(log.c_str());  // a later process may get the same id
    }
    EXPECT_EQ(OnlyLogFile(install + L"\\ProgramData"), L"") << "the moved update logged in the old folder too";
    for (const std::wstring& folder : {install, moved}) RemoveTree(folder);
    DeleteAppPath();  // the installer's, in its view: the tests' own
}

// The Inno Setup example as a developer builds it (the fixture
// inno.example builds it with ISCC before this test), run with no /DIR: a first install
// into {autopf}\DemoApp (C:\Program Files (x86)\DemoApp: a space and
// parentheses in the DLL's path), where no AppPath is there until
// [Registry] writes it; the same setup again as an update, into the folder
// AppPath names; and an update after AppPath was moved, which follows it.
// Setup is 32-bit: only the 32-bit run has it.
// Its files: imports load the copy in Setup's temporary folder at the first
// call: on a first install after [Registry], on an update from
// InitializeSetup on; every line lands in the installation, String through
// LogMessageW as UTF-8 and AnsiString through LogMessage in the code page,
// and nothing is left in the temporary folder.
TEST(InstallerScript, TheInnoSetupExampleLogsOnAFirstInstallAndOnAnUpdate) {
    if (sizeof(void*) != 4)
        GTEST_SKIP() << "Inno Setup's setups are 32-bit programs, which load only the 32-bit DLL: the 32-bit run "
                        "(ctest --preset win32) runs this";
    // The names in `folder` that match `pattern`.
    const auto names = [](const std::wstring& folder, const wchar_t* pattern) {
        std::set<std::wstring> found;
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) return found;
        do found.insert(entry.cFileName);
        while (FindNextFileW(search, &entry));
        FindClose(search);
        return found;
    };
    const std::wstring program = ProgramFolder() + L"\\example_update_inno.exe";
    ASSERT_TRUE(Exists(program)) << Narrow(program) << " (examples/build-inno.sh makes it)";
    const std::wstring folder = FreshTestFolder();
    const std::wstring install = ProgramFilesFolder() + L"\\DemoApp";
    const std::wstring moved = ProgramFilesFolder() + L"\\DemoApp (moved)";
    for (const std::wstring& app : {install, moved}) {
        RemoveTree(app);
        MakeDirectories(app + L"\\ProgramData");
        WriteBytes(app + L"\\ProgramData\\logswitch.ini", kLoggingOn);
    }
    DeleteAppPath();  // this program's view, the 32-bit one Setup writes
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::set<std::wstring> tempBefore = names(temp, L"is-*");

    const std::wstring ansiText = L"ANSI: Zo\u00EB \u0414\u043E\u043A";
    std::string ansi(ansiText.size() * 2, '\0');
    ansi.resize(WideCharToMultiByte(CP_ACP, 0, ansiText.data(), static_cast<int>(ansiText.size()), &ansi[0],
                                    static_cast<int>(ansi.size()), nullptr, nullptr));
    const std::string marker = "=== DemoApp 1.0 setup started ";
    const auto lines = [&](const std::wstring& into) {
        return "installed into " + Narrow(into) + "\r\n" +
               Narrow(L"copying Zo\u00EB\u2019s \u0414\u043E\u043A\u0443\u043C\u0435\u043D"
                      L"\u0442\u044B\\\u6587\u6863 \U0001F680") +
               "\r\n" + ansi + "\r\n" + "update done\r\n" + "setup ends\r\n";
    };
    const struct {
        const char* run;
        std::wstring into;
        bool appPathMoved;
        std::string expected;
    } runs[] = {
        {"first install", install, false, marker + "YYYY-MM-DD hh:mm:ss (first install) ===\r\n" + lines(install)},
        {"update", install, false, marker + "YYYY-MM-DD hh:mm:ss (update) ===\r\n" + lines(install)},
        {"update after AppPath was moved", moved, true, marker + "YYYY-MM-DD hh:mm:ss (update) ===\r\n" + lines(moved)},
    };
    for (const auto& run : runs) {
        const std::wstring data = run.into + L"\\ProgramData";
        if (run.appPathMoved) SetAppPath(moved);
        const std::wstring setupLog = folder + L"\\setup-" + std::to_wstring(&run - runs) + L".txt";
        ASSERT_EQ(RunProcess(Quoted(program) + L" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /LOG=" + Quoted(setupLog)),
                  0u)
            << run.run << ": Setup failed; its log:\n" << ReadBytes(setupLog);
        EXPECT_TRUE(Exists(run.into + L"\\upgradelog.dll")) << run.run;
        const std::wstring log = OnlyLogFile(data);
        ASSERT_FALSE(log.empty()) << run.run << ": not exactly one log file in " << Narrow(data)
                                  << "; Setup's log:\n" << ReadBytes(setupLog);
        EXPECT_EQ(Hex(WithTimeShown(ReadBytes(log), marker)), Hex(run.expected))
            << run.run << ": " << ReadBytes(log);
        EXPECT_TRUE(names(temp, L"is-*") == tempBefore) << run.run << ": Setup left a temporary folder in "
                                                         << Narrow(temp);
        DeleteFileW(log.c_str());  // a later process may get the same id
    }
    HKEY key = nullptr;
    wchar_t appPath[MAX_PATH] = {};
    DWORD size = sizeof(appPath) - sizeof(wchar_t);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vorq", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegQueryValueExW(key, L"AppPath", nullptr, nullptr, reinterpret_cast<BYTE*>(appPath), &size);
    RegCloseKey(key);
    EXPECT_EQ(Narrow(appPath), Narrow(moved)) << "AppPath as Setup wrote it";
    EXPECT_EQ(OnlyLogFile(install + L"\\ProgramData"), L"") << "the moved update logged in the old folder too";
    for (const std::wstring& app : {install, moved}) RemoveTree(app);
    DeleteAppPath();
}
