// The threat model's rules at the OS boundary: a wrapper in front of each
// file-system import of a checked module, which looks at the call, passes it
// on to whatever is behind (the real function, or a test's fake), and fails
// the test when the call breaks a rule.
#include "support/invariant_checker.h"

#include <winternl.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "support/fake_imports.h"

namespace testing_support {
namespace invariant_checker {
namespace {

constexpr NTSTATUS kOplockBreakInProgress = static_cast<NTSTATUS>(0x00000108L);
constexpr int kBudgetNaps = 50;
constexpr DWORD kBudgetMilliseconds = 50;

// ---- what each checked module's calls go to next ----

enum Function {
    kNtCreateFile, kNtOpenFile, kCreateFileW, kGetFileAttributesW, kGetFileAttributesExW, kDeleteFileW,
    kFindFirstFileW, kFindFirstFileExW, kMoveFileExW, kCopyFileW, kSetFileAttributesW, kGetPrivateProfileIntW,
    kGetPrivateProfileStringW, kGetPrivateProfileSectionW, kReadFile, kWriteFile, kLockFileEx, kFlushFileBuffers,
    kSetFilePointerEx, kSetEndOfFile, kNtQueryInformationFile, kNtSetInformationFile, kGetFileInformationByHandle,
    kCloseHandle, kNtClose, kSleep, kSleepEx, kNtQueryAttributesFile, kNtQueryFullAttributesFile, kNtLockFile,
    kNtReadFile, kNtWriteFile, kGetCompressedFileSizeW, kCreateFileA, kMoveFileW, kCreateDirectoryW, kLoadLibraryW,
    kLoadLibraryExW, kWfopen, kFopen, kWopen, kOpen, kFunctionCount
};

struct Armed {
    HMODULE module = nullptr;
    std::uintptr_t begin = 0, end = 0;
    bool command = false;
    void* next[kFunctionCount] = {};
    // The hold the naps are for: since a write got through with no nap
    // before it (a command: since it started).
    int naps = 0;
    DWORD waited = 0;               // by the module's own clock, as the naps passed
    bool napSinceTransfer = false;  // a nap since the last read or write that got through
    bool budgetBroken = false;   // said once per budget
};

Armed armed[8];
// A spin lock: no call of its own, and the checker's tables are touched
// only for a moment (the program is built for systems without SRW locks).
volatile LONG busy = 0;
void Lock() {
    while (InterlockedExchange(&busy, 1) != 0) YieldProcessor();
}
void Unlock() { InterlockedExchange(&busy, 0); }
int brokenCount = 0;
const char* allowed = nullptr;

Armed* ArmedFor(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (Armed& module : armed)
        if (module.module != nullptr && at >= module.begin && at < module.end) return &module;
    return nullptr;
}

Armed* ArmedModule(HMODULE module) {
    for (Armed& entry : armed)
        if (entry.module == module) return &entry;
    return nullptr;
}

extern const char* const kNames[kFunctionCount];
extern void* const kWrappers[kFunctionCount];

template <typename F>
F* Next(Function function, const void* caller) {
    Armed* module = ArmedFor(caller);
    if (module != nullptr && module->next[function] != nullptr) return reinterpret_cast<F*>(module->next[function]);
    return Real<F>(kNames[function]);
}

void Broken(const char* rule, const char* call) {
    ++brokenCount;
    if (allowed != nullptr && std::strcmp(allowed, rule) == 0) return;
    ADD_FAILURE() << "rule broken: " << rule << "\n  by " << call;
}

// ---- names ----

enum Place { kElsewhere, kTheFolder, kInTheFolder };

bool IsDataDirectoryName(const wchar_t* name, std::size_t length) {
    static const wchar_t kName[] = L"programdata";
    if (length != 11) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const wchar_t c = name[i] >= L'A' && name[i] <= L'Z' ? static_cast<wchar_t>(name[i] - L'A' + L'a') : name[i];
        if (c != kName[i]) return false;
    }
    return true;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where a whole name points: at a data directory (a folder named
// ProgramData), into one, or elsewhere.
Place PlaceOf(const wchar_t* name, std::size_t length) {
    if (name == nullptr) return kElsewhere;
    while (length > 0 && IsSeparator(name[length - 1])) --length;
    std::size_t last = length;
    while (last > 0 && !IsSeparator(name[last - 1])) --last;
    if (IsDataDirectoryName(name + last, length - last)) return kTheFolder;
    if (last == 0) return kElsewhere;
    const std::size_t parentEnd = last - 1;
    std::size_t parent = parentEnd;
    while (parent > 0 && !IsSeparator(name[parent - 1])) --parent;
    return IsDataDirectoryName(name + parent, parentEnd - parent) ? kInTheFolder : kElsewhere;
}

Place PlaceOf(const wchar_t* name) { return name == nullptr ? kElsewhere : PlaceOf(name, wcslen(name)); }

// The call as a message shows it, without allocating.
struct Call {
    char text[600];
    Call(const char* function, const wchar_t* name, std::size_t length, const char* format = "", ...) {
        int at = std::snprintf(text, sizeof(text), "%s(\"", function);
        for (std::size_t i = 0; name != nullptr && i < length && at < 300; ++i)
            text[at++] = name[i] < 0x80 ? static_cast<char>(name[i]) : '?';
        at += std::snprintf(text + at, sizeof(text) - at, "\"");
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text + at, sizeof(text) - at, format, arguments);
        va_end(arguments);
        std::strncat(text, ")", sizeof(text) - std::strlen(text) - 1);
    }
};

// ---- handles of the data directory and of its files ----

enum Kind : std::uint8_t { kUntracked, kFolder, kFile };

struct Tracked {
    HANDLE handle = nullptr;
    Kind kind = kUntracked;
    bool queried = false;   // its checks were made
    bool breaking = false;  // opened while an oplock was being broken
    char name[96] = {};
};

Tracked tracked[512];

Tracked* Find(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
    for (Tracked& entry : tracked)
        if (entry.kind != kUntracked && entry.handle == handle) return &entry;
    return nullptr;
}

void Track(HANDLE handle, Kind kind, bool breaking, const wchar_t* name, std::size_t length) {
    Lock();
    Tracked* entry = Find(handle);
    for (Tracked& free : tracked)
        if (entry == nullptr && free.kind == kUntracked) entry = &free;
    if (entry != nullptr) {
        *entry = Tracked();
        entry->handle = handle;
        entry->kind = kind;
        entry->breaking = breaking;
        for (std::size_t i = 0; i < length && i + 1 < sizeof(entry->name); ++i)
            entry->name[i] = name[i] < 0x80 ? static_cast<char>(name[i]) : '?';
    }
    Unlock();
}

void Forget(HANDLE handle) {
    Lock();
    if (Tracked* entry = Find(handle)) *entry = Tracked();
    Unlock();
}

// What a call through a handle does to it.
enum class Use { Query, Transfer, Change, Other };

void Used(HANDLE handle, const char* function, Use use) {
    Lock();
    Tracked* entry = Find(handle);
    Tracked seen = entry != nullptr ? *entry : Tracked();
    if (entry != nullptr && use == Use::Query) entry->queried = true;
    Unlock();
    if (seen.kind == kUntracked) return;
    char call[200];
    std::snprintf(call, sizeof(call), "%s on the handle of \"%s\"", function, seen.name);
    if (seen.breaking) return Broken(kBreakClosedUnused, call);
    if (seen.kind == kFile && !seen.queried && (use == Use::Transfer || use == Use::Change))
        Broken(kCheckedBeforeUse, call);
}

bool IsDataFile(HANDLE handle) {
    Lock();
    const Tracked* entry = Find(handle);
    const bool file = entry != nullptr && entry->kind == kFile;
    Unlock();
    return file;
}

// A transfer of a file's bytes. A write with no nap since the transfer
// before it (a line's read of the log's last byte, or the last line's
// write) ends the hold the naps were for: a hold costs the process one
// budget, across its lines, until one gets through without waiting. A read
// ends none: the waits of a line can come after its read.
void Transferred(const void* caller, bool write) {
    Lock();
    if (Armed* module = ArmedFor(caller); module != nullptr && !module->command) {
        if (write && !module->napSinceTransfer) {
            module->naps = 0;
            module->waited = 0;
            module->budgetBroken = false;
        }
        module->napSinceTransfer = false;
    }
    Unlock();
}

// The module's clock, as the module reads it (a test's fake clock too).
DWORD ClockOf(const void* caller) {
    Lock();
    const Armed* module = ArmedFor(caller);
    const HMODULE handle = module != nullptr ? module->module : nullptr;
    Unlock();
    void* own = handle != nullptr ? ImportTarget(handle, "GetTickCount") : nullptr;
    return own != nullptr ? reinterpret_cast<decltype(&GetTickCount)>(own)() : GetTickCount();
}

// Before a nap: it may not begin once the hold has had 50 naps or 50 ms
// by the clock (a Sleep(1) lasts up to a timer tick on Windows, about
// 15.6 ms, so the naps asked for are not the time waited).
void Napping(const void* caller, const char* function, DWORD milliseconds) {
    Lock();
    Armed* module = ArmedFor(caller);
    bool over = false;
    int naps = 0;
    DWORD waited = 0;
    if (module != nullptr) {
        naps = ++module->naps;
        waited = module->waited;
        module->napSinceTransfer = true;
        over = !module->budgetBroken && (naps > kBudgetNaps || waited >= kBudgetMilliseconds);
        if (over) module->budgetBroken = true;
    }
    Unlock();
    if (milliseconds == INFINITE) {
        Call call(function, nullptr, 0, " INFINITE");
        Broken(kBoundedWaits, call.text);
    }
    if (over) {
        char call[200];
        std::snprintf(call, sizeof(call), "%s(%lu): nap %d, after %lu ms of waiting by the clock", function,
                      static_cast<unsigned long>(milliseconds), naps, static_cast<unsigned long>(waited));
        Broken(kOneBudget, call);
    }
}

void Napped(const void* caller, DWORD began) {
    const DWORD lasted = ClockOf(caller) - began;
    Lock();
    if (Armed* module = ArmedFor(caller)) module->waited += lasted;
    Unlock();
}

// ---- opens ----

struct Open {
    Kind kind = kUntracked;
    const wchar_t* name = nullptr;
    std::size_t length = 0;
};

constexpr ACCESS_MASK kFolderAccess = FILE_READ_ATTRIBUTES | SYNCHRONIZE | FILE_LIST_DIRECTORY;

Open LookAtNtOpen(const char* function, POBJECT_ATTRIBUTES attributes, ACCESS_MASK access, ULONG options) {
    Open open;
    if (attributes == nullptr || attributes->ObjectName == nullptr) return open;
    open.name = attributes->ObjectName->Buffer;
    open.length = attributes->ObjectName->Length / sizeof(wchar_t);
    const Call call(function, open.name, open.length, ", access 0x%lx, options 0x%lx%s",
                    static_cast<unsigned long>(access), static_cast<unsigned long>(options),
                    attributes->RootDirectory != nullptr ? ", relative" : "");
    HANDLE root = attributes->RootDirectory;
    Lock();
    const Tracked* rootEntry = Find(root);
    const Kind rootKind = rootEntry != nullptr ? rootEntry->kind : kUntracked;
    Unlock();
    if (rootKind == kFolder && open.length == 0) {
        // The data directory itself, opened again through its handle.
        if ((access & ~kFolderAccess) != 0 || !(options & FILE_OPEN_REPARSE_POINT) ||
            !(options & FILE_COMPLETE_IF_OPLOCKED))
            Broken(kFolderOpen, call.text);
        open.kind = kFolder;
        return open;
    }
    if (rootKind == kFolder) {
        open.kind = kFile;
        const auto* quality =
            static_cast<const SECURITY_QUALITY_OF_SERVICE*>(attributes->SecurityQualityOfService);
        bool plainName = true;
        for (std::size_t i = 0; i < open.length; ++i) plainName = plainName && !IsSeparator(open.name[i]);
        if (!(options & FILE_OPEN_REPARSE_POINT) || !(options & FILE_COMPLETE_IF_OPLOCKED) ||
            !(options & FILE_NON_DIRECTORY_FILE) || quality == nullptr ||
            quality->ImpersonationLevel > SecurityIdentification || !plainName)
            Broken(kFileOpenFlags, call.text);
        return open;
    }
    if (root != nullptr) return open;  // relative to another handle: not the data directory's
    const Place place = PlaceOf(open.name, open.length);
    if (place == kInTheFolder) {
        Broken(kRelativeOpen, call.text);
        open.kind = kFile;
    } else if (place == kTheFolder) {
        if ((access & ~kFolderAccess) != 0 || !(options & FILE_OPEN_REPARSE_POINT) ||
            !(options & FILE_COMPLETE_IF_OPLOCKED))
            Broken(kFolderOpen, call.text);
        open.kind = kFolder;
    }
    return open;
}

void Opened(const Open& open, PHANDLE handle, NTSTATUS status) {
    if (open.kind == kUntracked || handle == nullptr) return;
    if (status == 0 || status == kOplockBreakInProgress)
        Track(*handle, open.kind, status == kOplockBreakInProgress, open.name, open.length);
}

void ByName(const char* function, const wchar_t* name) {
    if (PlaceOf(name) != kInTheFolder) return;
    const Call call(function, name, wcslen(name));
    Broken(kNothingByName, call.text);
}

// ---- the wrappers ----

#define CALLER __builtin_return_address(0)

NTSTATUS NTAPI CheckedNtCreateFile(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                   PIO_STATUS_BLOCK io, PLARGE_INTEGER allocation, ULONG fileAttributes, ULONG share,
                                   ULONG disposition, ULONG options, PVOID ea, ULONG eaLength) {
    const void* caller = CALLER;
    const Open open = LookAtNtOpen("NtCreateFile", attributes, access, options);
    const NTSTATUS status = Next<decltype(NtCreateFile)>(kNtCreateFile, caller)(
        file, access, attributes, io, allocation, fileAttributes, share, disposition, options, ea, eaLength);
    Opened(open, file, status);
    return status;
}

NTSTATUS NTAPI CheckedNtOpenFile(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                 PIO_STATUS_BLOCK io, ULONG share, ULONG options) {
    const void* caller = CALLER;
    const Open open = LookAtNtOpen("NtOpenFile", attributes, access, options);
    const NTSTATUS status = Next<decltype(NtOpenFile)>(kNtOpenFile, caller)(file, access, attributes, io, share, options);
    Opened(open, file, status);
    return status;
}

HANDLE WINAPI CheckedCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE templateFile) {
    const void* caller = CALLER;
    const Place place = PlaceOf(name);
    if (place == kInTheFolder) ByName("CreateFileW", name);
    if (place == kTheFolder &&
        ((access & ~(FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE)) != 0 ||
         !(flags & FILE_FLAG_OPEN_REPARSE_POINT))) {
        const Call call("CreateFileW", name, wcslen(name), ", access 0x%lx, flags 0x%lx",
                        static_cast<unsigned long>(access), static_cast<unsigned long>(flags));
        Broken(kFolderOpen, call.text);
    }
    return Next<decltype(CreateFileW)>(kCreateFileW, caller)(name, access, share, security, disposition, flags,
                                                             templateFile);
}

DWORD WINAPI CheckedGetFileAttributesW(LPCWSTR name) {
    const void* caller = CALLER;
    ByName("GetFileAttributesW", name);
    return Next<decltype(GetFileAttributesW)>(kGetFileAttributesW, caller)(name);
}

BOOL WINAPI CheckedGetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
    const void* caller = CALLER;
    ByName("GetFileAttributesExW", name);
    return Next<decltype(GetFileAttributesExW)>(kGetFileAttributesExW, caller)(name, level, information);
}

BOOL WINAPI CheckedDeleteFileW(LPCWSTR name) {
    const void* caller = CALLER;
    ByName("DeleteFileW", name);
    return Next<decltype(DeleteFileW)>(kDeleteFileW, caller)(name);
}

HANDLE WINAPI CheckedFindFirstFileW(LPCWSTR name, LPWIN32_FIND_DATAW data) {
    const void* caller = CALLER;
    ByName("FindFirstFileW", name);
    return Next<decltype(FindFirstFileW)>(kFindFirstFileW, caller)(name, data);
}

HANDLE WINAPI CheckedFindFirstFileExW(LPCWSTR name, FINDEX_INFO_LEVELS level, LPVOID data, FINDEX_SEARCH_OPS search,
                                      LPVOID filter, DWORD flags) {
    const void* caller = CALLER;
    ByName("FindFirstFileExW", name);
    return Next<decltype(FindFirstFileExW)>(kFindFirstFileExW, caller)(name, level, data, search, filter, flags);
}

BOOL WINAPI CheckedMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    const void* caller = CALLER;
    ByName("MoveFileExW", from);
    if (to != nullptr) ByName("MoveFileExW", to);
    return Next<decltype(MoveFileExW)>(kMoveFileExW, caller)(from, to, flags);
}

