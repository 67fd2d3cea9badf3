// OS calls failing one at a time, through the real DLL's import table: the
// load always succeeds, the process lives, nothing is made where it should
// not be, and a later LogMessage does what the resulting state calls for.
#include <windows.h>

#include <winternl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datadir/data_files.h"
#include "support/fake_imports.h"
#include "support/library.h"
#include "support/test_env.h"

using namespace testing_support;

// NTDLL's own version numbers (upgradelog.dll imports it).
extern "C" __declspec(dllimport) void WINAPI RtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build);

namespace {

// Attach work.
// The library's own path, cut where a 260-character buffer ends: the folder
// it names is the module folder. Newer systems terminate the cut text and
// say why; older ones do neither.
DWORD CutModulePath(HMODULE module, LPWSTR buffer, DWORD size, DWORD error) {
    wchar_t real[MAX_PATH] = {};
    REAL(GetModuleFileNameW)(module, real, MAX_PATH);
    std::wstring path = real;
    path = path.substr(0, path.rfind(L'\\') + 1) + std::wstring(300, L'x') + L".dll";
    path.copy(buffer, size);
    if (error != 0) buffer[size - 1] = L'\0';
    SetLastError(error);
    return size;
}
DWORD WINAPI CutGetModuleFileNameOld(HMODULE module, LPWSTR buffer, DWORD size) {
    return CutModulePath(module, buffer, size, 0);
}
DWORD WINAPI CutGetModuleFileNameNew(HMODULE module, LPWSTR buffer, DWORD size) {
    return CutModulePath(module, buffer, size, ERROR_INSUFFICIENT_BUFFER);
}
// What each creation that made a directory was given: access lists
// given, and the last one.
int listsGiven = 0;
std::string lastListGiven;
BOOL WINAPI RecordingCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes) {
    const BOOL made = REAL(CreateDirectoryW)(path, attributes);
    const std::string security = DescribeSecurity(attributes);
    if (made && !security.empty()) {
        ++listsGiven;
        lastListGiven = security;
    }
    return made;
}
// Fails the first creation in a load, as a passing fault would.
int createFailuresLeft = 0;
BOOL WINAPI FailCreateDirectoryOnce(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes) {
    if (createFailuresLeft > 0) {
        --createFailuresLeft;
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return RecordingCreateDirectory(path, attributes);
}
// Another user puts ProgramData into the installation directory as soon as
// the library has made that: what is there might be a link to anywhere.
BOOL WINAPI CreateDirectoryThenAnotherMakesProgramData(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes) {
    const BOOL made = RecordingCreateDirectory(path, attributes);
    const std::wstring name = path;
    const std::wstring data = L"\\ProgramData";
    if (made && (name.size() < data.size() || name.compare(name.size() - data.size(), data.size(), data) != 0))
        REAL(CreateDirectoryW)((name + data).c_str(), nullptr);
    return made;
}
void WINAPI OldNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build) {  // Windows XP, 5.1
    *major = 5;
    *minor = 1;
    *build = 0xF0000000u | 2600;  // a free build: flags in the top bits
}

// Overwrites the first instructions of `target` with a jump to `to` until
// Remove(). Nothing calls the original meanwhile, so no trampoline is needed.
class CodePatch {
public:
    CodePatch(void* target, void* to) : target_(static_cast<BYTE*>(target)) {
        const auto address = reinterpret_cast<ULONG_PTR>(to);
#ifdef _WIN64
        BYTE code[] = {0x48, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xE0};  // mov rax, to; jmp rax
        std::memcpy(code + 2, &address, sizeof(address));
#else
        BYTE code[] = {0xB8, 0, 0, 0, 0, 0xFF, 0xE0};  // mov eax, to; jmp eax
        std::memcpy(code + 1, &address, sizeof(address));
#endif
        size_ = sizeof(code);
        std::memcpy(saved_, target_, size_);
        Write(code);
    }
    void Remove() { Write(saved_); }

private:
    void Write(const BYTE* code) {
        DWORD old = 0;
        VirtualProtect(target_, size_, PAGE_EXECUTE_READWRITE, &old);
        std::memcpy(target_, code, size_);
        VirtualProtect(target_, size_, old, &old);
        FlushInstructionCache(GetCurrentProcess(), target_, size_);
    }

    BYTE* target_;
    BYTE saved_[16] = {};
    size_t size_ = 0;
};

BOOL WINAPI OldGetVersionEx(LPOSVERSIONINFOW info) {  // Windows XP, 5.1
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    return TRUE;
}

// A compatibility mode of Windows XP, for every caller in the process:
// GetVersionExW (and so everything built on it) reports 5.1, while NTDLL's
// own numbers stay the system's. (The system keeps the mode's numbers in
// the process block; Wine does not read them from there, so the call
// itself is made to answer.)
class CompatibilityModeOfXp {
public:
    CompatibilityModeOfXp() : patch_(RealFunction("GetVersionExW"), reinterpret_cast<void*>(&OldGetVersionEx)) {}
    ~CompatibilityModeOfXp() { patch_.Remove(); }

private:
    CodePatch patch_;
};

// No handle to `path` is left open: it opens without sharing.
bool NoHandleLeftOpen(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return true;
}

}  // namespace

// The data directory's access list on old systems, as CreateDirectoryW
// receives it: SE_DACL_PRESENT only (neither protected nor defaulted), deny
// Everyone nothing, allow Users everything, both inherited.
const char kAccessListOfOldSystems[] =
    "control 0004 dacl 020034000200000001031400000000000101000000000001000000000003"
    "1800ff011f0001020000000000052000000021020000";

