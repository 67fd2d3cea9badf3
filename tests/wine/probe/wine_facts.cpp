// wine_facts: prints, one line per fact, what Windows documents and what this Wine does.
// Run by run-probe.sh, which gives it a fresh work folder (with the Unix
// symbolic links it cannot make itself) and writes what it prints to a file.
// Each line: name | Windows: what its documentation says | got: codes and values.
#include <windows.h>
#include <winioctl.h>
#include <winternl.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// wmain fills this in once, before the first probe runs, and from then on it is read, mostly
// through In. The probes put their files in this one folder side by side, so a new probe needs
// file names that no other probe uses.
std::wstring g_work;  // the work folder, a Win32 path without a closing backslash

// Formats into a fixed buffer, so a result is cut after 1023 characters. The arguments go through
// C varargs, which is why the callers pass strings as c_str(); the temporaries those come from
// live until the whole call has ended.
std::string Format(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Keeps the output plain ASCII: a character from 0x80 up becomes one '?', and a surrogate pair
// becomes two because it is two wchar_t.
std::string Narrow(const std::wstring &text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Adds the separator itself, so it relies on g_work having no closing backslash. With g_work
// "Z:\work", In(L"a.txt") gives "Z:\work\a.txt".
std::wstring In(const wchar_t *name) { return g_work + L"\\" + name; }

// Closes what it holds; INVALID_HANDLE_VALUE and null are both "none".
struct Handle {
    // Two "none" values are needed because the sources differ: CreateFileW reports failure with
    // INVALID_HANDLE_VALUE, while CreateEventW returns null.
    HANDLE h = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE value) : h(value) {}
    // Copying is off because two copies would each close the same handle, and the second close
    // could hit an unrelated handle that had since been given the same number.
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { Reset(); }
    // Closes the handle held so far before taking the new one, so one Handle can be reused. Called
    // without an argument it just closes, which ReadOnlyAsRoot needs before it deletes the file.
    void Reset(HANDLE value = INVALID_HANDLE_VALUE) {
        if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
        h = value;
    }
    bool Ok() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

// The number is the thread's last error at the moment this runs, not at the moment ok was set; a
// Win32 call made in between can replace it.
std::string LastError(BOOL ok) { return ok ? "ok" : Format("error %lu", GetLastError()); }

// The cast is there because NTSTATUS is a signed type. The status is printed as eight hex digits,
// so success reads 0x00000000 and failures start at 0x8 or above.
std::string Status(NTSTATUS status) { return Format("0x%08lX", static_cast<unsigned long>(status)); }

// Replaces an existing file and reports no failure; a probe finds out when its own open of the
// file fails. The file is opened with no sharing, but the handle is closed on return, so the open
// that follows does not collide with it.
void WriteWholeFile(const std::wstring &path, const void *bytes, DWORD size) {
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (file.Ok()) WriteFile(file.h, bytes, size, &written, nullptr);
}

// A file that cannot be opened gives the same empty string as an empty file. Sharing for writing
// lets it read a file that another handle still holds open for writing.
std::string ReadWholeFile(const std::wstring &path) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
    std::string bytes;
    // ReadFile at the end of a file succeeds with 0 bytes, so the loop needs the test on got as
    // well as the one on the result. The last block is usually partial, and only got bytes of it
    // are appended.
    char block[65536];
    DWORD got = 0;
    while (file.Ok() && ReadFile(file.h, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
    return bytes;
}

// "abc" becomes "61 62 63". The loop variable is unsigned so that a byte such as 0xEF prints as EF
// and is not sign-extended to FFFFFFEF. The last space is dropped, and empty input stays empty.
std::string Hex(const std::string &bytes) {
    std::string out;
    for (unsigned char c : bytes) out += Format("%02X ", c);
    if (!out.empty()) out.pop_back();
    return out;
}

// --- NT calls, from ntdll ---------------------------------------------------

constexpr ULONG kFileStandardInformation = 5;
// The information classes are kept as plain numbers, and Query casts them to the enum, so they do
// not depend on the header naming each one.
constexpr ULONG kFileAttributeTagInformation = 35;
constexpr ULONG kFileStatInformation = 68;
constexpr ULONG kOpenReparsePoint = 0x00200000;     // FILE_OPEN_REPARSE_POINT
constexpr ULONG kCompleteIfOplocked = 0x00000100;   // FILE_COMPLETE_IF_OPLOCKED
constexpr ULONG kDirectoryFile = 0x00000001;        // FILE_DIRECTORY_FILE
constexpr ULONG kSynchronousIoNonalert = 0x00000020;
constexpr ULONG kFileOpen = 1;                      // FILE_OPEN

// The system fills this by position, so order and field types must stay as they are. The same
// holds for AttributeTagInfo and StatInfo below.
struct StandardInfo {
    LARGE_INTEGER AllocationSize, EndOfFile;
    ULONG NumberOfLinks;
    BOOLEAN DeletePending, Directory;
};
struct AttributeTagInfo {
    ULONG FileAttributes, ReparseTag;
};
// Seven 64-bit fields followed by four 32-bit ones, 72 bytes without padding. Query passes that
// size as the buffer length, so an added or dropped field changes what the call is asked for as
// well as where the values land.
struct StatInfo {
    LARGE_INTEGER FileId, CreationTime, LastAccessTime, LastWriteTime, ChangeTime, AllocationSize, EndOfFile;
    ULONG FileAttributes, ReparseTag, NumberOfLinks;
    ACCESS_MASK EffectiveAccess;
};

// C linkage gives this the plain exported name, so it links to the function in ntdll although it
// is declared inside an unnamed namespace.
extern "C" NTSTATUS NTAPI NtFlushBuffersFile(HANDLE file, PIO_STATUS_BLOCK io);

// Takes the buffer length from the type of info, so the class number and the structure have to be
// paired correctly by the caller; the compiler cannot check that. Callers zero the structure
// first, so a count prints as 0 when the query fails.
template <typename Info>
NTSTATUS Query(HANDLE h, ULONG infoClass, Info *info) {
    IO_STATUS_BLOCK io{};
    return NtQueryInformationFile(h, &io, info, sizeof *info, static_cast<FILE_INFORMATION_CLASS>(infoClass));
}

// Shows what a handle really refers to: a handle on a link itself carries the reparse attribute
// 0x400 and the link's tag, while one on an ordinary file or folder shows tag 0. A failed query is
// reported as its status instead.
std::string TagOf(HANDLE h) {
    AttributeTagInfo tag{};
    NTSTATUS status = Query(h, kFileAttributeTagInformation, &tag);
    if (status != 0) return "tag " + Status(status);
    return Format("attributes 0x%lX tag 0x%lX", tag.FileAttributes, tag.ReparseTag);
}

// NtCreateFile of a whole Win32 path, for the options CreateFileW does not pass.
NTSTATUS NtOpen(const std::wstring &path, ACCESS_MASK access, ULONG share, ULONG options, Handle *out) {
    std::wstring ntPath = L"\\??\\" + path;
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, ntPath.c_str());
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE h = nullptr;
    // Opens what exists and creates nothing. The synchronous option requires SYNCHRONIZE access,
    // so that right is added to whatever the caller asks for; without it the call is refused as an
    // invalid parameter.
    NTSTATUS status = NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, share, kFileOpen,
                                   options | kSynchronousIoNonalert, nullptr, 0);
    // Success is any status from 0 up, not just 0. An open that completes while an oplock break is
    // under way returns 0x00000108 and still yields a handle, which must be kept so that it gets
    // closed.
    out->Reset(status >= 0 ? h : INVALID_HANDLE_VALUE);
    return status;
}

// Used where a share mode is not the thing being tested, so that a refused open or write comes
// from the lock, oplock or attribute under test.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// --- the facts ----------------------------------------------------------------

// The version as one number, for a child's exit code: major, minor, build.
DWORD VersionCode() {
    // The size field tells GetVersionExW which version of the structure it was given; the call
    // fails if it is not set.
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(&info)) return 0;
#pragma GCC diagnostic pop
    // Version 6.2.9200 becomes 602009200. There is room for two digits of minor version and six of
    // build. Version 10 gives just over 1000000000, which still fits the int that wmain returns as
    // exit code. 0 means the call failed.
    return info.dwMajorVersion * 100000000 + info.dwMinorVersion * 1000000 + info.dwBuildNumber;
}

