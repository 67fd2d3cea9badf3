// LogMessage: one line per call, appended to this process's log file.
#include <windows.h>

#include "../../include/upgradelog.h"
#include "../handles.h"
#include "log_state.h"

namespace upgradelog {
namespace {

constexpr char kEndOfFileMark = 0x1A;

// Text passes through this much stack at a time, so any length of text is
// written without an allocation that could fail.
constexpr DWORD kChunkBytes = 8192;

class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CRITICAL_SECTION& section) : section_(section) { ::EnterCriticalSection(&section_); }
    ~CriticalSectionGuard() { ::LeaveCriticalSection(&section_); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CRITICAL_SECTION& section_;
};

OVERLAPPED AtOffset(ULONGLONG offset) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// Windows moves to the end and writes in one step for this offset; under
// emulators that do it in two, the process-wide lock still keeps lines whole.
bool WriteAtEnd(HANDLE file, const char* data, DWORD size) {
    while (size > 0) {
        OVERLAPPED atEnd = AtOffset(~0ULL);  // FILE_WRITE_TO_END_OF_FILE
        DWORD written = 0;
        if (!::WriteFile(file, data, size, &written, &atEnd) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

// A file that ends with the old end-of-file mark loses that one byte, so the
// new line follows the text before it.
void TrimEndOfFileMark(HANDLE file) {
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(file, &size) || size.QuadPart == 0) return;
    OVERLAPPED atLast = AtOffset(static_cast<ULONGLONG>(size.QuadPart) - 1);
    char last = 0;
    DWORD read = 0;
    if (!::ReadFile(file, &last, 1, &read, &atLast) || read != 1 || last != kEndOfFileMark) return;
    LARGE_INTEGER end = {};
    end.QuadPart = size.QuadPart - 1;
    if (::SetFilePointerEx(file, end, nullptr, FILE_BEGIN)) ::SetEndOfFile(file);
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
        const bool ok = WriteAtEnd(file_, chunk_, used_);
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
    // line is in the file when it returns.
    UniqueFile file(::CreateFileW(LogFilePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return;

    CriticalSectionGuard guard(LogLock);
    TrimEndOfFileMark(file.get());
    AppendLine(file.get(), text != nullptr ? text : "(null)");
}
