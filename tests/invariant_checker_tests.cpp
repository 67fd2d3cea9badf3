// The invariant checker itself: each rule broken on purpose, by a call made
// as the code under test would make it, fails the test with the rule and the
// call; the same work done by the rules fails nothing.
#include <windows.h>

#include <winternl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_imports.h"
#include "support/invariant_checker.h"
#include "support/test_env.h"

using namespace testing_support;

extern "C" NTSTATUS NTAPI NtQueryAttributesFile(POBJECT_ATTRIBUTES attributes, PFILE_BASIC_INFORMATION information);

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
             FakeClock::Reset();
             for (int nap = 0; nap < 51; ++nap) Sleep(1);
         }},
        // A Sleep(1) as long as a timer tick: the clock, not the naps asked for.
        {kOneBudget, "Sleep(1): nap 5, after 64 ms of waiting by the clock",
         [&] {
             ScopedFakes clock(GetModuleHandleW(nullptr), FakeClock::Fakes());
             FakeClock::Reset(16);
             for (int nap = 0; nap < 5; ++nap) Sleep(1);
             FakeClock::Reset();
         }},
        // Checked as the DLL is: a write after waiting does not end the hold.
        {kOneBudget, "Sleep(1): nap 51",
         [&] {
             CheckedRun asTheLibrary(false);
             ScopedFakes clock(GetModuleHandleW(nullptr), FakeClock::Fakes());
             FakeClock::Reset();
             HANDLE folder = OpenFolder(data);
             HANDLE file = Open(L"upgrade_1.log", folder, FILE_APPEND_DATA, kFileOptions);
             Query(file);
             for (int nap = 0; nap < 30; ++nap) Sleep(1);
             Write(file);
             for (int nap = 0; nap < 21; ++nap) Sleep(1);
             CloseHandle(file);
             CloseHandle(folder);
         }},
        {kNothingByName, "NtQueryAttributesFile(\"upgrade_1.log\", relative)",
         [&] {
             HANDLE folder = OpenFolder(data);
             UNICODE_STRING name = {26, 26, const_cast<PWSTR>(L"upgrade_1.log")};
             OBJECT_ATTRIBUTES attributes = {};
             InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, folder, nullptr);
             FILE_BASIC_INFORMATION basic = {};
             NtQueryAttributesFile(&attributes, &basic);
             CloseHandle(folder);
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
        // Checked as the DLL is: a write with no nap before it ends a hold,
        // and the next has a budget of its own; as do four naps of a tick.
        {
            CheckedRun asTheLibrary(false);
            ScopedFakes ticks(GetModuleHandleW(nullptr), FakeClock::Fakes());
            HANDLE again = OpenFolder(data);
            HANDLE log = Open(L"upgrade_2.log", again, FILE_APPEND_DATA | FILE_READ_DATA, kFileOptions);
            Query(log);
            for (int nap = 0; nap < 40; ++nap) Sleep(1);
            Write(log);
            Write(log);
            FakeClock::Reset(16);
            for (int nap = 0; nap < 4; ++nap) Sleep(1);
            FakeClock::Reset();
            CloseHandle(log);
            CloseHandle(again);
        }
        GetFileAttributesW(data.c_str());
        GetFileAttributesW((folder + L"\\elsewhere.txt").c_str());
    }
    EXPECT_EQ(invariant_checker::BrokenCount(), before);
    EXPECT_EQ(ReadBytes(data + L"\\upgrade_2.log"), "xxx");
}