std::string Version() {
    DWORD code = VersionCode();
    // Undoes the packing: 602009200 / 100000000 is 6, 602009200 / 1000000 is 602 and % 100 leaves
    // 2, and % 1000000 leaves 9200. AppDefaultsVersion unpacks its child's exit code the same way.
    return Format("%lu.%lu.%lu", code / 100000000, code / 1000000 % 100, code % 1000000);
}

// A copy of this program under another name, with Wine's per-program
// Version setting for that name, reports what a DLL in that host would see.
std::string AppDefaultsVersion() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string got;
    for (const wchar_t *version : {L"winxp64", L"winxp", L"win10"}) {
        // The setting is looked up by program name, so each version gets its own copy, such as
        // as-winxp.exe, and this process and the other copies are not affected.
        std::wstring exe = std::wstring(L"as-") + version + L".exe", path = In(exe.c_str());
        CopyFileW(self, path.c_str(), FALSE);
        std::wstring keyName = L"Software\\Wine\\AppDefaults\\" + exe;
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        // The size is in bytes and counts the terminator: "winxp" is (5 + 1) * 2 = 12. The value
        // has to be in place before the child starts, because the child is to run under it from
        // the beginning.
        RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE *>(version),
                       static_cast<DWORD>((wcslen(version) + 1) * 2));
        RegCloseKey(key);
        // The path is quoted because the work folder may contain spaces. CreateProcessW may write
        // into the command line it is given, so it gets the string's own writable buffer and not a
        // constant.
        std::wstring command = L"\"" + path + L"\" --version";
        STARTUPINFOW start{};
        start.cb = sizeof start;
        PROCESS_INFORMATION process{};
        // Stays 0 if the child cannot be started, which prints as 0.0.0.
        DWORD code = 0;
        if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process)) {
            // The limit keeps a stuck child from stopping the whole run. If the child is still
            // running after 30 seconds, GetExitCodeProcess gives STILL_ACTIVE, 259, which prints
            // as 0.0.259.
            WaitForSingleObject(process.hProcess, 30000);
            GetExitCodeProcess(process.hProcess, &code);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        // Removes the setting once the child has been read, so that the registry does not keep an
        // entry for a program that exists just for this probe.
        RegDeleteKeyW(HKEY_CURRENT_USER, keyName.c_str());
        got += Format("%s%s %lu.%lu.%lu", got.empty() ? "" : ", ", Narrow(version).c_str(), code / 100000000,
                      code / 1000000 % 100, code % 1000000);
    }
    return got;
}

// The value's bytes are given without a terminator; Wine adds one when the
// character just past them in the caller's memory is a NUL.
std::string RegistryTerminator() {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\UpgradelogWineFacts", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return Format("RegCreateKeyExW %ld", rc);
    struct Row {
        const char *name;
        const wchar_t *text;  // the first 6 bytes are given
    };
    // Both rows hand over the same 6 bytes, "abc" without a terminator, and differ in what follows
    // in memory: the literal's own NUL in the first, the letter d in the second. Reading one
    // character past the 6 bytes stays inside the literal in both.
    const Row rows[] = {{"a NUL after them", L"abc"}, {"a letter after them", L"abcd"}};
    std::string got;
    for (const Row &row : rows) {
        LONG set = RegSetValueExW(key, L"unterminated", 0, REG_SZ, reinterpret_cast<const BYTE *>(row.text), 6);
        DWORD size = 0;
        // Asks for the size alone, with no buffer. 6 means the bytes were stored as given, 8 means
        // a two-byte terminator was added. Each row overwrites the same value, so the size is read
        // before the next row writes.
        LONG query = RegQueryValueExW(key, L"unterminated", nullptr, nullptr, nullptr, &size);
        got += Format("%s6 bytes given, %s: set %ld, %lu read back (query %ld)", got.empty() ? "" : "; ", row.name,
                      set, size, query);
    }
    RegCloseKey(key);
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\UpgradelogWineFacts");
    return got;
}