// The access list is given as the data directory is made; nothing changes a
// directory by its name afterwards, so there is nothing to swap in between.
TEST(FaultMatrix, NoChangeByNameFollowsACreation) {
    LoadedLibrary library;
    ASSERT_TRUE(library.loaded());
    const HMODULE module = GetModuleHandleW(L"upgradelog.dll");
    for (const char* byName : {"SetNamedSecurityInfoW", "SetFileSecurityW", "SetFileAttributesW", "MoveFileW",
                               "MoveFileExW", "DeleteFileW", "WritePrivateProfileStringW"})
        EXPECT_EQ(PatchImport(module, byName, nullptr), nullptr) << "upgradelog.dll imports " << byName;
}

namespace {

// An oplock's holder on the data directory that lets go after 30 opens,
// and one on every file that never does.
NTSTATUS NTAPI FolderFor30OpensThenFilesForGood(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                                PIO_STATUS_BLOCK io, PLARGE_INTEGER allocation, ULONG fileAttributes,
                                                ULONG share, ULONG disposition, ULONG options, PVOID ea,
                                                ULONG eaLength) {
    const bool folder = (options & FILE_DIRECTORY_FILE) != 0;
    return OplockBreaks::Open(folder ? 30 : OplockBreaks::kForGood, folder, file, access, attributes, io, allocation,
                              fileAttributes, share, disposition, options, ea, eaLength);
}

}  // namespace

TEST(FaultMatrix, AttachWork) {
    // What a row starts from, and what it leaves.
    enum Given : unsigned {
        kNewSystem = 0,
        kOldSystem = 1,   // the system's own version numbers say 5.1
        kSettingsOn = 2,  // ProgramData exists beforehand, with logging on
        kXpMode = 4,      // the process block says 5.1 (CompatibilityModeOfXp)
    };
    enum After : unsigned {
        kNothing = 0,
        kAppData = 1,     // the data directory of the installation
        kModuleData = 2,  // one made next to the DLL: the fallback
        kLogs = 4,        // the line after the fault is in the log
    };
    struct Row {
        const char* name;
        std::vector<Fake> fakes;
        unsigned given;  // Given
        unsigned after;  // After
        int listsGiven;  // creations given an access list (always the data directory's)
        bool Is(Given flag) const { return (given & flag) != 0; }
        bool Left(After flag) const { return (after & flag) != 0; }
    };
    const Row rows[] = {
        {"nothing fails", {}, kSettingsOn, kAppData | kLogs, 0},
        {"nothing fails, old system", {}, kOldSystem, kAppData, 1},
        {"registry open", {FAIL_WITH(RegOpenKeyExW, ERROR_ACCESS_DENIED, 0)}, kSettingsOn, kAppData | kModuleData, 0},
        {"registry query",
         {FAIL_WITH(RegQueryValueExW, ERROR_ACCESS_DENIED, 0)},
         kSettingsOn,
         kAppData | kModuleData,
         0},
        {"module path", {FAIL_WITH(GetModuleFileNameW, 0, ERROR_NOT_ENOUGH_MEMORY)}, kSettingsOn, kAppData | kLogs, 0},
        // A failure that sets no last error must not read as success either.
        {"registry and module path, no error set",
         {FAIL_WITH(RegOpenKeyExW, ERROR_ACCESS_DENIED, 0), FAIL_WITH(GetModuleFileNameW, 0, 0)},
         kNewSystem,
         kNothing,
         0},
        // The line too is lost: LogMessage looks at the data directory's
        // name once it has it open, and a failure there refuses it.
        {"file attributes, directory there",
         {FAIL_WITH(GetFileAttributesW, INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED)},
         kSettingsOn,
         kAppData,
         0},
        {"file attributes, directory missing",
         {FAIL_WITH(GetFileAttributesW, INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED)},
         kNewSystem,
         kNothing,
         0},
        {"directory creation", {FAIL_WITH(CreateDirectoryW, FALSE, ERROR_ACCESS_DENIED)}, kOldSystem, kNothing, 0},
        {"directory creation, once: the second look makes it",
         {FAKE(CreateDirectoryW, FailCreateDirectoryOnce)},
         kOldSystem,
         kAppData,
         1},
        {"data directory made by another user after the installation directory",
         {FAKE(CreateDirectoryW, CreateDirectoryThenAnotherMakesProgramData)},
         kOldSystem,
         kAppData,
         0},
        {"module path cut, no error (old systems)",
         {FAIL_WITH(RegOpenKeyExW, ERROR_ACCESS_DENIED, 0), FAKE(GetModuleFileNameW, CutGetModuleFileNameOld)},
         kOldSystem | kSettingsOn,
         kAppData,
         0},
        {"module path cut, error set",
         {FAIL_WITH(RegOpenKeyExW, ERROR_ACCESS_DENIED, 0), FAKE(GetModuleFileNameW, CutGetModuleFileNameNew)},
         kOldSystem | kSettingsOn,
         kAppData,
         0},
        // GetVersionExW says 5.1, the system 6.1: Users get no full control.
        {"a compatibility mode of an old system", {}, kXpMode, kAppData, 0},
        {"access list cannot be built",
         {FAIL_WITH(InitializeAcl, FALSE, ERROR_INVALID_PARAMETER)},
         kOldSystem,
         kAppData,
         0},
        {"settings read", {FAIL_WITH(ReadFile, FALSE, ERROR_LOCK_VIOLATION)}, kSettingsOn, kAppData, 0},
        {"settings held by an oplock that is let go at once",
         {FAKE(NtCreateFile, OplockBreaks::For<1>)},
         kSettingsOn,
         kAppData | kLogs,
         0},
        {"settings held by an oplock for good",
         {FAKE(NtCreateFile, OplockBreaks::For<OplockBreaks::kForGood>)},
         kSettingsOn,
         kAppData,
         0},
        // The data directory itself: an oplock's holder lets go at once, or
        // never; another program's share mode refuses every open of it.
        {"data directory held by an oplock that is let go at once",
         {FAKE(NtCreateFile, OplockBreaks::OnFolder<1>)},
         kSettingsOn,
         kAppData | kLogs,
         0},
        {"data directory held by an oplock for good",
         {FAKE(NtCreateFile, OplockBreaks::OnFolder<OplockBreaks::kForGood>)},
         kSettingsOn,
         kAppData,
         0},
        {"data directory refused by a share mode",
         {FAKE(NtCreateFile, OplockBreaks::SharedOnlyForWriting)},
         kSettingsOn,
         kAppData,
         0},
        // Both held: the folder's open and the switch's read share the
        // load's one budget (the loop checks that it naps 50 ms at most).
        {"data directory held for 30 opens, then the switch file for good",
         {FAKE(NtCreateFile, FolderFor30OpensThenFilesForGood)},
         kSettingsOn,
         kAppData,
         0},
        {"lock set-up",
         {FAIL_WITH(InitializeCriticalSectionAndSpinCount, FALSE, ERROR_NOT_ENOUGH_MEMORY)},
         kSettingsOn,
         kAppData,
         0},
    };

    const std::wstring folder = FreshTestFolder();
    int n = 0;
    for (const Row& row : rows) {
        const std::wstring rowFolder = folder + L"\\" + std::to_wstring(n++);
        const Installation app(rowFolder, row.Is(kSettingsOn) ? kLoggingOn : nullptr);
        const std::wstring moduleFolder = rowFolder + L"\\Module";
        MakeDirectories(moduleFolder);
        ASSERT_TRUE(CopyFileW(LibraryUnderTest().c_str(), (moduleFolder + L"\\upgradelog.dll").c_str(), FALSE)) << row.name;
        listsGiven = 0;
        lastListGiven.clear();
        createFailuresLeft = 1;

        std::vector<Fake> fakes = FakeClock::Fakes();
        fakes.push_back(FAKE(CreateDirectoryW, RecordingCreateDirectory));
        if (row.Is(kOldSystem)) fakes.push_back(FAKE(RtlGetNtVersionNumbers, OldNtVersionNumbers));
        fakes.insert(fakes.end(), row.fakes.begin(), row.fakes.end());
        FakeClock::slept = 0;
        OplockBreaks::opens = 0;
        std::unique_ptr<CompatibilityModeOfXp> compatibilityMode;
        if (row.Is(kXpMode)) {
            compatibilityMode.reset(new CompatibilityModeOfXp);
            OSVERSIONINFOW reported = {};
            reported.dwOSVersionInfoSize = sizeof(reported);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            ASSERT_TRUE(GetVersionExW(&reported));
#pragma GCC diagnostic pop
            ASSERT_EQ(reported.dwMajorVersion * 10 + reported.dwMinorVersion, 51u) << row.name << ": the mode's premise";
        }
        ArmAtLoad(fakes);
        {
            LoadedLibrary library(moduleFolder + L"\\upgradelog.dll");
            DisarmAtLoad();
            compatibilityMode.reset();
            ASSERT_TRUE(library.loaded()) << row.name;
            EXPECT_LE(FakeClock::slept, 50u) << row.name << ": waits 50 ms at most";
            if (row.Is(kSettingsOn)) EXPECT_TRUE(NoHandleLeftOpen(app.data + L"\\logswitch.ini")) << row.name;
            library.Log("after the fault");
        }

        EXPECT_EQ(IsDirectory(app.data), row.Left(kAppData)) << row.name;
        EXPECT_EQ(IsDirectory(moduleFolder + L"\\ProgramData"), row.Left(kModuleData)) << row.name;
        EXPECT_EQ(Exists(app.LogFile()) ? ReadBytes(app.LogFile()) : "<no file>",
                  row.Left(kLogs) ? "after the fault\r\n" : "<no file>") << row.name;
        EXPECT_FALSE(Exists(moduleFolder + L"\\ProgramData\\" + LogFileName())) << row.name;
        EXPECT_EQ(listsGiven, row.listsGiven) << row.name;
        if (row.listsGiven > 0) EXPECT_EQ(lastListGiven, kAccessListOfOldSystems) << row.name;
    }
    DeleteAppPath();
}

