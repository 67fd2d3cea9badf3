// Loading the real DLL: what the attach work leaves behind, seen through
// what lands on disk.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/fake_imports.h"
#include "support/library.h"
#include "support/switch_files.h"
#include "support/test_env.h"

using namespace testing_support;

namespace {

class AttachTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = FreshTestFolder();
        DeleteAppPath();
    }
    void TearDown() override { DeleteAppPath(); }

    std::wstring folder_;
};

// The "dacl ..." lines a host printed, each ending in LF.
std::string AccessListsHandedToTheOs(const std::string& output) {
    std::string lists;
    std::smatch line;
    for (auto it = output.cbegin(); std::regex_search(it, output.cend(), line, std::regex("dacl [^\r\n]*"));
         it = line[0].second)
        lists += line.str() + "\n";
    return lists;
}

}  // namespace

TEST_F(AttachTest, SettingsFileSwitchesLoggingOn) {
    struct Row {
        const char* name;
        const char* settings;  // null: no logswitch.ini
        bool logs;
    };
    const Row rows[] = {
        {"no settings file", nullptr, false},
        {"upgrade=0", "[log]\r\nupgrade=0\r\n", false},
        {"upgrade=1", "[log]\r\nupgrade=1\r\n", true},
        {"upgrade=7", "[log]\nupgrade=7\n", true},
        {"upgrade=-1", "[log]\r\nupgrade=-1\r\n", true},
        {"upgrade=abc", "[log]\r\nupgrade=abc\r\n", false},
        {"other section", "[other]\r\nupgrade=1\r\n", false},
        {"other key", "[log]\r\nupdate=1\r\n", false},
    };
    int n = 0;
    for (const Row& row : rows) {
        const Installation app(folder_, row.settings, L"App" + std::to_wstring(n++));
        {
            LoadedLibrary library;
            ASSERT_TRUE(library.loaded()) << row.name;
            EXPECT_TRUE(IsDirectory(app.data)) << row.name << ": the data directory is made either way";
            library.Log("line");
            library.Log("another");
        }
        EXPECT_EQ(Exists(app.LogFile()), row.logs) << row.name;
        if (row.logs) EXPECT_EQ(ReadBytes(app.LogFile()), "line\r\nanother\r\n") << row.name;
    }
}

// The DLL's decision on every file of the switch table agrees with the
// system's reader: logging on exactly when it reads a nonzero upgrade=
// (nothing, from a file that is not text).
TEST_F(AttachTest, TheSwitchTableAsTheSystemsReaderReadsIt) {
    int n = 0;
    for (const SwitchFileRow& row : SwitchFileRows()) {
        const Installation app(folder_, nullptr, L"App" + std::to_wstring(n++));
        MakeDirectories(app.data);
        WriteBytes(app.data + L"\\logswitch.ini", row.bytes);
        if (row.text)
            EXPECT_EQ(GetPrivateProfileIntW(L"log", L"upgrade", 0, (app.data + L"\\logswitch.ini").c_str()), row.upgrade)
                << row.name << ": the system's reader";
        {
            LoadedLibrary library;
            ASSERT_TRUE(library.loaded()) << row.name;
            library.Log("line");
        }
        EXPECT_EQ(Exists(app.LogFile()), row.text && row.upgrade != 0) << row.name;
    }
}

namespace {

// What the DLL reads while it loads: every ReadFile, counted.
int readsAtLoad = 0;
BOOL WINAPI CountingReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED at) {
    ++readsAtLoad;
    return REAL(ReadFile)(file, buffer, size, read, at);
}

}  // namespace