// Gives the folder's access list as SDDL text, so that asked and stored lists can be compared by
// eye. A failed read returns the error in place of the text, and "?" means the list was read but
// could not be converted.
std::string DaclText(const std::wstring &path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD rc = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                     &dacl, nullptr, &descriptor);
    if (rc != ERROR_SUCCESS) return Format("GetNamedSecurityInfoW %lu", rc);
    LPWSTR sddl = nullptr;
    std::string text = "?";
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &sddl, nullptr)) {
        text = Narrow(sddl);
        LocalFree(sddl);
    }
    // dacl points into this block and is not freed on its own; the SDDL string above is a separate
    // allocation with its own LocalFree.
    LocalFree(descriptor);
    return text;
}

// A protected list, so nothing is inherited from the parent, with one entry: full file access for
// Everyone, passed on to files and folders inside. Both probes that use it repeat the text in
// their output, so a change here must be made there too.
constexpr wchar_t kAskedDacl[] = L"D:P(A;OICI;FA;;;WD)";

std::string SetNamedSecurity() {
    std::wstring dir = In(L"secured-later");
    CreateDirectoryW(dir.c_str(), nullptr);
    // Read before the change, so the output shows whether the set altered anything or the list
    // already looked like this.
    std::string before = DaclText(dir);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(kAskedDacl, SDDL_REVISION_1, &descriptor, nullptr);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    // Sets dacl to a place inside descriptor and copies nothing, so descriptor can be freed only
    // after SetNamedSecurityInfoW has used the list.
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    DWORD rc = SetNamedSecurityInfoW(const_cast<wchar_t *>(dir.c_str()), SE_FILE_OBJECT,
                                     DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                     nullptr, dacl, nullptr);
    LocalFree(descriptor);
    return Format("asked D:P(A;OICI;FA;;;WD): set %lu, before %s, after %s", rc, before.c_str(), DaclText(dir).c_str());
}

std::string CreateDirectoryDescriptor() {
    std::wstring dir = In(L"secured-at-birth");
    // Unlike SetNamedSecurity, this passes the whole descriptor at creation, so the folder does
    // not exist for a moment with a default list.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
    ConvertStringSecurityDescriptorToSecurityDescriptorW(kAskedDacl, SDDL_REVISION_1, &sa.lpSecurityDescriptor,
                                                         nullptr);
    BOOL ok = CreateDirectoryW(dir.c_str(), &sa);
    LocalFree(sa.lpSecurityDescriptor);
    // A second folder made without a descriptor is the baseline: if both read back alike, the
    // descriptor had no visible effect.
    std::wstring plain = In(L"made-plain");
    CreateDirectoryW(plain.c_str(), nullptr);
    return Format("asked D:P(A;OICI;FA;;;WD): create %s, read back %s, one made without it %s",
                  LastError(ok).c_str(), DaclText(dir).c_str(), DaclText(plain).c_str());
}

std::string ReadOnlyAsRoot() {
    std::wstring path = In(L"readonly.txt");
    WriteWholeFile(path, "x", 1);
    // Set after the content is written, since the attribute is meant to refuse just such a write.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    std::string got = file.Ok() ? "open for writing ok" : Format("open for writing error %lu", GetLastError());
    // The handle was opened with no sharing, so if the open succeeded it would make DeleteFileW
    // fail with a sharing error and hide what the attribute does.
    file.Reset();
    BOOL deleted = DeleteFileW(path.c_str());
    got += ", DeleteFileW " + LastError(deleted);
    // Clears the attribute and deletes again in case the first delete was refused. If the file is
    // already gone, both calls simply fail and their results are not used.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
    return got;
}