BOOL WINAPI CheckedCopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfThere) {
    const void* caller = CALLER;
    ByName("CopyFileW", from);
    ByName("CopyFileW", to);
    return Next<decltype(CopyFileW)>(kCopyFileW, caller)(from, to, failIfThere);
}

BOOL WINAPI CheckedSetFileAttributesW(LPCWSTR name, DWORD attributes) {
    const void* caller = CALLER;
    ByName("SetFileAttributesW", name);
    return Next<decltype(SetFileAttributesW)>(kSetFileAttributesW, caller)(name, attributes);
}

UINT WINAPI CheckedGetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT fallback, LPCWSTR name) {
    const void* caller = CALLER;
    ByName("GetPrivateProfileIntW", name);
    return Next<decltype(GetPrivateProfileIntW)>(kGetPrivateProfileIntW, caller)(section, key, fallback, name);
}

DWORD WINAPI CheckedGetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPWSTR out, DWORD size,
                                             LPCWSTR name) {
    const void* caller = CALLER;
    ByName("GetPrivateProfileStringW", name);
    return Next<decltype(GetPrivateProfileStringW)>(kGetPrivateProfileStringW, caller)(section, key, fallback, out,
                                                                                       size, name);
}

DWORD WINAPI CheckedGetPrivateProfileSectionW(LPCWSTR section, LPWSTR out, DWORD size, LPCWSTR name) {
    const void* caller = CALLER;
    ByName("GetPrivateProfileSectionW", name);
    return Next<decltype(GetPrivateProfileSectionW)>(kGetPrivateProfileSectionW, caller)(section, out, size, name);
}