namespace {

constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022L);
constexpr NTSTATUS kSharingViolation = static_cast<NTSTATUS>(0xC0000043L);

BOOL WINAPI ReadNothing(HANDLE, LPVOID, DWORD, LPDWORD read, LPOVERLAPPED) {
    *read = 0;
    return TRUE;
}
BOOL WINAPI WriteNothing(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
    *written = 0;
    return TRUE;
}
BOOL WINAPI WriteThreeBytesAtMost(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED at) {
    return REAL(WriteFile)(file, data, size < 3 ? size : 3, written, at);
}
BOOL WINAPI FailCloseHandle(HANDLE file) {
    REAL(CloseHandle)(file);
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

// Wine follows a link even when asked to open the link itself, so a
// reparse point at the log's name as Windows' handle shows it is shown by
// the query itself.
NTSTATUS NTAPI ReparsePointNtQueryInformationFile(HANDLE file, PIO_STATUS_BLOCK status, PVOID information,
                                                  ULONG length, FILE_INFORMATION_CLASS kind) {
    const NTSTATUS result = REAL(NtQueryInformationFile)(file, status, information, length, kind);
    if (kind == FileAttributeTagInformation) {
        auto* tag = static_cast<FILE_ATTRIBUTE_TAG_INFORMATION*>(information);
        if (!(tag->FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            tag->FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            tag->ReparseTag = IO_REPARSE_TAG_SYMLINK;
        }
    }
    if (kind == upgradelog::kFileStatInformation) {
        auto* stat = static_cast<upgradelog::FileStatInformation*>(information);
        if (!(stat->fileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            stat->fileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            stat->reparseTag = IO_REPARSE_TAG_SYMLINK;
        }
    }
    return result;
}
// The data directory's name, as Windows shows a junction there by name.
DWORD WINAPI ReparsePointGetFileAttributesW(LPCWSTR name) {
    const DWORD attributes = REAL(GetFileAttributesW)(name);
    return attributes == INVALID_FILE_ATTRIBUTES ? attributes : attributes | FILE_ATTRIBUTE_REPARSE_POINT;
}
DWORD WINAPI PipeGetFileType(HANDLE) { return FILE_TYPE_PIPE; }

// The cut of the end-of-file mark, on its own handle.
NTSTATUS NTAPI FailWritableOpen(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, PIO_STATUS_BLOCK io,
                                PLARGE_INTEGER allocation, ULONG fileAttributes, ULONG share, ULONG disposition,
                                ULONG options, PVOID ea, ULONG eaLength) {
    if (access & FILE_WRITE_DATA) return kSharingViolation;
    return REAL(NtCreateFile)(file, access, attributes, io, allocation, fileAttributes, share, disposition, options,
                              ea, eaLength);
}
// The cut's second look at the size, under its lock: the handle that can
// write is asked for its size once when it is opened (by the stat class, or
// the standard one where there is none), then again.
NTSTATUS NTAPI FailSizeUnderTheLock(HANDLE file, PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                                    FILE_INFORMATION_CLASS kind) {
    static int asked = 0;
    PUBLIC_OBJECT_BASIC_INFORMATION handle = {};
    if ((kind == FileStandardInformation || kind == upgradelog::kFileStatInformation) &&
        NT_SUCCESS(REAL(NtQueryObject)(file, ObjectBasicInformation, &handle, sizeof(handle), nullptr)) &&
        (handle.GrantedAccess & FILE_WRITE_DATA) && ++asked == 2)
        return kAccessDenied;
    return REAL(NtQueryInformationFile)(file, io, information, length, kind);
}
// The data directory's own open.
NTSTATUS NTAPI FailFolderOpen(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, PIO_STATUS_BLOCK io,
                              PLARGE_INTEGER allocation, ULONG fileAttributes, ULONG share, ULONG disposition,
                              ULONG options, PVOID ea, ULONG eaLength) {
    if (options & FILE_DIRECTORY_FILE) return kAccessDenied;
    return REAL(NtCreateFile)(file, access, attributes, io, allocation, fileAttributes, share, disposition, options,
                              ea, eaLength);
}
// Each handle seems to be on a volume of its own: as the file id query
// (version 6.2 on) says, or the volume query of earlier systems.
constexpr FILE_INFORMATION_CLASS kFileIdInformation = static_cast<FILE_INFORMATION_CLASS>(59);
ULONG serial = 0;
NTSTATUS NTAPI AnotherVolumeByFileId(HANDLE file, PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                                     FILE_INFORMATION_CLASS kind) {
    const NTSTATUS status = REAL(NtQueryInformationFile)(file, io, information, length, kind);
    if (kind == kFileIdInformation) *static_cast<ULONGLONG*>(information) = ++serial;  // VolumeSerialNumber
    return status;
}
NTSTATUS NTAPI NoFileIdQuery(HANDLE file, PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                             FILE_INFORMATION_CLASS kind) {
    if (kind == kFileIdInformation) return static_cast<NTSTATUS>(0xC0000003L);  // STATUS_INVALID_INFO_CLASS
    return REAL(NtQueryInformationFile)(file, io, information, length, kind);
}
// The stat query refused for another reason than the system's lack of it
// (an access list, say): not a system to ask the older classes of.
NTSTATUS NTAPI StatQueryDenied(HANDLE file, PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                               FILE_INFORMATION_CLASS kind) {
    if (kind == upgradelog::kFileStatInformation) return static_cast<NTSTATUS>(0xC0000022L);  // STATUS_ACCESS_DENIED
    return REAL(NtQueryInformationFile)(file, io, information, length, kind);
}
// A system before Windows 10 1709, which has no stat class: it refuses
// class 68 as such a system does; every query is counted by its class.
using upgradelog::kFileStatInformation;
std::vector<FILE_INFORMATION_CLASS> queried;
NTSTATUS NTAPI CountQueries(HANDLE file, PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                            FILE_INFORMATION_CLASS kind) {
    queried.push_back(kind);
    return REAL(NtQueryInformationFile)(file, io, information, length, kind);
}
NTSTATUS NTAPI NoStatClass(HANDLE file, PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                           FILE_INFORMATION_CLASS kind) {
    if (kind != kFileStatInformation) return CountQueries(file, io, information, length, kind);
    queried.push_back(kind);
    return static_cast<NTSTATUS>(0xC0000003L);  // STATUS_INVALID_INFO_CLASS
}
NTSTATUS NTAPI AnotherVolumeByVolumeQuery(HANDLE file, PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                                          FS_INFORMATION_CLASS kind) {
    const NTSTATUS status = REAL(NtQueryVolumeInformationFile)(file, io, information, length, kind);
    if (kind == FileFsVolumeInformation) static_cast<FILE_FS_VOLUME_INFORMATION*>(information)->VolumeSerialNumber = ++serial;
    return status;
}
// Another writer appends between the check of the mark and its cut.
std::wstring otherWriterLog;
BOOL WINAPI AnotherWriterAppendsBeforeTheLock(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high,
                                              LPOVERLAPPED at) {
    HANDLE other = REAL(CreateFileW)(otherWriterLog.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    REAL(WriteFile)(other, "other", 5, &written, nullptr);
    CloseHandle(other);
    return REAL(LockFileEx)(file, flags, reserved, low, high, at);
}

}  // namespace

TEST(FaultMatrix, LogMessage) {
    struct Row {
        const char* name;
        Fake fake;
        std::string before;  // the log file's bytes before the two calls
        std::string after;   // ... after one call under the fault and one without
    };
    const std::string mark = "old\x1A";
    const Row rows[] = {
        {"nothing fails", {}, mark, "oldduring\r\nafter\r\n"},
        {"data directory open", FAKE(NtCreateFile, FailFolderOpen), mark, "oldafter\r\n"},
        {"data directory's whole name", FAIL_WITH(GetFullPathNameW, 0, ERROR_NOT_ENOUGH_MEMORY), mark, "oldafter\r\n"},
        {"file open", FAIL_WITH(NtCreateFile, kSharingViolation, 0), mark, "oldafter\r\n"},
        {"size query under the cut's lock", FAKE(NtQueryInformationFile, FailSizeUnderTheLock), mark,
         mark + "during\r\nafter\r\n"},
        {"one-byte read", FAIL_WITH(ReadFile, FALSE, ERROR_LOCK_VIOLATION), mark, mark + "during\r\nafter\r\n"},
        {"one-byte read that reads nothing", FAKE(ReadFile, ReadNothing), mark, mark + "during\r\nafter\r\n"},
        {"cut at the mark", FAIL_WITH(NtSetInformationFile, kAccessDenied, 0), mark, mark + "during\r\nafter\r\n"},
        {"write", FAIL_WITH(WriteFile, FALSE, ERROR_DISK_FULL), mark, "oldafter\r\n"},
        {"write of nothing", FAKE(WriteFile, WriteNothing), "", "after\r\n"},
        {"short writes", FAKE(WriteFile, WriteThreeBytesAtMost), "", "during\r\nafter\r\n"},
        {"close", FAKE(CloseHandle, FailCloseHandle), "", "during\r\nafter\r\n"},
        {"link query", FAIL_WITH(NtQueryInformationFile, kAccessDenied, 0), mark, "oldafter\r\n"},
        {"stat query refused, the older classes not", FAKE(NtQueryInformationFile, StatQueryDenied), mark,
         "oldafter\r\n"},
        {"the data directory a reparse point", FAKE(GetFileAttributesW, ReparsePointGetFileAttributesW), mark,
         "oldafter\r\n"},
        {"the log a reparse point", FAKE(NtQueryInformationFile, ReparsePointNtQueryInformationFile), mark,
         "oldafter\r\n"},
        {"not a disk file", FAKE(GetFileType, PipeGetFileType), "", "after\r\n"},
        {"open for the cut", FAKE(NtCreateFile, FailWritableOpen), mark, mark + "during\r\nafter\r\n"},
        {"the cut's handle on another volume", FAKE(NtQueryInformationFile, AnotherVolumeByFileId), mark,
         mark + "during\r\nafter\r\n"},
        {"lock for the cut", FAIL_WITH(LockFileEx, FALSE, ERROR_LOCK_VIOLATION), mark, mark + "during\r\nafter\r\n"},
        {"another writer between check and cut", FAKE(LockFileEx, AnotherWriterAppendsBeforeTheLock), mark,
         mark + "otherduring\r\nafter\r\n"},
        {"write refused by another's lock", FAIL_WITH(WriteFile, FALSE, ERROR_LOCK_VIOLATION), mark, "oldafter\r\n"},
        {"an oplock's holder lets go at once", FAKE(NtCreateFile, OplockBreaks::For<1>), mark,
         "oldduring\r\nafter\r\n"},
        {"an oplock's holder never lets go", FAKE(NtCreateFile, OplockBreaks::For<OplockBreaks::kForGood>), mark,
         "oldafter\r\n"},
        {"the data directory's oplock let go at once", FAKE(NtCreateFile, OplockBreaks::OnFolder<1>), mark,
         "oldduring\r\nafter\r\n"},
        {"the data directory's oplock never let go", FAKE(NtCreateFile, OplockBreaks::OnFolder<OplockBreaks::kForGood>),
         mark, "oldafter\r\n"},
        {"the data directory refused by a share mode", FAKE(NtCreateFile, OplockBreaks::SharedOnlyForWriting), mark,
         "oldafter\r\n"},
    };

    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    LoadedLibrary library;
    ASSERT_TRUE(library.loaded());
    const HMODULE module = GetModuleHandleW(L"upgradelog.dll");
    otherWriterLog = app.LogFile();
    // Each failure names its row itself.
    for (const Row& row : rows) {
        WriteBytes(app.LogFile(), row.before);
        {
            // Waits for another's lock are counted, not slept.
            ScopedFakes clock(module, FakeClock::Fakes());
            FakeClock::slept = 0;
            OplockBreaks::opens = 0;
            ScopedFakes fault;
            if (row.fake.function) ASSERT_TRUE(fault.Apply(module, {row.fake})) << row.name << ": not imported";
            DWORD handlesBefore = 0, handlesAfter = 0;
            GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
            const DWORD start = GetTickCount();
            library.Log("during");
            EXPECT_LT(GetTickCount() - start, 2000u) << row.name << ": returns promptly";
            EXPECT_LE(FakeClock::slept, 50u) << row.name << ": waits 50 ms at most";
            EXPECT_TRUE(NoHandleLeftOpen(app.LogFile())) << row.name;
            GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
            EXPECT_EQ(handlesAfter, handlesBefore) << row.name << ": no handle left open";
        }
        library.Log("after");
        EXPECT_EQ(ReadBytes(app.LogFile()), row.after) << row.name;
    }
    DeleteAppPath();
}

// A hold for good on the log, by another opener's byte-range lock or by an
// oplock broken on every open: the first call spends the process's one
// budget, the next 99 try once without waiting and drop their lines, and
// the first call after the hold ends writes its line.
TEST(FaultMatrix, AHoldForGoodCostsTheProcessOneBudget) {
    struct Row {
        const char* name;
        Fake hold;
    };
    const Row rows[] = {
        {"a byte-range lock", FAIL_WITH(WriteFile, FALSE, ERROR_LOCK_VIOLATION)},
        {"an oplock broken on every open", FAKE(NtCreateFile, OplockBreaks::For<OplockBreaks::kForGood>)},
    };
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    for (const Row& row : rows) {
        LoadedLibrary library;
        ASSERT_TRUE(library.loaded()) << row.name;
        const HMODULE module = GetModuleHandleW(L"upgradelog.dll");
        WriteBytes(app.LogFile(), "");
        {
            ScopedFakes clock(module, FakeClock::Fakes());
            ScopedFakes held(module, {row.hold});
            FakeClock::slept = 0;
            OplockBreaks::opens = 0;
            for (int call = 0; call < 100; ++call) library.Log("held");
            EXPECT_GE(FakeClock::slept, 1u) << row.name << ": the hold was met";
            EXPECT_LE(FakeClock::slept, 50u) << row.name << ": one budget for the 100 calls";
            std::printf("%s held for good: %u ms of naps in 100 calls\n", row.name, static_cast<unsigned>(FakeClock::slept));
        }
        EXPECT_EQ(ReadBytes(app.LogFile()), "") << row.name << ": the lines were dropped";
        library.Log("after");
        EXPECT_EQ(ReadBytes(app.LogFile()), "after\r\n") << row.name << ": the first line after the hold";
    }
    DeleteAppPath();
}

namespace {

// Another user's program holding the log, with a handle of its own, from
// Start() to End(); BeforeLine() runs before each of the process's lines.
class LogHolder {
public:
    enum Kind { kNone, kMarkSharedLock, kDenyWrite };
    LogHolder(Kind kind, const std::wstring& log) : kind_(kind), log_(log) {}
    ~LogHolder() { End(); }

    void Start() {
        if (kind_ == kNone) return;
        handle_ = CreateFileW(log_.c_str(), GENERIC_READ | GENERIC_WRITE,
                              kind_ == kDenyWrite ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
    }
    // The old end-of-file mark appended, and a shared lock taken on it: the
    // cut's exclusive lock is refused, while reads and appends past it pass.
    void BeforeLine() {
        if (kind_ != kMarkSharedLock) return;
        OVERLAPPED at = {};
        at.Offset = GetFileSize(handle_, nullptr);
        DWORD written = 0;
        WriteFile(handle_, "\x1A", 1, &written, &at);
        LockFileEx(handle_, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
    }
    void End() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    Kind kind_;
    std::wstring log_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace

// Each kind of hold on the log, kept for good over 10 lines, on a clock
// whose Sleep(1) lasts a millisecond and on one where it lasts a timer
// tick: the process waits one budget in all (no nap begins 50 ms after the
// first), or none for a hold no wait can end; whether the lines get
// through is the hold's; and once it ends the next line is written.
// Wine keeps byte-range locks from overlapping, but lets reads and writes
// through another's exclusive lock, which Windows refuses (LockFileEx):
// those holds are the refusals at the calls.
TEST(FaultMatrix, EachKindOfHoldCostsTheProcessOneWaitOverManyLines) {
    struct Row {
        const char* name;
        LogHolder::Kind holder;
        std::vector<Fake> fakes;
        std::string before;  // the log's bytes before the hold
        bool waits;          // the hold is waited out (one budget), or dropped at once
        std::string during;  // the log after the 10 lines, "*" for each line's bytes
    };
    const Row rows[] = {
        {"a shared lock on the mark, laid again before each line", LogHolder::kMarkSharedLock, {}, "", true,
         "\x1A*\x1A*\x1A*\x1A*\x1A*\x1A*\x1A*\x1A*\x1A*\x1A*"},
        {"a lock on the range written", LogHolder::kNone, {FAIL_WITH(WriteFile, FALSE, ERROR_LOCK_VIOLATION)}, "old",
         true, "old"},
        {"a lock on the whole file",
         LogHolder::kNone,
         {FAIL_WITH(WriteFile, FALSE, ERROR_LOCK_VIOLATION), FAIL_WITH(ReadFile, FALSE, ERROR_LOCK_VIOLATION),
          FAIL_WITH(LockFileEx, FALSE, ERROR_LOCK_VIOLATION)},
         "old\x1A",
         true,
         "old\x1A"},
        {"a lock on the mark and past it", LogHolder::kNone, {FAIL_WITH(LockFileEx, FALSE, ERROR_LOCK_VIOLATION),
         FAIL_WITH(WriteFile, FALSE, ERROR_LOCK_VIOLATION)}, "old\x1A", true, "old\x1A"},
        {"a deny-write holder", LogHolder::kDenyWrite, {}, "old", false, "old"},
        {"an oplock broken at each open of the log", LogHolder::kNone,
         {FAKE(NtCreateFile, OplockBreaks::For<OplockBreaks::kForGood>)}, "old", true, "old"},
        {"an oplock broken at each open of the data directory", LogHolder::kNone,
         {FAKE(NtCreateFile, OplockBreaks::OnFolder<OplockBreaks::kForGood>)}, "old", true, "old"},
    };
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    for (const DWORD tick : {1u, 16u}) {
        for (const Row& row : rows) {
            const std::string name = std::string(row.name) + (tick == 1 ? "" : ", Sleep(1) a tick long");
            WriteBytes(app.LogFile(), row.before);
            LoadedLibrary library;
            ASSERT_TRUE(library.loaded()) << name;
            const HMODULE module = GetModuleHandleW(L"upgradelog.dll");
            LogHolder holder(row.holder, app.LogFile());
            {
                ScopedFakes clock(module, FakeClock::Fakes());
                ScopedFakes held;
                ASSERT_TRUE(held.Apply(module, row.fakes)) << name;
                FakeClock::Reset(tick);
                OplockBreaks::opens = 0;
                holder.Start();
                for (int line = 0; line < 10; ++line) {
                    holder.BeforeLine();
                    library.Log("held");
                }
                if (row.waits) {
                    EXPECT_GE(FakeClock::naps, 1) << name << ": the hold was met";
                    EXPECT_LT(FakeClock::lastNapAt - FakeClock::firstNapAt, 50u) << name << ": one budget in all";
                    EXPECT_LE(FakeClock::naps, 50) << name << ": one budget in all";
                } else {
                    EXPECT_EQ(FakeClock::naps, 0) << name << ": a share mode is not waited out";
                }
                std::printf("%s: %d naps, %u ms by the clock, in 10 lines\n", name.c_str(), FakeClock::naps,
                            static_cast<unsigned>(FakeClock::now - FakeClock::firstNapAt));
                holder.End();
            }
            std::string during;
            for (char c : row.during) during += c == '*' ? std::string("held\r\n") : std::string(1, c);
            EXPECT_EQ(ReadBytes(app.LogFile()), during) << name;
            library.Log("after");
            if (!during.empty() && during.back() == '\x1A') during.pop_back();
            EXPECT_EQ(ReadBytes(app.LogFile()), during + "after\r\n") << name << ": the first line after the hold";
        }
    }
    FakeClock::Reset();
    DeleteAppPath();
}

// A load under a hold for good, on a clock whose Sleep(1) lasts a timer
// tick as on Windows (about 15.6 ms): 50 ms of waiting by that clock,
// however few naps that is, then logging stays off or on as the hold has it.
TEST(FaultMatrix, ALoadUnderAHoldWaits50MsByTheClock) {
    struct Row {
        const char* name;
        Fake hold;
    };
    const Row rows[] = {
        {"the data directory's oplock", FAKE(NtCreateFile, OplockBreaks::OnFolder<OplockBreaks::kForGood>)},
        {"logswitch.ini's oplock", FAKE(NtCreateFile, OplockBreaks::For<OplockBreaks::kForGood>)},
        {"the data directory refused by a share mode", FAKE(NtCreateFile, OplockBreaks::SharedOnlyForWriting)},
    };
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    for (const Row& row : rows) {
        std::vector<Fake> fakes = FakeClock::Fakes();
        fakes.push_back(row.hold);
        FakeClock::Reset(16);
        OplockBreaks::opens = 0;
        ArmAtLoad(fakes);
        {
            LoadedLibrary library;
            DisarmAtLoad();
            ASSERT_TRUE(library.loaded()) << row.name;
            EXPECT_GE(FakeClock::naps, 1) << row.name << ": the hold was met";
            EXPECT_LT(FakeClock::lastNapAt - FakeClock::firstNapAt, 50u) << row.name << ": 50 ms by the clock";
        }
        FakeClock::Reset();
    }
    DeleteAppPath();
}

// Systems before version 6.2 have no file id query: the cut's handle is
// told by its index and the volume's serial number, asked separately.
TEST(FaultMatrix, TheCutWithoutTheFileIdQuery) {
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    LoadedLibrary library;
    ASSERT_TRUE(library.loaded());
    const HMODULE module = GetModuleHandleW(L"upgradelog.dll");
    struct Row {
        const char* name;
        std::vector<Fake> fakes;
        std::string after;
    };
    const Row rows[] = {
        {"the same volume", {FAKE(NtQueryInformationFile, NoFileIdQuery)}, "oldline\r\n"},
        {"another volume",
         {FAKE(NtQueryInformationFile, NoFileIdQuery), FAKE(NtQueryVolumeInformationFile, AnotherVolumeByVolumeQuery)},
         "old\x1Aline\r\n"},
    };
    for (const Row& row : rows) {
        WriteBytes(app.LogFile(), "old\x1A");
        {
            ScopedFakes fakes;
            ASSERT_TRUE(fakes.Apply(module, row.fakes)) << row.name;
            library.Log("line");
        }
        EXPECT_EQ(ReadBytes(app.LogFile()), row.after) << row.name;
    }
    DeleteAppPath();
}

// The checks of each opened file (a link, a reparse point, its size) ask one
// class where the system has the stat class (Windows 10 1709 on, and Wine
// 10), and the standard and attribute tag classes where it refuses it, which
// it is then asked no more in that process. Either way a hard link is never
// written through, the mark is cut and every line lands.
TEST(FaultMatrix, TheChecksWithAndWithoutTheStatClass) {
    struct Row {
        const char* name;
        Fake fake;
        std::vector<FILE_INFORMATION_CLASS> secondLine;  // what a later line asks
    };
    const Row rows[] = {
        {"a system with the stat class", FAKE(NtQueryInformationFile, CountQueries), {kFileStatInformation}},
        {"a system before it", FAKE(NtQueryInformationFile, NoStatClass),
         {FileStandardInformation, FileAttributeTagInformation}},
    };
    for (const Row& row : rows) {
        const std::wstring folder = FreshTestFolder();
        const Installation app(folder, kLoggingOn);
        const std::wstring elsewhere = folder + L"\\elsewhere.txt";
        WriteBytes(elsewhere, "precious");
        ASSERT_TRUE(CreateHardLinkW(app.LogFile().c_str(), elsewhere.c_str(), nullptr)) << row.name;
        LoadedLibrary library;  // a new copy each row: what it remembers of the system goes with it
        ASSERT_TRUE(library.loaded()) << row.name;
        ScopedFakes fakes;
        ASSERT_TRUE(fakes.Apply(GetModuleHandleW(L"upgradelog.dll"), {row.fake})) << row.name;
        library.Log("through the link");
        EXPECT_EQ(ReadBytes(elsewhere), "precious") << row.name << ": never written through a hard link";
        ASSERT_TRUE(DeleteFileW(app.LogFile().c_str())) << row.name;
        WriteBytes(app.LogFile(), "old\x1A");
        library.Log("one");
        queried.clear();
        library.Log("two");
        EXPECT_EQ(ReadBytes(app.LogFile()), "oldone\r\ntwo\r\n") << row.name;
        std::vector<FILE_INFORMATION_CLASS> asked;
        for (const FILE_INFORMATION_CLASS kind : queried)
            if (kind == kFileStatInformation || kind == FileStandardInformation || kind == FileAttributeTagInformation)
                asked.push_back(kind);
        EXPECT_EQ(asked, row.secondLine) << row.name << ": the classes a later line asks";
        DeleteAppPath();
    }
}

namespace {

// Each flush, whether it was on a handle of the log file `flushedLog`, and
// the log's size then.
int flushes = 0, flushesOfTheLog = 0;
std::wstring flushedLog;
std::vector<DWORD> sizesAtFlush;
BOOL WINAPI CountFlushes(HANDLE file) {
    ++flushes;
    HANDLE log = REAL(CreateFileW)(flushedLog.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION flushed = {}, named = {};
    if (log != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &flushed) &&
        GetFileInformationByHandle(log, &named) && flushed.nFileIndexLow == named.nFileIndexLow &&
        flushed.nFileIndexHigh == named.nFileIndexHigh &&
        flushed.dwVolumeSerialNumber == named.dwVolumeSerialNumber)
        ++flushesOfTheLog;
    sizesAtFlush.push_back(named.nFileSizeLow);
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
    return REAL(FlushFileBuffers)(file);
}

}  // namespace

// flush=1: the log's handle flushed once per call, whichever export and
// however many lines the text has, before the call returns; none without
// it. A flush that fails loses no line, and the call returns.
TEST(Flush, OncePerCallOnTheLogAndAFailureLosesNoLine) {
    struct Row {
        const char* name;
        const char* settings;
        Fake fake;
        int flushes;
    };
    // The log's size at each flush of flush=1: each line is in it already.
    const std::vector<DWORD> afterEachLine = {10, 17, 19};
    const Row rows[] = {
        {"flush=1", "[log]\r\nupgrade=1\r\nflush=1\r\n", FAKE(FlushFileBuffers, CountFlushes), 3},
        {"no flush=", kLoggingOn, FAKE(FlushFileBuffers, CountFlushes), 0},
        {"flush=0", "[log]\r\nupgrade=1\r\nflush=0\r\n", FAKE(FlushFileBuffers, CountFlushes), 0},
        {"flush=1, the flush fails", "[log]\r\nupgrade=1\r\nflush=1\r\n",
         FAIL_WITH(FlushFileBuffers, FALSE, ERROR_ACCESS_DENIED), 0},
    };
    const std::wstring folder = FreshTestFolder();
    int n = 0;
    for (const Row& row : rows) {
        const Installation app(folder, row.settings, L"App" + std::to_wstring(n++));
        LoadedLibrary library;
        ASSERT_TRUE(library.loaded()) << row.name;
        flushes = flushesOfTheLog = 0;
        sizesAtFlush.clear();
        flushedLog = app.LogFile();
        {
            ScopedFakes fakes;
            ASSERT_TRUE(fakes.Apply(GetModuleHandleW(L"upgradelog.dll"), {row.fake})) << row.name;
            library.Log("one\ntwo");
            library.Log(L"three");
            library.Log("");
        }
        EXPECT_EQ(flushes, row.flushes) << row.name;
        EXPECT_EQ(flushesOfTheLog, row.flushes) << row.name;
        if (row.flushes != 0) EXPECT_EQ(sizesAtFlush, afterEachLine) << row.name << ": each flush after its line";
        EXPECT_EQ(ReadBytes(app.LogFile()), "one\r\ntwo\r\nthree\r\n\r\n") << row.name;
    }
    DeleteAppPath();
}

namespace {

void* NTAPI NoAllocation(HANDLE, ULONG, SIZE_T) { return nullptr; }
void* NTAPI NoReallocation(HANDLE, ULONG, void*, SIZE_T) { return nullptr; }

// Every heap allocation of the process fails while this is in place:
// HeapAlloc, LocalAlloc, GlobalAlloc and the C run-time's malloc all end in
// these two routines of NTDLL.
class HeapExhausted {
public:
    HeapExhausted()
        : allocate_(Ntdll("RtlAllocateHeap"), reinterpret_cast<void*>(&NoAllocation)),
          reallocate_(Ntdll("RtlReAllocateHeap"), reinterpret_cast<void*>(&NoReallocation)) {}
    void End() {
        allocate_.Remove();
        reallocate_.Remove();
    }

private:
    static void* Ntdll(const char* name) { return RealFunction(name); }
    CodePatch allocate_;
    CodePatch reallocate_;
};

}  // namespace

// From the moment the DLL is mapped, before its entry routine runs, until a
// LogMessage after the load has returned, no allocation in the process
// succeeds. The load succeeds, the host lives, and a line is whole or absent.
TEST(FaultMatrix, EveryAllocationFailsFromMappingToTheFirstLine) {
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    const std::wstring dll = LibraryUnderTest();

    static std::unique_ptr<HeapExhausted> exhausted;
    static bool armed = false;
    OnDllLoaded(L"upgradelog.dll", [](HMODULE) {
        if (armed) exhausted.reset(new HeapExhausted);  // the last allocation before the window
    });

    // No allocation from here until End(): plain locals only.
    armed = true;
    const HMODULE module = LoadLibraryW(dll.c_str());
    const auto log = module ? reinterpret_cast<void(__cdecl*)(const char*)>(
                                  reinterpret_cast<void*>(GetProcAddress(module, "LogMessage")))
                            : nullptr;
    if (log) log("line");
    const bool windowOpened = exhausted != nullptr;
    if (windowOpened) exhausted->End();
    armed = false;

    ASSERT_TRUE(windowOpened);
    ASSERT_NE(module, nullptr) << "the load failed, error " << GetLastError();
    ASSERT_NE(log, nullptr);
    // Logging may have stayed off; a line that is there is whole.
    const std::string logged = Exists(app.LogFile()) ? ReadBytes(app.LogFile()) : "";
    EXPECT_TRUE(logged.empty() || logged == "line\r\n") << logged;
    std::printf("with every allocation failing: %s\n", logged.empty() ? "logging off, nothing written" : "line written");

    // With the heap back, the same process loads and logs as usual.
    FreeLibrary(module);
    {
        LoadedLibrary library;
        ASSERT_TRUE(library.loaded());
        library.Log("after");
    }
    EXPECT_EQ(ReadBytes(app.LogFile()), logged + "after\r\n");
    DeleteAppPath();
}