// Flushes the same file through three handles that differ in access alone: full write, read, and
// append.
std::string Flush() {
    std::wstring path = In(L"flush.txt");
    WriteWholeFile(path, "x", 1);
    Handle writer(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    BOOL ok = FlushFileBuffers(writer.h);
    Handle reader(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    // The read-only result is printed as return value and error side by side, so the error is
    // cleared first; a number left by an earlier call would otherwise look like this call's. It is
    // saved at once because later calls may change it.
    SetLastError(0);
    BOOL readOnly = FlushFileBuffers(reader.h);
    DWORD readOnlyError = GetLastError();
    IO_STATUS_BLOCK io{};
    // Asks the NT layer directly, which shows the status itself and not the Win32 result made from
    // it.
    NTSTATUS readOnlyStatus = NtFlushBuffersFile(reader.h, &io);
    Handle appender(CreateFileW(path.c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    BOOL append = FlushFileBuffers(appender.h);
    return Format("write handle %s, read-only handle returned %d (last error %lu; NtFlushBuffersFile %s), "
                  "append-only handle %s",
                  LastError(ok).c_str(), readOnly, readOnlyError, Status(readOnlyStatus).c_str(),
                  LastError(append).c_str());
}

std::string Locks() {
    std::wstring path = In(L"locks.txt");
    WriteWholeFile(path, "0123456789", 10);
    struct Row {
        const char *name;
        DWORD firstFlags;   // the lock the first handle holds on bytes 0-9
        int second;         // 0 shared lock, 1 exclusive lock, 2 write, 3 read (bytes 0-3)
    };
    // Each row pairs the lock that the first handle takes with what the second handle then tries.
    // firstFlags 0 is a shared lock, as LockFileEx locks shared unless told otherwise.
    const Row rows[] = {
        {"shared/shared", 0, 0},      {"shared/exclusive", 0, 1},      {"exclusive/shared", LOCKFILE_EXCLUSIVE_LOCK, 0},
        {"shared/write", 0, 2},       {"exclusive/write", LOCKFILE_EXCLUSIVE_LOCK, 2},
        {"shared/read", 0, 3},        {"exclusive/read", LOCKFILE_EXCLUSIVE_LOCK, 3},
    };
    std::string got;
    for (const Row &row : rows) {
        // Locks belong to the handle that took them, so two handles in one process are enough to
        // get a conflict. Both are opened afresh for each row, and closing them at the end of the
        // row drops its locks before the next one starts.
        Handle a(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
        Handle b(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
        OVERLAPPED whole{};
        // Failing at once is essential in these calls: the thread that would wait for a lock is
        // the same one that holds it, so a waiting request would not return.
        BOOL held = LockFileEx(a.h, row.firstFlags | LOCKFILE_FAIL_IMMEDIATELY, 0, 10, 0, &whole);
        // A zeroed OVERLAPPED means offset 0, so the second handle works on bytes 0-3, inside the
        // locked range 0-9. The handles are synchronous, so the result is final when the call
        // returns.
        OVERLAPPED at{};
        BOOL ok = FALSE;
        DWORD moved = 0;
        char bytes[4] = {'a', 'b', 'c', 'd'};
        switch (row.second) {
        case 0: ok = LockFileEx(b.h, LOCKFILE_FAIL_IMMEDIATELY, 0, 4, 0, &at); break;
        case 1: ok = LockFileEx(b.h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 4, 0, &at); break;
        case 2: ok = WriteFile(b.h, bytes, 4, &moved, &at); break;
        default: ok = ReadFile(b.h, bytes, 4, &moved, &at); break;
        }
        // A row whose first lock failed is marked, because the second handle's success then says
        // nothing about locking.
        got += Format("%s%s %s%s", got.empty() ? "" : ", ", row.name, LastError(ok).c_str(),
                      held ? "" : " (first lock failed)");
    }
    return got;
}

std::string StatInformation() {
    std::wstring path = In(L"stat.txt");
    WriteWholeFile(path, "hello", 5);
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    StatInfo stat{};
    NTSTATUS status = Query(file.h, kFileStatInformation, &stat);
    if (status != 0) return "file " + Status(status);
    // A folder can be opened with CreateFileW only with FILE_FLAG_BACKUP_SEMANTICS. Attribute
    // access is enough for the query.
    Handle dir(CreateFileW(g_work.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    StatInfo dirStat{};
    NTSTATUS dirStatus = Query(dir.h, kFileStatInformation, &dirStat);
    // Just the status of this class is reported, so a raw buffer larger than the answer takes the
    // place of a declared structure.
    BYTE lx[256];
    IO_STATUS_BLOCK io{};
    NTSTATUS lxStatus = NtQueryInformationFile(file.h, &io, lx, sizeof lx, static_cast<FILE_INFORMATION_CLASS>(70));
    return Format("file 0x%08lX: size %lld attributes 0x%lX tag 0x%lX links %lu; folder %s attributes 0x%lX; "
                  "FileStatLxInformation (70) %s",
                  static_cast<unsigned long>(status), stat.EndOfFile.QuadPart, stat.FileAttributes, stat.ReparseTag,
                  stat.NumberOfLinks, Status(dirStatus).c_str(), dirStat.FileAttributes, Status(lxStatus).c_str());
}

std::string AttributeTagInformation() {
    std::wstring path = In(L"tag.txt");
    WriteWholeFile(path, "x", 1);
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    Handle dir(CreateFileW(g_work.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return "file " + TagOf(file.h) + "; folder " + TagOf(dir.h);
}

// Asks for the same count in three ways, since each goes through a different query and they need
// not agree. Each result is printed with its own status, so a count of 0 beside a failure can be
// told from a real one.
std::string Links(HANDLE h) {
    StandardInfo standard{};
    NTSTATUS s1 = Query(h, kFileStandardInformation, &standard);
    StatInfo stat{};
    NTSTATUS s2 = Query(h, kFileStatInformation, &stat);
    BY_HANDLE_FILE_INFORMATION info{};
    BOOL ok = GetFileInformationByHandle(h, &info);
    return Format("links: standard %s %lu, stat %s %lu, GetFileInformationByHandle %s %lu", Status(s1).c_str(),
                  standard.NumberOfLinks, Status(s2).c_str(), stat.NumberOfLinks, LastError(ok).c_str(),
                  info.nNumberOfLinks);
}

std::string HardLink() {
    std::wstring target = In(L"hard-target.txt"), link = In(L"hard-link.txt");
    WriteWholeFile(target, "x", 1);
    BOOL ok = CreateHardLinkW(link.c_str(), target.c_str(), nullptr);
    Handle file(CreateFileW(target.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    // Nothing in this program creates this file; it has to be in the work folder before the run.
    // Its count shows whether a link made outside Windows calls is seen as well.
    Handle unix(CreateFileW(In(L"unix-file-target.txt").c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0,
                            nullptr));
    return "CreateHardLinkW " + LastError(ok) + "; " + Links(file.h) + "; a file with a Linux ln link, " +
           Links(unix.h);
}

// Asks by name, without opening the path first. INVALID_FILE_ATTRIBUTES is the failure value, so
// it is tested before the number is printed as attributes.
std::string Attributes(const std::wstring &path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Format("attributes error %lu", GetLastError());
    return Format("attributes 0x%lX", attributes);
}

std::string SymbolicLinks() {
    std::wstring file = In(L"sym-target.txt"), dir = In(L"sym-target-dir");
    WriteWholeFile(file, "x", 1);
    CreateDirectoryW(dir.c_str(), nullptr);
    std::string got;
    struct Row {
        const char *name;
        const wchar_t *link;
        const std::wstring *target;
        DWORD flags;
    };
    // The targets exist before the links are made, and the folder row needs its own flag because
    // Windows keeps file links and folder links apart.
    const Row rows[] = {{"file", L"sym-file", &file, 0}, {"folder", L"sym-dir", &dir, SYMBOLIC_LINK_FLAG_DIRECTORY}};
    for (const Row &row : rows) {
        std::wstring link = In(row.link);
        SetLastError(0);
        BOOLEAN ok = CreateSymbolicLinkW(link.c_str(), row.target->c_str(), row.flags | 0x2);
        // Saved before Attributes runs, since that call can replace the last error. The raw return
        // value, the error and the link's attributes are printed together so that a reported
        // success can be checked against what is on disk: a link shows attribute 0x400.
        DWORD error = GetLastError();
        got += Format("%s%s: returned %u (last error %lu), link's %s", got.empty() ? "" : "; ", row.name, ok, error,
                      Attributes(link).c_str());
    }
    return got;
}

// Looks at one link in three ways: by name, through a handle that asks for the link itself, and by
// opening a file beyond it. The link and inside.txt have to be in the work folder beforehand, as
// nothing here creates them.
std::string UnixLinkToFolder() {
    std::wstring link = In(L"unix-dir-link");
    std::string got = "by name " + Attributes(link);
    Handle h(CreateFileW(link.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.Ok()) return got + Format("; open with FILE_FLAG_OPEN_REPARSE_POINT error %lu", GetLastError());
    got += "; opened with FILE_FLAG_OPEN_REPARSE_POINT: " + TagOf(h.h);
    wchar_t final[MAX_PATH];
    // The last name in the final path tells which object the handle reached: the link's own name,
    // or that of the folder it points to. Just that part is printed, from the last backslash on,
    // so the output does not vary with the work folder.
    DWORD n = GetFinalPathNameByHandleW(h.h, final, MAX_PATH, 0);
    got += n ? ", final path ..." + Narrow(std::wstring(final).substr(std::wstring(final).rfind(L'\\')))
             : Format(", final path error %lu", GetLastError());
    Handle inside(CreateFileW(In(L"unix-dir-link\\inside.txt").c_str(), GENERIC_READ, kShareAll, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    got += inside.Ok() ? ", a file through it opens" : Format(", a file through it: error %lu", GetLastError());
    return got;
}

std::string UnixLinkToFile() {
    std::wstring link = In(L"unix-file-link");
    std::string got = "by name " + Attributes(link);
    Handle h(CreateFileW(link.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr));
    if (!h.Ok()) return got + Format("; open with FILE_FLAG_OPEN_REPARSE_POINT error %lu", GetLastError());
    char byte[8];
    DWORD n = 0;
    // Reading tells the target from the link: bytes coming back mean that the handle leads to the
    // file's content in spite of the flag. n stays 0 if the read fails.
    ReadFile(h.h, byte, sizeof byte, &n, nullptr);
    return got + "; opened with FILE_FLAG_OPEN_REPARSE_POINT: " + TagOf(h.h) + Format(", reads %lu bytes", n);
}

// --- oplocks ------------------------------------------------------------------

// The second opener's view of a granted oplock: an open that completes
// rather than waits, and whether the holder's request then completes (the break).
std::string BreakOf(const std::wstring &path, bool folder, HANDLE holder, OVERLAPPED *request) {
    Handle other;
    // The holder is this same thread and will not acknowledge a break while it is in this call, so
    // an ordinary open could wait for it forever. With this option the open returns at once. It
    // asks for write access so that it conflicts with the holder's caching.
    NTSTATUS status = NtOpen(path, GENERIC_READ | GENERIC_WRITE, kShareAll,
                             kCompleteIfOplocked | (folder ? kDirectoryFile : 0), &other);
    // A break may arrive slightly after the open returns, so it gets 200 ms. A timeout means that
    // no break was signalled. A signalled event says only that the request ended, so
    // GetOverlappedResult then tells success from failure.
    DWORD wait = WaitForSingleObject(request->hEvent, 200);
    DWORD moved = 0;
    BOOL done = wait == WAIT_OBJECT_0 && GetOverlappedResult(holder, request, &moved, FALSE);
    return Format("; another open with FILE_COMPLETE_IF_OPLOCKED %s, the holder's request %s",
                  Status(status).c_str(), wait == WAIT_OBJECT_0 ? (done ? "completed (break)" : "failed") : "still pending");
}

// Requests one oplock on a fresh handle and, if it is granted, has BreakOf try to break it. level
// matters for FSCTL_REQUEST_OPLOCK alone; the older codes carry the kind of oplock in the code
// itself and take no buffers.
std::string Oplock(const std::wstring &path, bool folder, DWORD code, DWORD level) {
    // The handle must be overlapped: a granted request stays pending until the break, and on a
    // synchronous handle the call would block there.
    Handle h(CreateFileW(path.c_str(), folder ? FILE_LIST_DIRECTORY | SYNCHRONIZE : GENERIC_READ, kShareAll, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OVERLAPPED | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0), nullptr));
    if (!h.Ok()) return Format("open error %lu", GetLastError());
    // A manual-reset event that starts unsignalled, so it stays set once the request has completed
    // and the wait in BreakOf cannot miss it.
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED request{};
    request.hEvent = event.h;
    REQUEST_OPLOCK_INPUT_BUFFER in{};
    in.StructureVersion = REQUEST_OPLOCK_CURRENT_VERSION;
    in.StructureLength = sizeof in;
    in.RequestedOplockLevel = level;
    in.Flags = REQUEST_OPLOCK_INPUT_FLAG_REQUEST;
    REQUEST_OPLOCK_OUTPUT_BUFFER out{};
    out.StructureVersion = REQUEST_OPLOCK_CURRENT_VERSION;
    out.StructureLength = sizeof out;
    BOOL ok = code == FSCTL_REQUEST_OPLOCK
                  ? DeviceIoControl(h.h, code, &in, sizeof in, &out, sizeof out, nullptr, &request)
                  : DeviceIoControl(h.h, code, nullptr, 0, nullptr, 0, nullptr, &request);
    DWORD error = ok ? 0 : GetLastError();
    std::string got = ok ? "returned TRUE at once" : Format("error %lu", error);
    // Pending is the success case here: it means that the oplock is held. TRUE at once or any
    // other error leaves nothing to break, so BreakOf is skipped.
    if (!ok && error == ERROR_IO_PENDING) got += " (granted)" + BreakOf(path, folder, h.h, &request);
    CancelIoEx(h.h, &request);
    return got;
}

std::string Oplocks() {
    std::wstring file = In(L"oplock.txt"), dir = In(L"oplock-dir");
    WriteWholeFile(file, "x", 1);
    CreateDirectoryW(dir.c_str(), nullptr);
    // The requests run one after another on the same file, and each closes its handle before the
    // next begins, so no oplock is still held from the one before.
    std::string got = "file batch " + Oplock(file, false, FSCTL_REQUEST_BATCH_OPLOCK, 0);
    got += "; file level 1 " + Oplock(file, false, FSCTL_REQUEST_OPLOCK_LEVEL_1, 0);
    got += "; file filter " + Oplock(file, false, FSCTL_REQUEST_FILTER_OPLOCK, 0);
    got += "; file FSCTL_REQUEST_OPLOCK R|H " +
           Oplock(file, false, FSCTL_REQUEST_OPLOCK, OPLOCK_LEVEL_CACHE_READ | OPLOCK_LEVEL_CACHE_HANDLE);
    got += "; folder FSCTL_REQUEST_OPLOCK R|H " +
           Oplock(dir, true, FSCTL_REQUEST_OPLOCK, OPLOCK_LEVEL_CACHE_READ | OPLOCK_LEVEL_CACHE_HANDLE);
    return got;
}

// --- reparse points made from Windows -----------------------------------------

// A mount point's or a symbolic link's reparse data: the substitute name
// (an NT path) then the print name, each with its terminator.
std::vector<BYTE> ReparseData(DWORD tag, const std::wstring &target) {
    std::wstring substitute = L"\\??\\" + target, print = target;
    // Lengths are in bytes and without terminators, at two bytes a character. They are stored in
    // 16-bit fields, so the target has to be an ordinary short path.
    const USHORT subBytes = static_cast<USHORT>(substitute.size() * 2), printBytes = static_cast<USHORT>(print.size() * 2);
    const bool symlink = tag == IO_REPARSE_TAG_SYMLINK;
    const size_t fields = 8 + (symlink ? 4 : 0);  // four USHORTs, and a symbolic link's Flags
    const size_t pathBytes = subBytes + 2 + printBytes + 2;
    std::vector<BYTE> data(8 + fields + pathBytes, 0);
    auto put16 = [&](size_t at, USHORT v) { memcpy(&data[at], &v, 2); };
    memcpy(&data[0], &tag, 4);
    // The length counts what follows the 8-byte header, not the whole buffer: 36 of the 44 bytes
    // in the example above.
    put16(4, static_cast<USHORT>(fields + pathBytes));
    put16(8, 0);                          // SubstituteNameOffset
    put16(10, subBytes);                  // SubstituteNameLength
    // Offsets count from the start of the path area, not of the buffer. The print name comes after
    // the substitute name and its two-byte terminator, at 18 in the example above.
    put16(12, static_cast<USHORT>(subBytes + 2));  // PrintNameOffset
    put16(14, printBytes);                // PrintNameLength
    // a symbolic link's Flags stay 0: an absolute target
    BYTE *paths = &data[8 + fields];
    memcpy(paths, substitute.c_str(), subBytes);
    memcpy(paths + subBytes + 2, print.c_str(), printBytes);
    return data;
}

// Makes a target folder with a file in it, turns an empty folder into a link to it, then opens the
// link with and without following it. The two callers pass different names, so their folders do
// not mix.
std::string SetReparsePoint(const wchar_t *name, DWORD tag) {
    std::wstring target = In((std::wstring(name) + L"-target").c_str()), link = In(name);
    CreateDirectoryW(target.c_str(), nullptr);
    WriteWholeFile(target + L"\\inside.txt", "x", 1);
    // The link starts as an ordinary folder and must stay empty, because a reparse point of this
    // kind is refused on a folder that has content.
    CreateDirectoryW(link.c_str(), nullptr);
    std::string got;
    {
        // FILE_FLAG_OPEN_REPARSE_POINT keeps the handle on this folder, so the second control call
        // reads the data back from the link and not from its target. The block closes the handle
        // before the link is looked at by name.
        Handle h(CreateFileW(link.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!h.Ok()) return Format("open the empty folder error %lu", GetLastError());
        std::vector<BYTE> data = ReparseData(tag, target);
        DWORD moved = 0;
        BOOL ok = DeviceIoControl(h.h, FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()), nullptr,
                                  0, &moved, nullptr);
        got = "set " + LastError(ok);
        BYTE back[1024];
        ok = DeviceIoControl(h.h, FSCTL_GET_REPARSE_POINT, nullptr, 0, back, sizeof back, &moved, nullptr);
        got += ", get " + LastError(ok);
        // The first four bytes of the returned data are the tag. moved is the full size, so it can
        // be compared with the size that was set.
        if (ok) got += Format(" (tag 0x%lX, %lu bytes)", *reinterpret_cast<DWORD *>(back), moved);
    }
    got += "; by name " + Attributes(link);
    Handle own;
    // The two opens differ in this one option. With it the handle should show the link's own tag,
    // without it the target's tag 0, so the pair shows whether the link is followed.
    NTSTATUS status = NtOpen(link, FILE_READ_ATTRIBUTES, kShareAll, kOpenReparsePoint, &own);
    got += "; NtCreateFile with FILE_OPEN_REPARSE_POINT " + Status(status);
    if (own.Ok()) got += " " + TagOf(own.h);
    Handle followed;
    status = NtOpen(link, FILE_READ_ATTRIBUTES, kShareAll, 0, &followed);
    got += "; without it " + Status(status);
    if (followed.Ok()) got += " " + TagOf(followed.h);
    Handle inside(CreateFileW((link + L"\\inside.txt").c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0,
                              nullptr));
    got += inside.Ok() ? "; its target's file opens through it" : Format("; a file through it: error %lu", GetLastError());
    return got;
}

std::string Junction() { return SetReparsePoint(L"junction", IO_REPARSE_TAG_MOUNT_POINT); }
std::string SymlinkReparse() { return SetReparsePoint(L"symlink-reparse", IO_REPARSE_TAG_SYMLINK); }

// --- sharing, appends, text -----------------------------------------------------

std::string FolderShareModes() {
    std::wstring dir = In(L"shared-dir");
    CreateDirectoryW(dir.c_str(), nullptr);
    // The holder leaves out FILE_SHARE_READ, so a later open that asks to list or read the folder
    // conflicts with it.
    Handle holder(CreateFileW(dir.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!holder.Ok()) return Format("holder's open error %lu", GetLastError());
    struct Row {
        const char *name;
        DWORD access;
    };
    // GENERIC_READ includes the right to list a folder, so the first two rows both ask for
    // something the holder does not share. The third asks just for rights that share modes do not
    // cover.
    const Row rows[] = {{"listing", FILE_LIST_DIRECTORY | SYNCHRONIZE},
                        {"read", GENERIC_READ},
                        {"attributes+synchronize", FILE_READ_ATTRIBUTES | SYNCHRONIZE}};
    std::string got = "held for listing, sharing write|delete; then";
    for (const Row &row : rows) {
        Handle h(CreateFileW(dir.c_str(), row.access, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                             nullptr));
        got += Format(" %s %s", row.name, h.Ok() ? "ok" : Format("error %lu", GetLastError()).c_str());
    }
    return got;
}

// Each thread appends fixed-length lines through a handle that may only
// append; every write is a whole line, so the file is whole lines if none
// overwrote another.
std::string Appends(bool openPerLine, int lines) {
    std::wstring path = In(L"appends.log");
    // Appends runs twice on the same name, so what the earlier run left must go, or its lines
    // would be counted again.
    DeleteFileW(path.c_str());
    constexpr int kThreads = 8;
    constexpr size_t kLength = 32;  // "tN line NNNNN" padded, then CR LF
    auto open = [&path] {
        // The access is append alone, without general write access, so the system and not a file
        // position decides where each write lands. Sharing for writing is needed because the eight
        // threads have the file open at once.
        return CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                           nullptr);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is copied because t changes while the threads start; the rest is
        // captured by reference, which holds because the threads are joined before this function
        // returns.
        threads.emplace_back([&, t] {
            Handle kept(openPerLine ? INVALID_HANDLE_VALUE : open());
            for (int i = 0; i < lines; ++i) {
                char line[kLength + 1];
                // The text takes 13 characters, the padding 32 - 15 = 17 and CR LF 2, which makes
                // exactly 32. That needs a one-digit thread number and at most five digits of line
                // number. The buffer has one byte more for the terminator, which is not written to
                // the file.
                snprintf(line, sizeof line, "t%d line %05d%*s\r\n", t, i, static_cast<int>(kLength - 15), "");
                // In per-line mode this handle is closed at the end of each pass, so each line has
                // its own open and close; otherwise it holds nothing and kept is used.
                Handle once(openPerLine ? open() : INVALID_HANDLE_VALUE);
                DWORD moved = 0;
                WriteFile(openPerLine ? once.h : kept.h, line, kLength, &moved, nullptr);
            }
        });
    }
    for (auto &thread : threads) thread.join();
    std::string bytes = ReadWholeFile(path);
    size_t whole = 0;
    // Steps through the file in 32-byte slots and counts those that start with 't' and end in CR
    // LF. With 2000 lines a thread, 16000 lines and 512000 bytes are expected; an overwritten line
    // leaves the file shorter and the count lower.
    for (size_t at = 0; at + kLength <= bytes.size(); at += kLength)
        if (bytes[at] == 't' && bytes.compare(at + kLength - 2, 2, "\r\n") == 0) ++whole;
    const size_t written = static_cast<size_t>(kThreads) * lines;
    return Format("%s: %zu lines written, %zu bytes on disk (%zu expected), %zu whole lines: %zu lost",
                  openPerLine ? "open, append, close per line" : "one handle per thread", written, bytes.size(),
                  written * kLength, whole, written - whole);
}

std::string ThreadAppends() { return Appends(false, 2000) + "; " + Appends(true, 2000); }

std::string AppendPlusCtrlZ() {
    std::wstring path = In(L"ctrlz.txt");
    // Writes the bytes 61 62 63 1A. If the 0x1A is removed, the result is 61 62 63 64 65 66; if it
    // is kept, 1A stands between 63 and 64.
    WriteWholeFile(path, "abc\x1A", 4);
    FILE *f = _wfopen(path.c_str(), L"a+");
    if (!f) return "fopen failed";
    fputs("def", f);
    // Closing writes out the buffered "def", so it has to come before the file is read back.
    fclose(f);
    return "\"abc\" 0x1A, then \"def\" through a+: " + Hex(ReadWholeFile(path));
}

std::string LoneSurrogate() {
    // D800 has no partner, while D83D DE00 is a valid pair, so the result shows that just the lone
    // one is replaced. With replacement by U+FFFD it is 61 EF BF BD 62 F0 9F 98 80, 9 bytes.
    const wchar_t text[] = {L'a', 0xD800, L'b', 0xD83D, 0xDE00};
    char out[32];
    // The array has no terminator, so its length 5 is passed. The output then has none either, and
    // n is needed to build the string.
    int n = WideCharToMultiByte(CP_UTF8, 0, text, 5, out, sizeof out, nullptr, nullptr);
    std::string got = "a D800 b D83D DE00: " + (n > 0 ? Hex(std::string(out, n)) : Format("error %lu", GetLastError()));
    // Cleared so that the number printed next belongs to the strict conversion, even if that
    // conversion succeeds.
    SetLastError(0);
    n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, 5, out, sizeof out, nullptr, nullptr);
    got += Format("; with WC_ERR_INVALID_CHARS returns %d (error %lu)", n, GetLastError());
    return got;
}

// One line of output. A probe takes no arguments, makes its own files under g_work and returns
// failures as text, so that one failing fact does not stop those after it.
struct Fact {
    const char *name;
    const char *windows;
    std::string (*probe)();
};

// Each row: the fact, what Windows' documentation says (the page named), the probe.
const Fact kFacts[] = {
    {"GetVersionExW", "6.2.9200 for a program not manifested for 8.1 or later (GetVersionExW)", Version},
    {"GetVersionExW, Wine's AppDefaults\\<exe>\\Version",
     "(a Wine setting) the version of that Windows: winxp64 5.2.3790, winxp 5.1.2600", AppDefaultsVersion},
    {"RegSetValueExW unterminated REG_SZ",
     "cbData must count the terminator (RegSetValueExW); a string may be stored without one (RegQueryValueExW)",
     RegistryTerminator},
    {"SetNamedSecurityInfoW on a folder", "the DACL set is the folder's, read back as set (SetNamedSecurityInfoW)",
     SetNamedSecurity},
    {"CreateDirectoryW with a security descriptor",
     "the new folder gets the descriptor given (CreateDirectoryW, lpSecurityAttributes)", CreateDirectoryDescriptor},
    {"read-only attribute, as root",
     "cannot be written or deleted: open for writing and DeleteFileW fail with error 5 (File Attribute Constants)",
     ReadOnlyAsRoot},
    {"FlushFileBuffers", "needs a handle with write access, else error 5 (FlushFileBuffers)", Flush},
    {"LockFileEx between two handles",
     "a shared lock refuses others' exclusive locks and writes, an exclusive one also their locks and reads, "
     "a second handle of the locker's included: error 33 (LockFileEx)",
     Locks},
    {"NtQueryInformationFile FileStatInformation (68)", "STATUS_SUCCESS from Windows 10 1709 (FILE_STAT_INFORMATION)",
     StatInformation},
    {"NtQueryInformationFile FileAttributeTagInformation (35)",
     "STATUS_SUCCESS, tag 0 when no reparse point (FILE_ATTRIBUTE_TAG_INFORMATION)", AttributeTagInformation},
    {"CreateHardLinkW and link counts", "ok; the file then has 2 links (CreateHardLinkW, FILE_STANDARD_INFORMATION)",
     HardLink},
    {"CreateSymbolicLinkW",
     "a link (attribute 0x400, tag 0xA000000C), or error 1314 without the privilege or developer mode "
     "(CreateSymbolicLinkW)",
     SymbolicLinks},
    {"Unix symlink to a folder",
     "(no such thing; a junction: 0x410 by name, and FILE_FLAG_OPEN_REPARSE_POINT opens the link itself, CreateFileW)",
     UnixLinkToFolder},
    {"Unix symlink to a file",
     "(no such thing; a symbolic link opened with FILE_FLAG_OPEN_REPARSE_POINT is the link, tag 0xA000000C)",
     UnixLinkToFile},
    {"oplock requests", "granted: error 997 (ERROR_IO_PENDING), completing at the break (FSCTL_REQUEST_OPLOCK, "
                        "FSCTL_REQUEST_BATCH_OPLOCK)",
     Oplocks},
    {"FSCTL_SET_REPARSE_POINT junction",
     "ok on an empty folder; then 0x410; FILE_OPEN_REPARSE_POINT opens the folder itself, tag 0xA0000003; "
     "without it the target (FSCTL_SET_REPARSE_POINT, NtCreateFile)",
     Junction},
    {"FSCTL_SET_REPARSE_POINT symbolic link",
     "ok with the privilege; the same, tag 0xA000000C (FSCTL_SET_REPARSE_POINT)", SymlinkReparse},
    {"share modes on a folder",
     "listing and read: error 32; attributes and synchronize only are never refused by a share mode "
     "(Creating and Opening Files; Checking the Oplock State of an IRP_MJ_CREATE Operation)",
     FolderShareModes},
    {"8 threads appending with FILE_APPEND_DATA only",
     "every write lands at the end of the file (NtCreateFile): none lost", ThreadAppends},
    {"msvcrt a+ and a trailing 0x1A", "a+ removes a trailing CTRL+Z before appending (fopen): 61 62 63 64 65 66",
     AppendPlusCtrlZ},
    {"WideCharToMultiByte lone surrogate",
     "since Vista U+FFFD (EF BF BD); WC_ERR_INVALID_CHARS: 0, error 1113 (WideCharToMultiByte)", LoneSurrogate},
};

}  // namespace

int wmain(int argc, wchar_t **argv) {
    // Handled before the work folder, because "--version" is also a single argument and would
    // otherwise be taken for a folder name. AppDefaultsVersion starts its copies this way and
    // reads the exit code, so this value must stay in VersionCode's packing.
    if (argc == 2 && wcscmp(argv[1], L"--version") == 0) return static_cast<int>(VersionCode());
    if (argc == 3 && wcscmp(argv[1], L"--flush") == 0) {
        // one line written and flushed once, for a count of the fsync calls it makes
        Handle file(CreateFileW(argv[2], GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD moved = 0;
        WriteFile(file.h, "line\r\n", 6, &moved, nullptr);
        // Exactly one flush call is made. If the file could not be opened, the flush fails too and
        // the exit code is 1.
        return FlushFileBuffers(file.h) ? 0 : 1;
    }
    if (argc != 2) {
        fprintf(stderr, "usage: wine_facts.exe WORK-FOLDER | --flush FILE | --version\n");
        return 2;
    }
    // Closing backslashes are removed because In adds its own: "Z:\work\" becomes "Z:\work".
    g_work = argv[1];
    while (!g_work.empty() && g_work.back() == L'\\') g_work.pop_back();
    using WineVersion = const char *(__cdecl *)();
    // Wine's ntdll exports this function and the one in Windows does not, so a null result means
    // the program is running on Windows and "(none)" is printed. ntdll is loaded in every process,
    // so GetModuleHandleW is enough.
    auto wineVersion = reinterpret_cast<WineVersion>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")));
    printf("# Wine %s, %d-bit program\n", wineVersion ? wineVersion() : "(none)", static_cast<int>(sizeof(void *) * 8));
    for (const Fact &fact : kFacts) {
        printf("%s | Windows: %s | got: %s\n", fact.name, fact.windows, fact.probe().c_str());
        // Flushed after each fact, so that if a later probe crashes or hangs, the lines before it
        // are already in the output file.
        fflush(stdout);
    }
    return 0;
}
