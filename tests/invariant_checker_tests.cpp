// The invariant checker itself: each rule broken on purpose, by a call made
// as the code under test would make it, fails the test with the rule and the
// call; the same work done by the rules fails nothing.
#include <windows.h>

#include <winternl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/fake_imports.h"
#include "support/invariant_checker.h"
#include "support/test_env.h"

using namespace testing_support;

namespace {

constexpr ULONG kFileOptions = FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_COMPLETE_IF_OPLOCKED |
                               FILE_SYNCHRONOUS_IO_NONALERT;
constexpr ULONG kFolderOptions =
    FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_COMPLETE_IF_OPLOCKED | FILE_SYNCHRONOUS_IO_NONALERT;

// An NtCreateFile as the data directory's code makes it: `name` relative to
// `root` (or whole, \??\...), with `access` and `options`.
HANDLE Open(const std::wstring& name, HANDLE root, ACCESS_MASK access, ULONG options, bool identifyOnly = true) {
    UNICODE_STRING text = {static_cast<USHORT>(name.size() * sizeof(wchar_t)),
                           static_cast<USHORT>(name.size() * sizeof(wchar_t)), const_cast<PWSTR>(name.c_str())};
    SECURITY_QUALITY_OF_SERVICE quality = {sizeof(quality), SecurityIdentification, SECURITY_STATIC_TRACKING, FALSE};
    OBJECT_ATTRIBUTES attributes = {};
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, root, nullptr);
    if (identifyOnly) attributes.SecurityQualityOfService = &quality;
    HANDLE handle = nullptr;
    IO_STATUS_BLOCK io = {};
    const NTSTATUS status = NtCreateFile(&handle, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io,
                                         nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         FILE_OPEN_IF, options, nullptr, 0);
    return status >= 0 ? handle : nullptr;
}

HANDLE OpenFolder(const std::wstring& data, ACCESS_MASK access = 0, ULONG options = kFolderOptions) {
    return Open(L"\\??\\" + data, nullptr, access, options);
}

void Query(HANDLE file) {
    FILE_STANDARD_INFORMATION standard = {};
    IO_STATUS_BLOCK io = {};
    NtQueryInformationFile(file, &io, &standard, sizeof(standard), FileStandardInformation);
}

void Write(HANDLE file) {
    DWORD written = 0;
    WriteFile(file, "x", 1, &written, nullptr);
}

}  // namespace

