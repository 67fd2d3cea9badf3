// LogMessage: one line per call, appended to this process's log file.
#include <windows.h>

#include <winternl.h>

#include "../../include/upgradelog.h"
#include "../handles.h"
#include "log_state.h"

namespace upgradelog {
namespace {

constexpr char kEndOfFileMark = 0x1A;

// Text passes through this much stack at a time, so any length of text is
// written without an allocation that could fail.
constexpr DWORD kChunkBytes = 8192;

// A write or lock refused because another opener holds a byte-range lock
// (another copy of this library cutting an end-of-file mark) is tried again
// this many times, a millisecond apart.
constexpr int kLockRetries = 50;

// Not a file that anyone named at this path may open for us: the last
// component is not followed if it is a link, and a server at the other end
// of a pipe may identify the caller but not act as it.
constexpr DWORD kOpenFlags =
    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
constexpr DWORD kShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;

class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CRITICAL_SECTION& section) : section_(section) { ::EnterCriticalSection(&section_); }
    ~CriticalSectionGuard() { ::LeaveCriticalSection(&section_); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CRITICAL_SECTION& section_;
};

template <typename Information>
bool QueryFile(HANDLE file, FILE_INFORMATION_CLASS kind, Information& information) {
    IO_STATUS_BLOCK status = {};
    return NT_SUCCESS(::NtQueryInformationFile(file, &status, &information, sizeof(information), kind));
}

// A plain log file has one name and is no reparse point. A hard link or a
// reparse point at the log's name would make the caller, often elevated,
// append to a file that someone else chose.
// Also gives the file's size.
bool IsPlainFile(HANDLE file, LONGLONG& size) {
    FILE_STANDARD_INFORMATION standard = {};
    FILE_ATTRIBUTE_TAG_INFORMATION tag = {};
    if (!QueryFile(file, FileStandardInformation, standard) || !QueryFile(file, FileAttributeTagInformation, tag))
        return false;
    size = standard.EndOfFile.QuadPart;
    return standard.NumberOfLinks == 1 && !standard.Directory && (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool IsSameFile(HANDLE a, HANDLE b) {
    FILE_INTERNAL_INFORMATION first = {}, second = {};
    return QueryFile(a, FileInternalInformation, first) && QueryFile(b, FileInternalInformation, second) &&
           first.IndexNumber.QuadPart == second.IndexNumber.QuadPart;
}

OVERLAPPED AtOffset(LONGLONG offset) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<ULONGLONG>(offset) >> 32);
    return at;
}

// After a call failed: true, having waited a millisecond, when another
// opener's byte-range lock refused it and the bounded wait is not over; any
// other failure is final.
bool WaitOutAnothersLock(int& tries) {
    if (::GetLastError() != ERROR_LOCK_VIOLATION || ++tries > kLockRetries) return false;
    ::Sleep(1);
    return true;
}

bool ReadByteAt(HANDLE file, LONGLONG offset, char& byte) {
    OVERLAPPED at = AtOffset(offset);
    DWORD read = 0;
    return ::ReadFile(file, &byte, 1, &read, &at) && read == 1;
}

// The old end-of-file mark is cut through a handle of its own, since the
// appending one cannot shorten the file. Another writer (another copy of
// this library, or another program) may append between the check and the
// cut: the range from the mark on is locked, and the check repeated under
// the lock, so only the byte that was checked is cut.
void CutEndOfFileMark(HANDLE appender) {
    UniqueFile file(::CreateFileW(LogFilePath, FILE_READ_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                  kShareMode, nullptr, OPEN_EXISTING, kOpenFlags, nullptr));
    if (!file.valid() || !IsSameFile(file.get(), appender)) return;

    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart == 0) return;
    const LONGLONG mark = size.QuadPart - 1;
    OVERLAPPED range = AtOffset(mark);
    const DWORD rangeLow = 0, rangeHigh = 0x40000000;  // 2^62 bytes: all appends to come
    int tries = 0;
    while (!::LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, rangeLow, rangeHigh,
                         &range))
        if (!WaitOutAnothersLock(tries)) return;

    char last = 0;
    LARGE_INTEGER now = {};
    if (::GetFileSizeEx(file.get(), &now) && now.QuadPart == size.QuadPart && ReadByteAt(file.get(), mark, last) &&
        last == kEndOfFileMark) {
        LARGE_INTEGER end = {};
        end.QuadPart = mark;
        if (::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN)) ::SetEndOfFile(file.get());
    }
    ::UnlockFileEx(file.get(), 0, rangeLow, rangeHigh, &range);
}

// The handle can only append: every write lands at the end of the file,
// wherever its pointer is.
bool Append(HANDLE file, const char* data, DWORD size) {
    int tries = 0;
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(file, data, size, &written, nullptr)) {
            if (!WaitOutAnothersLock(tries)) return false;
            continue;
        }
        if (written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

// Collects bytes on the stack and appends them in chunks.
class ChunkedAppender {
public:
    explicit ChunkedAppender(HANDLE file) : file_(file) {}

    bool Put(char c) {
        if (used_ == kChunkBytes && !Flush()) return false;
        chunk_[used_++] = c;
        return true;
    }

    bool Flush() {
        const bool ok = Append(file_, chunk_, used_);
        used_ = 0;
        return ok;
    }

private:
    HANDLE file_;
    char chunk_[kChunkBytes];
    DWORD used_ = 0;
};

// The bytes of `text`, each LF written as CR LF, then CR LF.
void AppendLine(HANDLE file, const char* text) {
    ChunkedAppender out(file);
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n' && !out.Put('\r')) return;
        if (!out.Put(*p)) return;
    }
    if (out.Put('\r') && out.Put('\n')) out.Flush();
}

}  // namespace
}  // namespace upgradelog

extern "C" void __cdecl LogMessage(const char* text) {
    using namespace upgradelog;
    if (LogSwitch == 0 || LogFilePath[0] == L'\0') return;

    // Opened and closed on every call: no handle outlives the call, and the
    // line is in the file when it returns. Read access is for the last byte.
    UniqueFile file(::CreateFileW(LogFilePath, FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                  kShareMode, nullptr, OPEN_ALWAYS, kOpenFlags, nullptr));
    if (!file.valid()) return;
    // Only a disk file: a pipe's owner could make the read below wait forever.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return;

    // Appends within the process one at a time: some systems (Wine) move to
    // the end and write in two steps, and lines must never mix.
    CriticalSectionGuard guard(LogLock);
    LONGLONG size = 0;
    if (!IsPlainFile(file.get(), size)) return;
    // A file that ends with the old end-of-file mark loses that one byte, so
    // the new line follows the text before it. Read at the file pointer:
    // cheaper than a read at an offset on some systems.
    if (size > 0) {
        LARGE_INTEGER last = {};
        last.QuadPart = size - 1;
        char byte = 0;
        DWORD read = 0;
        if (::SetFilePointerEx(file.get(), last, nullptr, FILE_BEGIN) && ::ReadFile(file.get(), &byte, 1, &read, nullptr) &&
            read == 1 && byte == kEndOfFileMark)
            CutEndOfFileMark(file.get());
    }
    AppendLine(file.get(), text != nullptr ? text : "(null)");
}