// A logswitch.ini that is another file's second name, a folder, or far too
// large: the load leaves logging off without reading a byte of it. A file
// of exactly 64 KiB is still read.
TEST_F(AttachTest, ARefusedSwitchFileIsNeverRead) {
    const std::string on = "[log]\r\nupgrade=1\r\n";
    struct Row {
        const char* name;
        void (*make)(const std::wstring& switchFile, const std::string& on);
        bool logs;
    };
    const Row rows[] = {
        {"a hard link to a file elsewhere",
         [](const std::wstring& switchFile, const std::string& on) {
             const std::wstring outside = switchFile + L".outside";
             WriteBytes(outside, on);
             ASSERT_TRUE(CreateHardLinkW(switchFile.c_str(), outside.c_str(), nullptr)) << GetLastError();
         },
         false},
        {"a folder", [](const std::wstring& switchFile, const std::string&) { MakeDirectories(switchFile); }, false},
        {"100 MB, sparse",
         [](const std::wstring& switchFile, const std::string& on) {
             WriteBytes(switchFile, on);
             HANDLE file = CreateFileW(switchFile.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             ASSERT_NE(file, INVALID_HANDLE_VALUE);
             LARGE_INTEGER end = {};
             end.QuadPart = 100ll << 20;
             EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
             CloseHandle(file);
         },
         false},
        {"64 KiB and a byte",
         [](const std::wstring& switchFile, const std::string& on) {
             WriteBytes(switchFile, on + std::string(64 * 1024 + 1 - on.size(), ' '));
         },
         false},
        {"exactly 64 KiB",
         [](const std::wstring& switchFile, const std::string& on) {
             WriteBytes(switchFile, std::string(64 * 1024 - on.size(), ' ') + on);
         },
         true},
    };
    int n = 0;
    for (const Row& row : rows) {
        const Installation app(folder_, nullptr, L"App" + std::to_wstring(n++));
        MakeDirectories(app.data);
        row.make(app.data + L"\\logswitch.ini", on);
        readsAtLoad = 0;
        ArmAtLoad({FAKE(ReadFile, CountingReadFile)});
        {
            LoadedLibrary library;
            DisarmAtLoad();
            ASSERT_TRUE(library.loaded()) << row.name;
            if (row.logs)
                EXPECT_GT(readsAtLoad, 0) << row.name << ": read at load";
            else
                EXPECT_EQ(readsAtLoad, 0) << row.name << ": read at load";
            library.Log("line");
        }
        EXPECT_EQ(Exists(app.LogFile()), row.logs) << row.name;
    }
}

TEST_F(AttachTest, MissingInstallationAndDataDirectoryAreMade) {
    const Installation app(folder_ + L"\\Program Files", nullptr);
    LoadedLibrary library;
    ASSERT_TRUE(library.loaded());
    EXPECT_TRUE(IsDirectory(app.data));
}

TEST_F(AttachTest, EachProcessHasItsOwnLogFile) {
    const Installation app(folder_, kLoggingOn);
    const std::wstring host = ProgramFolder() + L"\\log_host.exe";
    std::string first, second;
    ASSERT_EQ(RunProcess(Quoted(host) + L" " + Quoted(LibraryUnderTest()) + L" first", &first), 0u);
    ASSERT_EQ(RunProcess(Quoted(host) + L" " + Quoted(LibraryUnderTest()) + L" second", &second), 0u);

    std::smatch pid1, pid2;
    ASSERT_TRUE(std::regex_search(first, pid1, std::regex("pid (\\d+)"))) << first;
    ASSERT_TRUE(std::regex_search(second, pid2, std::regex("pid (\\d+)"))) << second;
    ASSERT_NE(pid1[1], pid2[1]);
    EXPECT_EQ(ReadBytes(app.LogFile(std::stoul(pid1[1]))), "first\r\n");
    EXPECT_EQ(ReadBytes(app.LogFile(std::stoul(pid2[1]))), "second\r\n");
}

TEST_F(AttachTest, NonAsciiInstallationDirectory) {
    const Installation app(folder_, kLoggingOn, L"Приложение 日本 Ünïcødé");
    LoadedLibrary library;
    library.Log("hello");
    EXPECT_EQ(ReadBytes(app.LogFile()), "hello\r\n");
}

TEST_F(AttachTest, ModuleFolderWhenNoRegistryValue) {
    const std::wstring bin = folder_ + L"\\App\\bin";
    MakeDirectories(bin + L"\\ProgramData");
    ASSERT_TRUE(CopyFileW(LibraryUnderTest().c_str(), (bin + L"\\upgradelog.dll").c_str(), FALSE));
    WriteBytes(bin + L"\\ProgramData\\logswitch.ini", kLoggingOn);

    LoadedLibrary library(bin + L"\\upgradelog.dll");
    ASSERT_TRUE(library.loaded());
    library.Log("from the module folder");
    EXPECT_EQ(ReadBytes(bin + L"\\ProgramData\\" + LogFileName()), "from the module folder\r\n");
}

TEST_F(AttachTest, LogPathLongerThan259CharactersLogsNothing) {
    // Names the data directory so that the log path is exactly `length` long.
    const std::wstring fileName = L"\\" + LogFileName();
    const auto installFor = [&](size_t length) {
        const size_t dataLength = length - fileName.size();
        std::wstring install = folder_ + L"\\";
        const size_t installLength = dataLength - std::wstring(L"\\ProgramData").size();
        while (install.size() < installLength) {
            const size_t room = installLength - install.size();
            install += std::wstring(std::min<size_t>(room, 100), L'x');
            if (install.size() + 1 < installLength) install += L"\\";
        }
        return install;
    };
    for (size_t length : {259u, 260u, 300u}) {
        const std::wstring install = installFor(length);
        SetAppPath(install);
        const std::wstring data = install + L"\\ProgramData";
        MakeDirectories(data);
        WriteBytes(data + L"\\logswitch.ini", kLoggingOn);
        ASSERT_EQ((data + fileName).size(), length);
        {
            LoadedLibrary library;
            ASSERT_TRUE(library.loaded());
            library.Log("long");
        }
        EXPECT_EQ(Exists(data + fileName), length <= 259) << "log path of " << length << " characters";
        // A cut path must not have made a file of a shorter name either.
        if (length > 259)
            EXPECT_FALSE(Exists((data + fileName).substr(0, 259))) << "log path of " << length << " characters";
    }
}

TEST_F(AttachTest, OldSystemGrantsUsersOnANewDataDirectoryOnly) {
    // Wine reports version 5.2 to a program of this name.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\legacy_host.exe", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t version[] = L"winxp64";
    RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof(version));
    RegCloseKey(key);

    const Installation app(folder_ + L"\\New", nullptr);
    const std::wstring command =
        Quoted(ProgramFolder() + L"\\legacy_host.exe") + L" " + Quoted(LibraryUnderTest()) + L" line";
    std::string output;
    ASSERT_EQ(RunProcess(command, &output), 0u);
    // Given as the directory is made: present, not protected, so the
    // parent's inheritable entries are merged in.
    const std::string expected = "dacl " + Narrow(app.data) +
                                 " control 0004 dacl "
                                 "0200340002000000"
                                 "01031400000000000101000000000001"
                                 "00000000"
                                 "00031800ff011f00"
                                 "010200000000000520000000"
                                 "21020000\n";
    EXPECT_EQ(AccessListsHandedToTheOs(output), expected) << output;

    // Already there: no access list is written again.
    ASSERT_EQ(RunProcess(command, &output), 0u);
    EXPECT_EQ(AccessListsHandedToTheOs(output), "") << output;
}