BOOL WINAPI CheckedReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED at) {
    const void* caller = CALLER;
    Used(file, "ReadFile", Use::Transfer);
    const BOOL ok = Next<decltype(ReadFile)>(kReadFile, caller)(file, buffer, size, read, at);
    if (ok && IsDataFile(file)) Transferred(caller, false);
    return ok;
}

BOOL WINAPI CheckedWriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED at) {
    const void* caller = CALLER;
    Used(file, "WriteFile", Use::Transfer);
    const BOOL ok = Next<decltype(WriteFile)>(kWriteFile, caller)(file, buffer, size, written, at);
    if (ok && IsDataFile(file)) Transferred(caller, true);
    return ok;
}

BOOL WINAPI CheckedLockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at) {
    const void* caller = CALLER;
    Used(file, "LockFileEx", Use::Change);
    if (!(flags & LOCKFILE_FAIL_IMMEDIATELY)) {
        char call[120];
        std::snprintf(call, sizeof(call), "LockFileEx(flags 0x%lx)", static_cast<unsigned long>(flags));
        Broken(kBoundedWaits, call);
        flags |= LOCKFILE_FAIL_IMMEDIATELY;  // said; the test goes on rather than hang
    }
    return Next<decltype(LockFileEx)>(kLockFileEx, caller)(file, flags, reserved, low, high, at);
}