namespace {

// The functions a program or DLL imports by name, read from its file.
std::vector<std::string> ImportsOf(const std::wstring& path) {
    const std::string image = ReadBytes(path);
    std::vector<std::string> names;
    const auto at = [&](std::size_t offset, std::size_t size) { return offset + size <= image.size(); };
    if (!at(0, sizeof(IMAGE_DOS_HEADER))) return names;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    const std::size_t ntAt = static_cast<std::size_t>(dos->e_lfanew);
    if (!at(ntAt, sizeof(IMAGE_NT_HEADERS32))) return names;
    const auto* file = reinterpret_cast<const IMAGE_FILE_HEADER*>(image.data() + ntAt + 4);
    const bool wide = file->Machine == IMAGE_FILE_MACHINE_AMD64;
    const IMAGE_DATA_DIRECTORY imports =
        wide ? reinterpret_cast<const IMAGE_NT_HEADERS64*>(image.data() + ntAt)
                   ->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT]
             : reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + ntAt)
                   ->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const auto* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(image.data() + ntAt + 4 +
                                                                         sizeof(IMAGE_FILE_HEADER) +
                                                                         file->SizeOfOptionalHeader);
    const auto offsetOf = [&](DWORD rva) -> std::size_t {
        for (WORD i = 0; i < file->NumberOfSections; ++i)
            if (rva >= sections[i].VirtualAddress && rva < sections[i].VirtualAddress + sections[i].SizeOfRawData)
                return rva - sections[i].VirtualAddress + sections[i].PointerToRawData;
        return image.size();
    };
    for (std::size_t entry = offsetOf(imports.VirtualAddress); at(entry, sizeof(IMAGE_IMPORT_DESCRIPTOR));
         entry += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() + entry);
        if (descriptor->Name == 0) break;
        const DWORD table = descriptor->OriginalFirstThunk != 0 ? descriptor->OriginalFirstThunk : descriptor->FirstThunk;
        for (std::size_t thunk = offsetOf(table);; thunk += wide ? 8 : 4) {
            if (!at(thunk, wide ? 8 : 4)) break;
            ULONGLONG value = 0;
            std::memcpy(&value, image.data() + thunk, wide ? 8 : 4);
            if (value == 0) break;
            const bool byOrdinal = wide ? (value >> 63) != 0 : (value >> 31) != 0;
            if (byOrdinal) continue;
            const std::size_t hint = offsetOf(static_cast<DWORD>(value));
            if (at(hint, 3)) names.push_back(image.c_str() + hint + 2);
        }
    }
    return names;
}

}  // namespace

// Every file-system call the DLL and the tool import is one the checker
// stands in front of, or one that neither names a file nor waits: a new
// import fails here until it is wrapped (invariant_checker.cpp) or named
// below with the reason it needs no rule.
TEST(InvariantChecker, EveryFileCallImportedIsChecked) {
    static const char* const kLooksLikeAFileCall[] = {"File", "Directory", "Path", "Attributes", "Lock", "Library",
                                                      "open", "_read", "_write", "_close", "Profile", "Find",
                                                      "Move", "Copy", "Delete", "Create"};
    static const char* const kNoRuleNeeded[] = {
        "GetModuleFileNameW",            // the module's own path: opens nothing
        "GetFullPathNameW",              // path text only
        "FileTimeToSystemTime", "FileTimeToLocalFileTime", "FileTimeToDosDateTime", "CompareFileTime",
        "GetSystemTimeAsFileTime",       // times
        "FreeLibrary",                   // a module this program loaded
        "GetFileType", "GetFileTime", "NtQueryVolumeInformationFile",  // asks an open handle, never waits
        "UnlockFileEx",                  // lets go of this program's own lock
        "NtQueryDirectoryFile",          // lists through the folder's handle, opened by the rules
        "SearchPathW",                   // the tool's own name along PATH, for its advice
        "FindResourceW", "LockResource", // a module's resources
        "CreateEventA", "CreateEventW", "CreateSemaphoreA", "CreateSemaphoreW", "DeleteCriticalSection",  // no file
        // follow's change notification: asked through its own handle of the
        // data directory (opened by the rules), answered on an event it waits
        // on with a bound; it opens nothing and never waits itself.
        "NtNotifyChangeDirectoryFile",
        // The 32-bit C++ start-up (GCC's cygming-crtbegin): takes a reference
        // on libgcc's DLL only once GetModuleHandleA found it loaded, so no
        // search is made and nothing in a folder is opened.
        "LoadLibraryA",
        "_read", "_close",               // a descriptor; no open by name is imported
    };
    const std::vector<std::wstring> binaries = {LibraryUnderTest(), ProgramFolder() + L"\\upgradelogctl.exe"};
    for (const std::wstring& binary : binaries) {
        const std::vector<std::string> imports = ImportsOf(binary);
        EXPECT_GT(imports.size(), 10u) << Narrow(binary) << ": its imports read";
        for (const std::string& name : imports) {
            bool looksLikeOne = false;
            for (const char* part : kLooksLikeAFileCall) looksLikeOne = looksLikeOne || name.find(part) != std::string::npos;
            bool known = invariant_checker::Wraps(name.c_str());
            for (const char* listed : kNoRuleNeeded) known = known || name == listed;
            EXPECT_TRUE(!looksLikeOne || known)
                << Narrow(binary) << " imports " << name
                << ", which the invariant checker does not know: wrap it, or name it with why it needs no rule";
        }
    }
}