// The 32-bit DLL on 64-bit Windows reads HKLM\SOFTWARE\WOW6432Node\Vorq (the
// 32-bit view); the 64-bit DLL reads HKLM\SOFTWARE\Vorq itself.
TEST_F(AttachTest, ReadsTheRegistryViewOfItsOwnBitness) {
    const REGSAM ownView = kThisBuild.view;
    const REGSAM otherView = kOtherBuild.view;
    const Installation own(folder_, kLoggingOn, L"OwnView");
    const Installation other(folder_, kLoggingOn, L"OtherView");
    SetAppPath(own.install, ownView);
    SetAppPath(other.install, otherView);
    {
        LoadedLibrary library;
        ASSERT_TRUE(library.loaded());
        library.Log("own view");
    }
    DeleteAppPath(otherView);
    EXPECT_EQ(Exists(own.LogFile()) ? ReadBytes(own.LogFile()) : "<no file>", "own view\r\n");
    EXPECT_FALSE(Exists(other.LogFile()));
}

// The machine's policy, written in the 64-bit view as Group Policy writes
// it: HKLM\SOFTWARE\Policies is one key shared by both views, so the DLL
// of either build (the shipped 32-bit one in the 32-bit run) goes by it,
// whatever the file says; a value of another type is as if absent.
TEST_F(AttachTest, ThePolicyInTheSharedKeyDecidesForEitherBuild) {
    struct Row {
        const char* name;
        const char* file;
        DWORD type;
        DWORD upgrade;
        std::string logged;
    };
    const Row rows[] = {
        {"the policy's 1 over the file's 0", "[log]\r\nupgrade=0\r\n", REG_DWORD, 1, "x\r\n"},
        {"the policy's 0 over the file's 1", kLoggingOn, REG_DWORD, 0, "<no file>"},
        {"a REG_BINARY of four bytes is ignored", kLoggingOn, REG_BINARY, 0, "x\r\n"},
    };
    int n = 0;
    for (const Row& row : rows) {
        const Installation app(folder_, row.file, L"App" + std::to_wstring(n++));
        DeletePolicy();
        SetPolicyValue(L"upgrade", row.type, std::string(reinterpret_cast<const char*>(&row.upgrade), 4));
        {
            LoadedLibrary library;
            ASSERT_TRUE(library.loaded()) << row.name;
            library.Log("x");
        }
        EXPECT_EQ(Exists(app.LogFile()) ? ReadBytes(app.LogFile()) : "<no file>", row.logged) << row.name;
    }
    DeletePolicy();
}