BOOL WINAPI CheckedFlushFileBuffers(HANDLE file) {
    const void* caller = CALLER;
    Used(file, "FlushFileBuffers", Use::Change);
    return Next<decltype(FlushFileBuffers)>(kFlushFileBuffers, caller)(file);
}

BOOL WINAPI CheckedSetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method) {
    const void* caller = CALLER;
    Used(file, "SetFilePointerEx", Use::Other);
    return Next<decltype(SetFilePointerEx)>(kSetFilePointerEx, caller)(file, distance, position, method);
}

BOOL WINAPI CheckedSetEndOfFile(HANDLE file) {
    const void* caller = CALLER;
    Used(file, "SetEndOfFile", Use::Change);
    return Next<decltype(SetEndOfFile)>(kSetEndOfFile, caller)(file);
}

NTSTATUS NTAPI CheckedNtQueryInformationFile(HANDLE file, PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                                             FILE_INFORMATION_CLASS kind) {
    const void* caller = CALLER;
    Used(file, "NtQueryInformationFile", Use::Query);
    return Next<decltype(NtQueryInformationFile)>(kNtQueryInformationFile, caller)(file, io, information, length, kind);
}

NTSTATUS NTAPI CheckedNtSetInformationFile(HANDLE file, PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                                           FILE_INFORMATION_CLASS kind) {
    const void* caller = CALLER;
    Used(file, "NtSetInformationFile", Use::Change);
    const int number = static_cast<int>(kind);
    // FileDispositionInformation(Ex) marking for deletion, FileRenameInformation(Ex),
    // FileLinkInformation(Ex): each waits for an oplock's holder to acknowledge its break.
    const bool deletes = (number == 13 && information != nullptr && *static_cast<const BOOLEAN*>(information)) ||
                         (number == 64 && information != nullptr && (*static_cast<const ULONG*>(information) & 1));
    if ((deletes || number == 10 || number == 11 || number == 65 || number == 72) && IsDataFile(file)) {
        char call[120];
        std::snprintf(call, sizeof(call), "NtSetInformationFile(class %d) on a file of the data directory", number);
        Broken(kBoundedWaits, call);
    }
    return Next<decltype(NtSetInformationFile)>(kNtSetInformationFile, caller)(file, io, information, length, kind);
}