TEST(InvariantChecker, EachRuleBrokenFailsNamingTheRuleAndTheCall) {
    const std::wstring data = FreshTestFolder() + L"\\App\\ProgramData";
    MakeDirectories(data);
    WriteBytes(data + L"\\upgrade_1.log", "a line\r\n");
    struct Row {
        const char* rule;
        const char* call;  // what the message shows of the call
        std::function<void()> breach;
    };
    const Row rows[] = {
        {kFileOpenFlags, "NtCreateFile(\"upgrade_1.log\"",
         [&] {
             HANDLE folder = OpenFolder(data);
             CloseHandle(Open(L"upgrade_1.log", folder, FILE_APPEND_DATA, kFileOptions & ~FILE_OPEN_REPARSE_POINT));
             CloseHandle(folder);
         }},
        {kFileOpenFlags, "NtCreateFile(\"upgrade_1.log\"",
         [&] {
             HANDLE folder = OpenFolder(data);
             CloseHandle(Open(L"upgrade_1.log", folder, FILE_APPEND_DATA, kFileOptions & ~FILE_COMPLETE_IF_OPLOCKED));
             CloseHandle(folder);
         }},
        {kFileOpenFlags, "NtCreateFile(\"upgrade_1.log\"",
         [&] {
             HANDLE folder = OpenFolder(data);
             CloseHandle(Open(L"upgrade_1.log", folder, FILE_APPEND_DATA, kFileOptions, false));
             CloseHandle(folder);
         }},
        {kRelativeOpen, "\\ProgramData\\upgrade_1.log\"",
         [&] { CloseHandle(Open(L"\\??\\" + data + L"\\upgrade_1.log", nullptr, FILE_READ_DATA, kFileOptions)); }},
        {kFolderOpen, "ProgramData\", access 0x",
         [&] { CloseHandle(OpenFolder(data, FILE_ADD_FILE)); }},
        {kFolderOpen, "ProgramData\", access 0x",
         [&] { CloseHandle(OpenFolder(data, 0, kFolderOptions & ~FILE_OPEN_REPARSE_POINT)); }},
        {kFolderOpen, "NtCreateFile(\"\", access 0x",
         [&] {
             // The folder again through its own handle, by an empty name, asking to add a file.
             HANDLE folder = OpenFolder(data);
             CloseHandle(Open(L"", folder, FILE_ADD_FILE, kFolderOptions));
             CloseHandle(folder);
         }},
        {kFolderOpen, "NtCreateFile(\"\", access 0x",
         [&] {
             HANDLE folder = OpenFolder(data);
             CloseHandle(Open(L"", folder, FILE_LIST_DIRECTORY, kFolderOptions & ~FILE_COMPLETE_IF_OPLOCKED));
             CloseHandle(folder);
         }},
        {kFolderOpen, "CreateFileW(\"",
         [&] {
             CloseHandle(CreateFileW(data.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
         }},
        {kNothingByName, "CreateFileW(\"",
         [&] {
             CloseHandle(CreateFileW((data + L"\\upgrade_1.log").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
         }},
        {kNothingByName, "GetFileAttributesW(\"", [&] { GetFileAttributesW((data + L"\\upgrade_1.log").c_str()); }},
        {kNothingByName, "GetPrivateProfileIntW(\"",
         [&] { GetPrivateProfileIntW(L"log", L"upgrade", 0, (data + L"\\logswitch.ini").c_str()); }},
        {kCheckedBeforeUse, "WriteFile on the handle of \"upgrade_1.log\"",
         [&] {
             HANDLE folder = OpenFolder(data);
             HANDLE file = Open(L"upgrade_1.log", folder, FILE_APPEND_DATA, kFileOptions);
             Write(file);
             CloseHandle(file);
             CloseHandle(folder);
         }},
        {kBreakClosedUnused, "ReadFile on the handle of \"upgrade_1.log\"",
         [&] {
             ScopedFakes held(GetModuleHandleW(nullptr), {FAKE(NtCreateFile, OplockBreaks::For<1>)});
             OplockBreaks::opens = 0;
             HANDLE folder = OpenFolder(data);
             HANDLE file = Open(L"upgrade_1.log", folder, FILE_READ_DATA, kFileOptions);
             char byte = 0;
             DWORD read = 0;
             ReadFile(file, &byte, 1, &read, nullptr);
             CloseHandle(file);
             CloseHandle(folder);
         }},
        {kBoundedWaits, "LockFileEx(flags 0x2)",
         [&] {
             HANDLE folder = OpenFolder(data);
             HANDLE file = Open(L"upgrade_1.log", folder, FILE_READ_DATA | FILE_WRITE_DATA, kFileOptions);
             Query(file);
             OVERLAPPED at = {};
             LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
             UnlockFileEx(file, 0, 1, 0, &at);
             CloseHandle(file);
             CloseHandle(folder);
         }},
        {kBoundedWaits, "NtSetInformationFile(class 13)",
         [&] {
             HANDLE folder = OpenFolder(data);
             HANDLE file = Open(L"upgrade_1.log", folder, DELETE, kFileOptions);
             Query(file);
             // Marked, then unmarked at once: the marking is what counts.
             BOOLEAN mark = TRUE;
             IO_STATUS_BLOCK io = {};
             NtSetInformationFile(file, &io, &mark, sizeof(mark), FileDispositionInformation);
             mark = FALSE;
             NtSetInformationFile(file, &io, &mark, sizeof(mark), FileDispositionInformation);
             CloseHandle(file);
             CloseHandle(folder);
         }},
        {kOneBudget, "Sleep(1): nap 51",
         [&] {
             ScopedFakes clock(GetModuleHandleW(nullptr), FakeClock::Fakes());
             for (int nap = 0; nap < 51; ++nap) Sleep(1);
         }},
    };
    for (const Row& row : rows) {
        const std::string expected = std::string("rule broken: ") + row.rule + "\n  by ";
        EXPECT_NONFATAL_FAILURE(
            {
                CheckedRun checked;
                row.breach();
            },
            expected);
        const int before = invariant_checker::BrokenCount();
        {
            invariant_checker::Allow onPurpose(row.rule);
            CheckedRun checked;
            row.breach();
        }
        EXPECT_GT(invariant_checker::BrokenCount(), before) << row.rule << " by " << row.call;
        EXPECT_NONFATAL_FAILURE(
            {
                CheckedRun checked;
                row.breach();
            },
            row.call);
    }
}

// The same work within the rules: the folder opened, a file opened relative
// to it, checked, written, read, locked without waiting, naps within one
// budget; and names outside a data directory.
TEST(InvariantChecker, WorkWithinTheRulesPasses) {
    const std::wstring folder = FreshTestFolder();
    const std::wstring data = folder + L"\\App\\ProgramData";
    MakeDirectories(data);
    WriteBytes(folder + L"\\elsewhere.txt", "x");
    const int before = invariant_checker::BrokenCount();
    {
        CheckedRun checked;
        ScopedFakes clock(GetModuleHandleW(nullptr), FakeClock::Fakes());
        HANDLE directory = OpenFolder(data, FILE_LIST_DIRECTORY);
        HANDLE file = Open(L"upgrade_2.log", directory, FILE_APPEND_DATA | FILE_READ_DATA, kFileOptions);
        ASSERT_NE(file, nullptr);
        Query(file);
        Write(file);
        OVERLAPPED at = {};
        EXPECT_TRUE(LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
        UnlockFileEx(file, 0, 1, 0, &at);
        for (int nap = 0; nap < 50; ++nap) Sleep(1);
        CloseHandle(file);
        CloseHandle(directory);
        GetFileAttributesW(data.c_str());
        GetFileAttributesW((folder + L"\\elsewhere.txt").c_str());
    }
    EXPECT_EQ(invariant_checker::BrokenCount(), before);
    EXPECT_EQ(ReadBytes(data + L"\\upgrade_2.log"), "x");
}