// upgradelogctl of this test's pointer size (the shipped one in the 32-bit
// run) beside a DLL of the other one switches the
// installation that DLL reads, in that DLL's registry view; with no DLL
// beside it and AppPath differing between the views, it changes nothing
// and exits 1. (ctl_tests has the whole table for the 64-bit tool.)
TEST_F(AttachTest, TheToolOfEachBuildSwitchesTheInstallationOfTheDllBesideIt) {
    const REGSAM dllView = kOtherBuild.view;
    const REGSAM toolView = kThisBuild.view;
    const std::wstring toolFolder = folder_ + L"\\Tool";
    MakeDirectories(toolFolder);
    const std::wstring tool = toolFolder + L"\\upgradelogctl.exe";
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\upgradelogctl.exe").c_str(), tool.c_str(), FALSE));
    const Installation dllsOwn(folder_, nullptr, L"ReadByTheDll");
    const Installation toolsOwn(folder_, nullptr, L"InTheToolsView");
    SetAppPath(dllsOwn.install, dllView);
    SetAppPath(toolsOwn.install, toolView);
    const std::wstring dllsSwitch = dllsOwn.data + L"\\logswitch.ini";
    const std::wstring toolsSwitch = toolsOwn.data + L"\\logswitch.ini";

    ASSERT_TRUE(CopyFileW(UPGRADELOG_TEST_OTHER_DLL,
                          (toolFolder + L"\\upgradelog.dll").c_str(), FALSE));
    std::string output;
    EXPECT_EQ(RunProcess(Quoted(tool) + L" on", &output), 0u) << output;
    EXPECT_EQ(GetPrivateProfileIntW(L"log", L"upgrade", 0, dllsSwitch.c_str()), 1u) << output;
    EXPECT_FALSE(Exists(toolsSwitch)) << output;

    DeleteFileW((toolFolder + L"\\upgradelog.dll").c_str());
    DeleteFileW(dllsSwitch.c_str());
    EXPECT_EQ(RunProcess(Quoted(tool) + L" on", &output), 1u) << output;
    EXPECT_NE(output.find("changed nothing: AppPath is"), std::string::npos) << output;
    EXPECT_FALSE(Exists(dllsSwitch)) << output;
    EXPECT_FALSE(Exists(toolsSwitch)) << output;
    DeleteAppPath(dllView);
    DeleteAppPath(toolView);
}