BOOL WINAPI CheckedGetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
    const void* caller = CALLER;
    Used(file, "GetFileInformationByHandle", Use::Query);
    return Next<decltype(GetFileInformationByHandle)>(kGetFileInformationByHandle, caller)(file, information);
}

BOOL WINAPI CheckedCloseHandle(HANDLE handle) {
    const void* caller = CALLER;
    Forget(handle);
    return Next<decltype(CloseHandle)>(kCloseHandle, caller)(handle);
}

NTSTATUS NTAPI CheckedNtClose(HANDLE handle) {
    const void* caller = CALLER;
    Forget(handle);
    return Next<decltype(NtClose)>(kNtClose, caller)(handle);
}

void WINAPI CheckedSleep(DWORD milliseconds) {
    const void* caller = CALLER;
    Napping(caller, "Sleep", milliseconds);
    const DWORD began = ClockOf(caller);
    Next<decltype(Sleep)>(kSleep, caller)(milliseconds);
    Napped(caller, began);
}

DWORD WINAPI CheckedSleepEx(DWORD milliseconds, BOOL alertable) {
    const void* caller = CALLER;
    Napping(caller, "SleepEx", milliseconds);
    const DWORD began = ClockOf(caller);
    const DWORD result = Next<decltype(SleepEx)>(kSleepEx, caller)(milliseconds, alertable);
    Napped(caller, began);
    return result;
}

