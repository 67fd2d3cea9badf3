// Installation and data directory, directory creation and the access grant,
// against the real OS under Wine. OS faults are injected by redirecting this
// program's own imports, which the code under test calls through.
#include <gtest/gtest.h>

#include <aclapi.h>

#include <string>
#include <vector>

#include "datadir/access_grant.h"
#include "datadir/data_directory.h"
#include "datadir/log_switch.h"
#include "result.h"
#include "support/fake_imports.h"
#include "support/invariant_checker.h"
#include "support/test_env.h"

using namespace upgradelog;
using namespace testing_support;
using testing_support::Narrow;

namespace {

// This program's data directory found and made, as the load does it.
HRESULT FindAndMakeDataDirectory(Path& path) {
    const HRESULT found = FindDataDirectory(GetModuleHandleW(nullptr), path);
    return FAILED(found) ? found : MakeDataDirectory(path);
}

HMODULE ThisProgram() { return GetModuleHandleW(nullptr); }

Path P(const std::wstring& text) {
    Path path;
    if (!path.Assign(text.c_str())) ADD_FAILURE() << "does not fit a Path: " << Narrow(text);
    return path;
}
std::string Narrow(const Path& path) { return testing_support::Narrow(path.c_str()); }

// ---- recorded and faulty OS calls ----

std::vector<std::wstring> createdDirectories;
std::vector<std::string> securityGiven;  // DescribeSecurity of each creation
DWORD createFailure = ERROR_SUCCESS;  // ERROR_SUCCESS: call through
bool createRace = false;              // make the directory first, then report the failure

BOOL WINAPI RecordingCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes) {
    createdDirectories.push_back(path);
    securityGiven.push_back(DescribeSecurity(attributes));
    if (createRace) {
        REAL(CreateDirectoryW)(path, attributes);  // the other process wins
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (createFailure == ERROR_SUCCESS) return REAL(CreateDirectoryW)(path, attributes);
    SetLastError(createFailure == ~0u ? 0 : createFailure);
    return FALSE;
}

std::vector<std::wstring> testedPaths;
DWORD WINAPI RecordingGetFileAttributes(LPCWSTR path) {
    testedPaths.push_back(path);
    return REAL(GetFileAttributesW)(path);
}

DWORD moduleNameError = 0;
DWORD WINAPI FailingGetModuleFileName(HMODULE, LPWSTR, DWORD) {
    SetLastError(moduleNameError);
    return 0;
}

// NTDLL's own version numbers, which the grant goes by.
extern "C" __declspec(dllimport) void WINAPI RtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build);
DWORD reportedMajorVersion = 6;
void WINAPI ReportedNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build) {
    *major = reportedMajorVersion;
    *minor = 1;
    *build = 0xF0000000u | 7601;
}

class DataDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        createdDirectories.clear();
        securityGiven.clear();
        testedPaths.clear();
        createFailure = ERROR_SUCCESS;
        createRace = false;
        folder_ = FreshTestFolder();
        DeleteAppPath();
    }
    void TearDown() override { DeleteAppPath(); }

    void Patch(const Fake& fake) { ASSERT_TRUE(fakes_.Apply(ThisProgram(), {fake})) << fake.function << " is not imported"; }

    std::wstring folder_;
    ScopedFakes fakes_;
};

}  // namespace