// Only an absolute AppPath names the installation; anything else would
// resolve against the current drive or directory of whoever starts the
// program, so the module folder is used instead.
TEST_F(AttachTest, AppPathMustBeAbsolute) {
    const std::wstring app = folder_ + L"\\App";
    const std::wstring module = folder_ + L"\\Module";
    const std::wstring current = folder_ + L"\\Current";
    for (const std::wstring& data : {app + L"\\ProgramData", module + L"\\ProgramData"}) {
        MakeDirectories(data);
        WriteBytes(data + L"\\logswitch.ini", kLoggingOn);
    }
    MakeDirectories(current);
    ASSERT_TRUE(CopyFileW(LibraryUnderTest().c_str(), (module + L"\\upgradelog.dll").c_str(), FALSE));
    const std::wstring logName = L"\\ProgramData\\" + LogFileName();
    std::wstring slashed = app;
    for (wchar_t& c : slashed)
        if (c == L'\\') c = L'/';

    enum Lands { InApp, InModule, Nowhere };
    struct Row {
        const char* name;
        DWORD type;
        std::string bytes;
        Lands lands;
    };
    const Row rows[] = {
        {"empty, zero bytes", REG_SZ, "", InModule},
        {"empty, terminator only", REG_SZ, Utf16Bytes(L""), InModule},
        {"relative", REG_SZ, Utf16Bytes(L"App"), InModule},
        {"rooted on the current drive", REG_SZ, Utf16Bytes(app.substr(2)), InModule},
        {"drive-relative", REG_SZ, Utf16Bytes(L"C:App"), InModule},
        {"unexpanded", REG_EXPAND_SZ, Utf16Bytes(L"%ProgramFiles%\\App"), InModule},
        {"absolute", REG_SZ, Utf16Bytes(app), InApp},
        {"absolute, trailing backslash", REG_SZ, Utf16Bytes(app + L"\\"), InApp},
        // The system reads a forward slash in a path as a backslash.
        {"absolute, forward slashes", REG_SZ, Utf16Bytes(slashed), InApp},
        {"absolute, forward slashes, trailing slash", REG_SZ, Utf16Bytes(slashed + L"/"), InApp},
        {"rooted on the current drive, forward slashes", REG_SZ, Utf16Bytes(slashed.substr(2)), InModule},
        // These two are taken; making their empty first prefix fails, yet an
        // existing data directory is used.
        {"UNC", REG_SZ, Utf16Bytes(L"\\\\server\\share\\App"), Nowhere},
        {"long form", REG_SZ, Utf16Bytes(L"\\\\?\\" + app), InApp},
    };
    ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
    for (const Row& row : rows) {
        SetAppPathRaw(row.type, row.bytes);
        for (const std::wstring& root : {app, module}) DeleteFileW((root + logName).c_str());
        {
            LoadedLibrary library(module + L"\\upgradelog.dll");
            ASSERT_TRUE(library.loaded()) << row.name;
            library.Log("line");
        }
        EXPECT_EQ(Exists(app + logName), row.lands == InApp) << row.name;
        EXPECT_EQ(Exists(module + logName), row.lands == InModule) << row.name;
        WIN32_FIND_DATAW found;
        HANDLE anything = FindFirstFileW((current + L"\\*").c_str(), &found);
        int entries = 0;
        if (anything != INVALID_HANDLE_VALUE) {
            do ++entries;
            while (FindNextFileW(anything, &found));
            FindClose(anything);
        }
        EXPECT_EQ(entries, 2) << "only . and .. in the current directory" << " (" << row.name << ")";
    }
    SetCurrentDirectoryW(ProgramFolder().c_str());
}