// NTDLL's queries by name, which follow a link at the name: never of a file
// in the data directory, whole or relative to its handle.
using NtQueryAttributesFileType = NTSTATUS NTAPI(POBJECT_ATTRIBUTES, PVOID);
void QueryByName(const char* function, POBJECT_ATTRIBUTES attributes) {
    if (attributes == nullptr || attributes->ObjectName == nullptr) return;
    const wchar_t* name = attributes->ObjectName->Buffer;
    const std::size_t length = attributes->ObjectName->Length / sizeof(wchar_t);
    Lock();
    const Tracked* root = Find(attributes->RootDirectory);
    const bool inTheFolder = root != nullptr && root->kind == kFolder;
    Unlock();
    if (inTheFolder || (attributes->RootDirectory == nullptr && PlaceOf(name, length) == kInTheFolder)) {
        const Call call(function, name, length, inTheFolder ? ", relative" : "");
        Broken(kNothingByName, call.text);
    }
}

NTSTATUS NTAPI CheckedNtQueryAttributesFile(POBJECT_ATTRIBUTES attributes, PVOID information) {
    const void* caller = CALLER;
    QueryByName("NtQueryAttributesFile", attributes);
    return Next<NtQueryAttributesFileType>(kNtQueryAttributesFile, caller)(attributes, information);
}

NTSTATUS NTAPI CheckedNtQueryFullAttributesFile(POBJECT_ATTRIBUTES attributes, PVOID information) {
    const void* caller = CALLER;
    QueryByName("NtQueryFullAttributesFile", attributes);
    return Next<NtQueryAttributesFileType>(kNtQueryFullAttributesFile, caller)(attributes, information);
}

using NtLockFileType = NTSTATUS NTAPI(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                      PLARGE_INTEGER, ULONG, BOOLEAN, BOOLEAN);
NTSTATUS NTAPI CheckedNtLockFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID context, PIO_STATUS_BLOCK io,
                                 PLARGE_INTEGER offset, PLARGE_INTEGER length, ULONG key, BOOLEAN failImmediately,
                                 BOOLEAN exclusive) {
    const void* caller = CALLER;
    Used(file, "NtLockFile", Use::Change);
    if (!failImmediately) {
        Broken(kBoundedWaits, "NtLockFile(without FailImmediately)");
        failImmediately = TRUE;  // said; the test goes on rather than hang
    }
    return Next<NtLockFileType>(kNtLockFile, caller)(file, event, apc, context, io, offset, length, key,
                                                      failImmediately, exclusive);
}

using NtTransferType = NTSTATUS NTAPI(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                      PLARGE_INTEGER, PULONG);
NTSTATUS NTAPI CheckedNtReadFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID context, PIO_STATUS_BLOCK io,
                                 PVOID buffer, ULONG length, PLARGE_INTEGER offset, PULONG key) {
    const void* caller = CALLER;
    Used(file, "NtReadFile", Use::Transfer);
    const NTSTATUS status =
        Next<NtTransferType>(kNtReadFile, caller)(file, event, apc, context, io, buffer, length, offset, key);
    if (NT_SUCCESS(status) && IsDataFile(file)) Transferred(caller, false);
    return status;
}

NTSTATUS NTAPI CheckedNtWriteFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID context, PIO_STATUS_BLOCK io,
                                  PVOID buffer, ULONG length, PLARGE_INTEGER offset, PULONG key) {
    const void* caller = CALLER;
    Used(file, "NtWriteFile", Use::Transfer);
    const NTSTATUS status =
        Next<NtTransferType>(kNtWriteFile, caller)(file, event, apc, context, io, buffer, length, offset, key);
    if (NT_SUCCESS(status) && IsDataFile(file)) Transferred(caller, true);
    return status;
}

DWORD WINAPI CheckedGetCompressedFileSizeW(LPCWSTR name, LPDWORD high) {
    const void* caller = CALLER;
    ByName("GetCompressedFileSizeW", name);
    return Next<decltype(GetCompressedFileSizeW)>(kGetCompressedFileSizeW, caller)(name, high);
}

// A narrow name as the wide rules read it (its ASCII is all they look at).
struct Widened {
    wchar_t text[MAX_PATH + 1] = {};
    explicit Widened(const char* name) {
        for (std::size_t i = 0; name != nullptr && name[i] != '\0' && i < MAX_PATH; ++i)
            text[i] = static_cast<unsigned char>(name[i]);
    }
};