TEST_F(DataDirectoryTest, ReadRegistryStringChecksTypeLengthAndTerminator) {
    const std::wstring longest(259, L'x');
    struct Row {
        const char* name;
        DWORD type;
        std::string bytes;
        LONG status;
        DWORD count;
        std::wstring text;
    };
    const Row rows[] = {
        {"REG_SZ", REG_SZ, Utf16Bytes(L"C:\\App", true), ERROR_SUCCESS, 7, L"C:\\App"},
        {"REG_EXPAND_SZ verbatim", REG_EXPAND_SZ, Utf16Bytes(L"%ProgramFiles%\\App", true), ERROR_SUCCESS, 19,
         L"%ProgramFiles%\\App"},
        {"empty, zero bytes", REG_SZ, "", ERROR_SUCCESS, 0, L""},
        {"empty, terminator only", REG_SZ, std::string(2, '\0'), ERROR_SUCCESS, 1, L""},
        {"259 characters", REG_SZ, Utf16Bytes(longest, true), ERROR_SUCCESS, 260, longest},
        {"260 characters", REG_SZ, Utf16Bytes(longest + L"y", true), ERROR_MORE_DATA, 0, L""},
        {"REG_DWORD", REG_DWORD, std::string("\x01\x00\x00\x00", 4), ERROR_INVALID_DATA, 0, L""},
        {"REG_MULTI_SZ", REG_MULTI_SZ, Utf16Bytes(L"C:\\App", true) + std::string(2, '\0'), ERROR_INVALID_DATA, 0,
         L""},
        {"odd byte count", REG_SZ, Utf16Bytes(L"C:\\App", true) + "x", ERROR_INVALID_DATA, 0, L""},
        {"no terminator", REG_SZ, Utf16Bytes(L"C:\\App", false), ERROR_INVALID_DATA, 0, L""},
    };
    for (const Row& row : rows) {
        SetAppPathRaw(row.type, row.bytes);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vorq", 0, KEY_READ, &key), ERROR_SUCCESS);
        wchar_t buffer[MAX_PATH + 1];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        DWORD count = MAX_PATH;
        const LONG status = ReadRegistryString(key, L"AppPath", buffer, count);
        RegCloseKey(key);
        EXPECT_EQ(status, row.status) << row.name;
        EXPECT_EQ(count, row.count) << row.name;
        if (status == ERROR_SUCCESS) {
            EXPECT_EQ(Narrow(buffer), Narrow(row.text)) << row.name;
        }
    }

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vorq", 0, KEY_READ, &key), ERROR_SUCCESS);
    wchar_t buffer[MAX_PATH + 1] = {};
    DWORD count = MAX_PATH;
    EXPECT_EQ(ReadRegistryString(key, L"NoSuchValue", buffer, count), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(DataDirectoryTest, InstallDirectoryComesFromRegistryElseModuleFolder) {
    struct Row {
        const char* name;
        DWORD type;  // REG_NONE: no value at all
        std::string bytes;
        std::wstring directory;
    };
    const std::wstring moduleFolder = ProgramFolder();
    const Row rows[] = {
        {"REG_SZ", REG_SZ, Utf16Bytes(L"C:\\Program Files\\App", true), L"C:\\Program Files\\App"},
        {"trailing backslash kept", REG_SZ, Utf16Bytes(L"C:\\App\\", true), L"C:\\App\\"},
        {"REG_EXPAND_SZ, absolute, verbatim", REG_EXPAND_SZ, Utf16Bytes(L"C:\\%App%", true), L"C:\\%App%"},
        {"UNC", REG_SZ, Utf16Bytes(L"\\\\server\\share\\App", true), L"\\\\server\\share\\App"},
        {"unexpanded, relative", REG_EXPAND_SZ, Utf16Bytes(L"%SystemDrive%\\App", true), moduleFolder},
        {"empty", REG_SZ, std::string(2, '\0'), moduleFolder},
        {"drive-relative", REG_SZ, Utf16Bytes(L"C:App", true), moduleFolder},
        {"REG_DWORD", REG_DWORD, std::string(4, '\x01'), moduleFolder},
        {"no terminator", REG_SZ, Utf16Bytes(L"C:\\App", false), moduleFolder},
        {"too long", REG_SZ, Utf16Bytes(std::wstring(260, L'a'), true), moduleFolder},
        {"no value", REG_NONE, "", moduleFolder},
    };
    for (const Row& row : rows) {
        if (row.type == REG_NONE) {
            DeleteAppPath();
        } else {
            SetAppPathRaw(row.type, row.bytes);
        }
        Path path = P(L"untouched");
        EXPECT_EQ(GetInstallDirectory(ThisProgram(), path), S_OK) << row.name;
        EXPECT_EQ(Narrow(path), Narrow(row.directory)) << row.name;
    }

    // No key at all.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vorq");
    Path path;
    EXPECT_EQ(GetInstallDirectory(ThisProgram(), path), S_OK);
    EXPECT_EQ(Narrow(path), Narrow(moduleFolder));
}

TEST_F(DataDirectoryTest, NoInstallDirectoryWhenModulePathFails) {
    Patch(FAKE(GetModuleFileNameW, FailingGetModuleFileName));
    struct Row {
        DWORD error;
        HRESULT result;
    };
    // A failure without a last error still fails.
    for (const Row& row : {Row{ERROR_ACCESS_DENIED, static_cast<HRESULT>(0x80070005)}, Row{0, E_FAIL}}) {
        moduleNameError = row.error;
        Path path = P(L"untouched");
        EXPECT_EQ(GetInstallDirectory(ThisProgram(), path), row.result) << "last error " << row.error;
        EXPECT_EQ(Narrow(path), "untouched") << "last error " << row.error;

        EXPECT_EQ(FindAndMakeDataDirectory(path), row.result) << "last error " << row.error;
        EXPECT_EQ(Narrow(path), "untouched") << "last error " << row.error;
    }
}

TEST_F(DataDirectoryTest, CreateDirectoryTreeMakesMissingLevelsShortestFirst) {
    Patch(FAKE(CreateDirectoryW, RecordingCreateDirectory));
    Patch(FAKE(GetFileAttributesW, RecordingGetFileAttributes));

    const std::wstring target = folder_ + L"\\A\\B";
    bool lastMade = false;
    EXPECT_EQ(CreateDirectoryTree(P(target), nullptr, &lastMade), S_OK);
    EXPECT_TRUE(lastMade);
    EXPECT_TRUE(IsDirectory(target));
    ASSERT_EQ(createdDirectories.size(), 2u);
    EXPECT_EQ(Narrow(createdDirectories[0]), Narrow(folder_ + L"\\A"));
    EXPECT_EQ(Narrow(createdDirectories[1]), Narrow(target));
    EXPECT_EQ(Narrow(testedPaths.front()), "C:");

    createdDirectories.clear();
    EXPECT_EQ(CreateDirectoryTree(P(target), nullptr, &lastMade), kNothingMade) << "existing path";
    EXPECT_FALSE(lastMade);
    EXPECT_EQ(CreateDirectoryTree(P(target + L"\\")), kNothingMade) << "existing path with trailing backslash";
    EXPECT_TRUE(createdDirectories.empty());

    testedPaths.clear();
    EXPECT_EQ(CreateDirectoryTree(P(L"")), kNothingMade);
    EXPECT_TRUE(testedPaths.empty() && createdDirectories.empty()) << "an empty path makes no call";
}

TEST_F(DataDirectoryTest, CreateDirectoryTreeStopsAtTheFirstFailure) {
    Patch(FAKE(CreateDirectoryW, RecordingCreateDirectory));

    // A plain file counts as present; the level below it cannot be made.
    WriteBytes(folder_ + L"\\A", "file");
    EXPECT_LT(CreateDirectoryTree(P(folder_ + L"\\A\\B\\C")), 0);
    EXPECT_EQ(createdDirectories.size(), 1u);

    // Levels made before the failure stay.
    const std::wstring made = folder_ + L"\\M";
    ASSERT_EQ(CreateDirectoryTree(P(made)), S_OK);
    createFailure = ERROR_ACCESS_DENIED;
    EXPECT_EQ(CreateDirectoryTree(P(made + L"\\N\\O")), static_cast<HRESULT>(0x80070005));
    EXPECT_TRUE(IsDirectory(made));
    EXPECT_FALSE(Exists(made + L"\\N"));

    // A failure that sets no last error is still a failure.
    createFailure = ~0u;
    EXPECT_EQ(CreateDirectoryTree(P(made + L"\\N")), E_FAIL);
}

TEST_F(DataDirectoryTest, CreateDirectoryTreeReportsALostCreationRace) {
    Patch(FAKE(CreateDirectoryW, RecordingCreateDirectory));
    createRace = true;
    const std::wstring target = folder_ + L"\\Raced";
    EXPECT_EQ(CreateDirectoryTree(P(target)), static_cast<HRESULT>(0x800700B7));
    createRace = false;
    EXPECT_TRUE(IsDirectory(target));
    EXPECT_EQ(CreateDirectoryTree(P(target)), kNothingMade) << "the next attempt finds it";
}

TEST_F(DataDirectoryTest, PathStartingWithBackslashFailsAtTheEmptyPrefix) {
    // \upgradelog-tests\... names an existing folder on the current drive, yet
    // the empty first prefix cannot be made.
    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\"));
    const std::wstring rooted = folder_.substr(2);
    ASSERT_TRUE(IsDirectory(rooted));
    EXPECT_EQ(CreateDirectoryTree(P(rooted)), static_cast<HRESULT>(0x80070003));
    EXPECT_EQ(CreateDirectoryTree(P(L"\\\\server\\share\\x")), static_cast<HRESULT>(0x80070003));
}

TEST_F(DataDirectoryTest, FindAndMakeResults) {
    Patch(FAKE(CreateDirectoryW, RecordingCreateDirectory));
    const std::wstring install = folder_ + L"\\Program Files\\App";
    const std::wstring data = install + L"\\ProgramData";
    SetAppPath(install);

    Path path;
    EXPECT_EQ(FindAndMakeDataDirectory(path), S_OK) << "made, grant not needed on version 6";
    EXPECT_EQ(Narrow(path), Narrow(data));
    EXPECT_TRUE(IsDirectory(data));
    EXPECT_EQ(FindAndMakeDataDirectory(path), kNothingMade) << "already there";
    EXPECT_EQ(securityGiven, std::vector<std::string>(3, "")) << "no access list on version 6";

    // Registry value with a trailing backslash: the same directory.
    SetAppPath(install + L"\\");
    path.Clear();
    EXPECT_EQ(FindAndMakeDataDirectory(path), kNothingMade);
    EXPECT_EQ(Narrow(path), Narrow(data));

    // A file in the way: failure, yet the path names the data directory.
    WriteBytes(folder_ + L"\\Blocked", "file");
    SetAppPath(folder_ + L"\\Blocked\\App");
    path = P(L"before");
    EXPECT_LT(FindAndMakeDataDirectory(path), 0);
    EXPECT_EQ(Narrow(path), Narrow(folder_ + L"\\Blocked\\App\\ProgramData"));

    // A UNC value: its empty first prefix cannot be made.
    SetAppPath(L"\\\\server\\share\\App");
    path.Clear();
    EXPECT_EQ(FindAndMakeDataDirectory(path), static_cast<HRESULT>(0x80070003));
    EXPECT_EQ(Narrow(path), "\\\\server\\share\\App\\ProgramData");
}

TEST_F(DataDirectoryTest, FindAndMakeFromModuleFolder) {
    // With no registry value the folder holding the module is used.
    Path path;
    EXPECT_GE(FindAndMakeDataDirectory(path), 0);
    EXPECT_EQ(Narrow(path), Narrow(ProgramFolder() + L"\\ProgramData"));
    EXPECT_TRUE(IsDirectory(path.c_str()));
    RemoveDirectoryW(path.c_str());
}

class AccessGrantTest : public DataDirectoryTest {
protected:
    void SetUp() override {
        DataDirectoryTest::SetUp();
        reportedMajorVersion = 5;
        Patch(FAKE(RtlGetNtVersionNumbers, ReportedNtVersionNumbers));
        Patch(FAKE(CreateDirectoryW, RecordingCreateDirectory));
    }
};

// Present, neither protected nor defaulted (SE_DACL_PRESENT only), so the
// parent's inheritable entries are merged in at creation. Deny Everyone
// nothing, then allow Users everything; both inherited.
const char kExpectedSecurity[] =
    "control 0004 dacl "
    "0200340002000000"                  // revision 2, size 52, 2 entries
    "0103140000000000"                  // deny, OI|CI, 20 bytes, mask 0
    "010100000000000100000000"          // S-1-1-0
    "00031800ff011f00"                  // allow, OI|CI, 24 bytes, 0x1F01FF
    "010200000000000520000000" "21020000";  // S-1-5-32-545

TEST_F(AccessGrantTest, OldSystemGetsExactlyTheTwoEntries) {
    DirectoryAccess access;
    EXPECT_EQ(GrantDirectoryAccess(access), S_OK);
    EXPECT_EQ(DescribeSecurity(access.attributes()), kExpectedSecurity);
}

TEST_F(AccessGrantTest, Version6AndLaterAreLeftAlone) {
    for (DWORD major : {6u, 10u}) {
        reportedMajorVersion = major;
        DirectoryAccess access;
        EXPECT_EQ(GrantDirectoryAccess(access), kNoAccessListNeeded) << "version " << major;
        EXPECT_EQ(access.attributes(), nullptr) << "version " << major;
    }
}

TEST_F(AccessGrantTest, AListThatCannotBeBuiltIsNotGiven) {
    Patch(FAIL_WITH(InitializeAcl, FALSE, ERROR_INVALID_PARAMETER));
    DirectoryAccess access;
    EXPECT_EQ(GrantDirectoryAccess(access), static_cast<HRESULT>(0x80070057));
    EXPECT_EQ(access.attributes(), nullptr);

    // The directory is made all the same, and says what it lacks.
    SetAppPath(folder_ + L"\\App");
    Path path;
    EXPECT_EQ(FindAndMakeDataDirectory(path), kMadeWithoutAccessList);
    EXPECT_TRUE(IsDirectory(path.c_str()));
    EXPECT_EQ(securityGiven, std::vector<std::string>({"", ""}));
}

// Given in the call that makes the data directory, and only there: not to
// the parents made along with it, and never to a directory that was there.
TEST_F(AccessGrantTest, OnlyTheDataDirectoryGetsItAsItIsMade) {
    const std::wstring install = folder_ + L"\\New\\App";
    SetAppPath(install);
    Path path;
    EXPECT_EQ(FindAndMakeDataDirectory(path), S_OK);
    EXPECT_TRUE(IsDirectory(path.c_str()));
    ASSERT_EQ(createdDirectories.size(), 3u);
    EXPECT_EQ(Narrow(createdDirectories[2]), Narrow(install + L"\\ProgramData"));
    EXPECT_EQ(securityGiven, std::vector<std::string>({"", "", kExpectedSecurity}));

    EXPECT_EQ(FindAndMakeDataDirectory(path), kNothingMade);
    EXPECT_EQ(createdDirectories.size(), 3u) << "nothing made for an existing directory";
}

// Which names the listing's pattern matches are the library's own logs:
// upgrade_, decimal digits, .log, without regard to ASCII case.
TEST(LogFileNames, OnlyTheLibrarysOwnNames) {
    const struct {
        const wchar_t* name;
        bool log;
    } rows[] = {
        {L"upgrade_12.log", true},        {L"UPGRADE_12.LOG", true},        {L"Upgrade_0.Log", true},
        {L"upgrade_4294967295.log", true}, {L"upgrade_.log", false},          {L"upgrade_12a.log", false},
        {L"upgrade_-1.log", false},        {L"upgrade_1\u00A0.log", false},  {L"upgrade_4\u202Egol.txt.log", false},
        {L"upgrade_\uFF11.log", false},    {L"upgrade_1.log.txt", false},     {L"upgrade_1.lo", false},
        {L"xupgrade_1.log", false},        {L"upgrade_1.log ", false},        {L"", false},
    };
    for (const auto& row : rows) EXPECT_EQ(IsLogFileName(row.name), row.log) << Narrow(row.name);
}

// The one routine that reaches the data directory, on disk: opened,
// missing (not made), made, refused for a file at its name.
TEST(ReachDataDirectory, ItsStates) {
    const std::wstring folder = FreshTestFolder();
    const std::wstring install = folder + L"\\App", data = install + L"\\ProgramData";
    SetAppPath(install);
    ReachedDataDirectory reached;
    // Each reach held to the threat model's rules (invariant_checker.h).
    const auto reach = [&](Making making) {
        CheckedRun checked;
        return ReachDataDirectory(GetModuleHandleW(nullptr), making, reached);
    };
    EXPECT_EQ(reach(Making::MayBeMissing), DataDirectoryState::Missing);
    EXPECT_TRUE(IsNotFound(reached.result));
    EXPECT_EQ(Narrow(reached.path.c_str()), Narrow(data));
    EXPECT_FALSE(reached.handle.valid());
    EXPECT_FALSE(Exists(data));

    EXPECT_EQ(reach(Making::MakeIfMissing), DataDirectoryState::Made);
    EXPECT_EQ(reached.result, S_OK);
    EXPECT_TRUE(reached.handle.valid());
    EXPECT_TRUE(IsDirectory(data));

    EXPECT_EQ(reach(Making::MakeIfMissing), DataDirectoryState::Opened);
    EXPECT_TRUE(reached.handle.valid());
    // A file written relative to the handle, which asks for attributes only.
    {
        UniqueFile file;
        CheckedRun checked;
        EXPECT_EQ(OpenDataFile(reached.handle.get(), L"x.log", {FILE_APPEND_DATA, 0, FILE_CREATE}, file), S_OK);
    }
    EXPECT_TRUE(Exists(data + L"\\x.log"));
    reached.handle.reset();

    RemoveTree(data);
    WriteBytes(data, "a file");
    EXPECT_EQ(reach(Making::MakeIfMissing), DataDirectoryState::Refused);
    EXPECT_EQ(reached.result, kRefusedNotDirectory);
    EXPECT_FALSE(reached.handle.valid());
    DeleteAppPath();
}