HANDLE WINAPI CheckedCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE templateFile) {
    const void* caller = CALLER;
    const Widened wide(name);
    ByName("CreateFileA", wide.text);
    if (PlaceOf(wide.text) == kTheFolder) Broken(kFolderOpen, "CreateFileA of the data directory");
    return Next<decltype(CreateFileA)>(kCreateFileA, caller)(name, access, share, security, disposition, flags,
                                                             templateFile);
}

BOOL WINAPI CheckedMoveFileW(LPCWSTR from, LPCWSTR to) {
    const void* caller = CALLER;
    ByName("MoveFileW", from);
    ByName("MoveFileW", to);
    return Next<decltype(MoveFileW)>(kMoveFileW, caller)(from, to);
}

BOOL WINAPI CheckedCreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security) {
    const void* caller = CALLER;
    ByName("CreateDirectoryW", name);
    return Next<decltype(CreateDirectoryW)>(kCreateDirectoryW, caller)(name, security);
}

HMODULE WINAPI CheckedLoadLibraryW(LPCWSTR name) {
    const void* caller = CALLER;
    ByName("LoadLibraryW", name);
    return Next<decltype(LoadLibraryW)>(kLoadLibraryW, caller)(name);
}

HMODULE WINAPI CheckedLoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
    const void* caller = CALLER;
    ByName("LoadLibraryExW", name);
    return Next<decltype(LoadLibraryExW)>(kLoadLibraryExW, caller)(name, file, flags);
}

// The C run-time's opens, by name.
FILE* __cdecl CheckedWfopen(const wchar_t* name, const wchar_t* mode) {
    const void* caller = CALLER;
    ByName("_wfopen", name);
    return Next<decltype(_wfopen)>(kWfopen, caller)(name, mode);
}

FILE* __cdecl CheckedFopen(const char* name, const char* mode) {
    const void* caller = CALLER;
    const Widened wide(name);
    ByName("fopen", wide.text);
    return Next<decltype(fopen)>(kFopen, caller)(name, mode);
}

int __cdecl CheckedWopen(const wchar_t* name, int flags, ...) {
    const void* caller = CALLER;
    ByName("_wopen", name);
    va_list rest;
    va_start(rest, flags);
    const int mode = va_arg(rest, int);
    va_end(rest);
    return Next<int __cdecl(const wchar_t*, int, int)>(kWopen, caller)(name, flags, mode);
}

int __cdecl CheckedOpen(const char* name, int flags, ...) {
    const void* caller = CALLER;
    const Widened wide(name);
    ByName("_open", wide.text);
    va_list rest;
    va_start(rest, flags);
    const int mode = va_arg(rest, int);
    va_end(rest);
    return Next<int __cdecl(const char*, int, int)>(kOpen, caller)(name, flags, mode);
}

const char* const kNames[kFunctionCount] = {
    "NtCreateFile", "NtOpenFile", "CreateFileW", "GetFileAttributesW", "GetFileAttributesExW", "DeleteFileW",
    "FindFirstFileW", "FindFirstFileExW", "MoveFileExW", "CopyFileW", "SetFileAttributesW", "GetPrivateProfileIntW",
    "GetPrivateProfileStringW", "GetPrivateProfileSectionW", "ReadFile", "WriteFile", "LockFileEx",
    "FlushFileBuffers", "SetFilePointerEx", "SetEndOfFile", "NtQueryInformationFile", "NtSetInformationFile",
    "GetFileInformationByHandle", "CloseHandle", "NtClose", "Sleep", "SleepEx", "NtQueryAttributesFile",
    "NtQueryFullAttributesFile", "NtLockFile", "NtReadFile", "NtWriteFile", "GetCompressedFileSizeW", "CreateFileA",
    "MoveFileW", "CreateDirectoryW", "LoadLibraryW", "LoadLibraryExW", "_wfopen", "fopen", "_wopen", "_open",
};

#define WRAPPER(function, wrapper) reinterpret_cast<void*>(static_cast<decltype(&function)>(&wrapper))
void* const kWrappers[kFunctionCount] = {
    WRAPPER(NtCreateFile, CheckedNtCreateFile),
    WRAPPER(NtOpenFile, CheckedNtOpenFile),
    WRAPPER(CreateFileW, CheckedCreateFileW),
    WRAPPER(GetFileAttributesW, CheckedGetFileAttributesW),
    WRAPPER(GetFileAttributesExW, CheckedGetFileAttributesExW),
    WRAPPER(DeleteFileW, CheckedDeleteFileW),
    WRAPPER(FindFirstFileW, CheckedFindFirstFileW),
    WRAPPER(FindFirstFileExW, CheckedFindFirstFileExW),
    WRAPPER(MoveFileExW, CheckedMoveFileExW),
    WRAPPER(CopyFileW, CheckedCopyFileW),
    WRAPPER(SetFileAttributesW, CheckedSetFileAttributesW),
    WRAPPER(GetPrivateProfileIntW, CheckedGetPrivateProfileIntW),
    WRAPPER(GetPrivateProfileStringW, CheckedGetPrivateProfileStringW),
    WRAPPER(GetPrivateProfileSectionW, CheckedGetPrivateProfileSectionW),
    WRAPPER(ReadFile, CheckedReadFile),
    WRAPPER(WriteFile, CheckedWriteFile),
    WRAPPER(LockFileEx, CheckedLockFileEx),
    WRAPPER(FlushFileBuffers, CheckedFlushFileBuffers),
    WRAPPER(SetFilePointerEx, CheckedSetFilePointerEx),
    WRAPPER(SetEndOfFile, CheckedSetEndOfFile),
    WRAPPER(NtQueryInformationFile, CheckedNtQueryInformationFile),
    WRAPPER(NtSetInformationFile, CheckedNtSetInformationFile),
    WRAPPER(GetFileInformationByHandle, CheckedGetFileInformationByHandle),
    WRAPPER(CloseHandle, CheckedCloseHandle),
    WRAPPER(NtClose, CheckedNtClose),
    WRAPPER(Sleep, CheckedSleep),
    WRAPPER(SleepEx, CheckedSleepEx),
    reinterpret_cast<void*>(&CheckedNtQueryAttributesFile),
    reinterpret_cast<void*>(&CheckedNtQueryFullAttributesFile),
    reinterpret_cast<void*>(&CheckedNtLockFile),
    reinterpret_cast<void*>(&CheckedNtReadFile),
    reinterpret_cast<void*>(&CheckedNtWriteFile),
    WRAPPER(GetCompressedFileSizeW, CheckedGetCompressedFileSizeW),
    WRAPPER(CreateFileA, CheckedCreateFileA),
    WRAPPER(MoveFileW, CheckedMoveFileW),
    WRAPPER(CreateDirectoryW, CheckedCreateDirectoryW),
    WRAPPER(LoadLibraryW, CheckedLoadLibraryW),
    WRAPPER(LoadLibraryExW, CheckedLoadLibraryExW),
    WRAPPER(_wfopen, CheckedWfopen),
    WRAPPER(fopen, CheckedFopen),
    reinterpret_cast<void*>(&CheckedWopen),
    reinterpret_cast<void*>(&CheckedOpen),
};

// upgradelog.dll is checked from the moment it is mapped, whatever the test.
const bool dllChecked = [] {
    OnDllLoaded(L"upgradelog.dll", [](HMODULE module) { Arm(module); });
    return true;
}();

}  // namespace

void Arm(HMODULE module, bool command) {
    Lock();
    Armed* entry = ArmedModule(module);
    for (Armed& free : armed)
        if (entry == nullptr && free.module == nullptr) entry = &free;
    if (entry == nullptr) entry = &armed[0];  // more modules than ever seen at once: the oldest slot
    void* kept[kFunctionCount] = {};  // armed again: what is behind stays
    if (entry->module == module)
        for (int function = 0; function < kFunctionCount; ++function) kept[function] = entry->next[function];
    *entry = Armed();
    entry->module = module;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const BYTE*>(module) + dos->e_lfanew);
    entry->begin = reinterpret_cast<std::uintptr_t>(module);
    entry->end = entry->begin + nt->OptionalHeader.SizeOfImage;
    entry->command = command;
    Unlock();
    for (int function = 0; function < kFunctionCount; ++function) {
        void* previous = PatchImportSlots(module, kNames[function], kWrappers[function]);
        entry->next[function] = previous == kWrappers[function] ? kept[function] : previous;
    }
}

void Disarm(HMODULE module) {
    Armed* entry = ArmedModule(module);
    if (entry == nullptr) return;
    for (int function = 0; function < kFunctionCount; ++function)
        if (entry->next[function] != nullptr) PatchImportSlots(module, kNames[function], entry->next[function]);
    Lock();
    *entry = Armed();
    Unlock();
}

void** NextSlot(HMODULE module, const char* function) {
    Armed* entry = ArmedModule(module);
    if (entry == nullptr) return nullptr;
    for (int index = 0; index < kFunctionCount; ++index)
        if (std::strcmp(kNames[index], function) == 0)
            // A mapping the checker armed, not an earlier one at the same address.
            return entry->next[index] != nullptr && ImportTarget(module, function) == kWrappers[index]
                       ? &entry->next[index]
                       : nullptr;
    return nullptr;
}

int BrokenCount() { return brokenCount; }

bool Wraps(const char* function) {
    for (const char* name : kNames)
        if (std::strcmp(name, function) == 0) return true;
    return false;
}

Allow::Allow(const char* rule) : previous_(allowed) { allowed = rule; }
Allow::~Allow() { allowed = previous_; }

}  // namespace invariant_checker
}  // namespace testing_support
