// upgradelog.dll: LogMessage and LogMessageW.
//
// LogMessage and LogMessageW: one line per call, appended to this process's
// log file.
#include <windows.h>

#include <winternl.h>

#include "upgradelog.h"
#include "datadir/data_files.h"
#include "handles.h"
#include "log/log_state.h"
#include "text/cmtrace_record.h"
#include "text/utf8_text.h"

namespace upgradelog {
namespace {

constexpr char kEndOfFileMark = 0x1A;

// Text passes through this much stack at a time, so any length of text is
// written without an allocation that could fail.
constexpr DWORD kChunkBytes = 8192;

// UTF-16 text is converted to UTF-8 through this much stack at a time.
constexpr std::size_t kWidePieceBytes = 512;

// Read access is for the last byte; without write access, every write of
// the appending handle lands at the end of the file, wherever its pointer is.
constexpr DataFileOpen kAppend = {FILE_APPEND_DATA | FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF};
constexpr DataFileOpen kCut = {FILE_READ_DATA | FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN};

class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CRITICAL_SECTION& section) : section_(section) { ::EnterCriticalSection(&section_); }
    ~CriticalSectionGuard() { ::LeaveCriticalSection(&section_); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CRITICAL_SECTION& section_;
};

// The time one call has for waiting out others (WaitBudget): other
// openers' byte-range locks (another copy of this library cutting an
// end-of-file mark) and an oplock's holder. Then the line is dropped.
class LockWait : public WaitBudget {
public:
    // After a call failed: true, having waited a millisecond, when another
    // opener's byte-range lock refused it and the call's time is not spent;
    // any other failure is final.
    bool WaitOutAnothersLock() { return ::GetLastError() == ERROR_LOCK_VIOLATION && Nap(); }
};

// Which file a handle is: its volume's serial number and its id there.
struct FileIdentity {
    ULONGLONG volume = 0;
    ULONGLONG id[2] = {};
};

// FileIdInformation, from version 6.2 on (and Wine): both in one query,
// without asking the volume for its serial number.
constexpr FILE_INFORMATION_CLASS kFileIdInformation = static_cast<FILE_INFORMATION_CLASS>(59);

bool Identify(HANDLE file, FileIdentity& identity) {
    IO_STATUS_BLOCK io = {};
    struct {
        ULONGLONG volume;
        ULONGLONG id[2];
    } byId = {};
    if (NT_SUCCESS(::NtQueryInformationFile(file, &io, &byId, sizeof(byId), kFileIdInformation))) {
        identity.volume = byId.volume;
        identity.id[0] = byId.id[0];
        identity.id[1] = byId.id[1];
        return true;
    }
    // Earlier systems: the index, and the volume's serial number.
    FILE_INTERNAL_INFORMATION internal = {};
    struct {
        FILE_FS_VOLUME_INFORMATION fixed;
        WCHAR label[32];  // room for the longest label
    } volume = {};
    if (!NT_SUCCESS(::NtQueryInformationFile(file, &io, &internal, sizeof(internal), FileInternalInformation)) ||
        !NT_SUCCESS(::NtQueryVolumeInformationFile(file, &io, &volume, sizeof(volume), FileFsVolumeInformation)))
        return false;
    identity.volume = volume.fixed.VolumeSerialNumber;
    identity.id[0] = static_cast<ULONGLONG>(internal.IndexNumber.QuadPart);
    return true;
}

// The same file on the same volume.
bool IsSameFile(HANDLE a, HANDLE b) {
    FileIdentity first, second;
    return Identify(a, first) && Identify(b, second) && first.volume == second.volume && first.id[0] == second.id[0] &&
           first.id[1] == second.id[1];
}

OVERLAPPED AtOffset(LONGLONG offset) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<ULONGLONG>(offset) >> 32);
    return at;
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
void CutEndOfFileMark(HANDLE directory, HANDLE appender, LockWait& wait) {
    UniqueFile file;
    LONGLONG size = 0;
    if (FAILED(OpenDataFile(directory, LogFileName, kCut, file, &size, &wait)) || size == 0 ||
        !IsSameFile(file.get(), appender))
        return;

    const LONGLONG mark = size - 1;
    OVERLAPPED range = AtOffset(mark);
    const DWORD rangeLow = 0, rangeHigh = 0x40000000;  // 2^62 bytes: all appends to come
    while (!::LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, rangeLow, rangeHigh,
                         &range))
        if (!wait.WaitOutAnothersLock()) return;

    char last = 0;
    IO_STATUS_BLOCK io = {};
    FILE_STANDARD_INFORMATION now = {};
    if (NT_SUCCESS(::NtQueryInformationFile(file.get(), &io, &now, sizeof(now), FileStandardInformation)) &&
        now.EndOfFile.QuadPart == size && ReadByteAt(file.get(), mark, last) && last == kEndOfFileMark) {
        FILE_END_OF_FILE_INFORMATION end = {};
        end.EndOfFile.QuadPart = mark;
        ::NtSetInformationFile(file.get(), &io, &end, sizeof(end), FileEndOfFileInformation);
    }
    ::UnlockFileEx(file.get(), 0, rangeLow, rangeHigh, &range);
}

// The handle can only append: every write lands at the end of the file,
// wherever its pointer is.
bool Append(HANDLE file, const char* data, DWORD size, LockWait& wait) {
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(file, data, size, &written, nullptr)) {
            if (!wait.WaitOutAnothersLock()) return false;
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
    ChunkedAppender(HANDLE file, LockWait& wait) : file_(file), wait_(wait) {}

    bool Put(char c) {
        if (used_ == kChunkBytes && !WriteOut()) return false;
        chunk_[used_++] = c;
        return true;
    }

    bool Put(const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i)
            if (!Put(text[i])) return false;
        return true;
    }

    // Appends what is collected. The system may still hold it in its cache:
    // putting it on the disk (flush=1, FlushFileBuffers) is another thing,
    // done once per line by WriteLine.
    bool WriteOut() {
        const bool ok = Append(file_, chunk_, used_, wait_);
        used_ = 0;
        return ok;
    }

private:
    HANDLE file_;
    LockWait& wait_;
    char chunk_[kChunkBytes];
    DWORD used_ = 0;
};

// What starts each line of a text: nothing, or the time prefix.
struct LinePrefix {
    char text[kLinePrefixCapacity];
    std::size_t length = 0;
};

// A call's text as the bytes it puts on disk, a piece at a time, before
// line ends are added: LogMessage's bytes as they are, LogMessageW's UTF-16
// as UTF-8, converted on the stack.
class LineText {
public:
    // The wide text when there is one, else the narrow one.
    LineText(const char* narrow, const wchar_t* wide) : narrow_(narrow), wide_(wide) {}

    // The next piece; false at the end of the text.
    bool Next(const char*& bytes, std::size_t& length) {
        if (wide_ != nullptr) {
            bytes = piece_;
            length = EncodeUtf8Piece(wide_, piece_, kWidePieceBytes);
            return length != 0;
        }
        if (narrow_ == nullptr || *narrow_ == '\0') return false;
        bytes = narrow_;
        length = 0;
        while (narrow_[length] != '\0') ++length;
        narrow_ += length;
        return true;
    }

private:
    const char* narrow_ = nullptr;
    const wchar_t* wide_ = nullptr;
    char piece_[kWidePieceBytes];
};

// The time now, in UTC.
__attribute__((noinline)) void ReadUtcClock(SYSTEMTIME& utc) {
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    utc = {};
    ::FileTimeToSystemTime(&now, &utc);
}

// The fields of a time, for the texts of a line.
__attribute__((noinline)) LineTime FieldsOf(const SYSTEMTIME& time) {
    return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds};
}

// The prefix for this moment: one clock reading, so every line of a call
// carries the same time.
void ReadClock(LinePrefix& prefix) {
    SYSTEMTIME utcTime, local = {};
    ReadUtcClock(utcTime);
    if (!::SystemTimeToTzSpecificLocalTime(&LogTimeZone, &utcTime, &local)) local = utcTime;
    const LineTime time = FieldsOf(local);
    prefix.length =
        FormatLinePrefix(prefix.text, time, UtcOffsetMinutes(time, FieldsOf(utcTime)), LogProcessId, ::GetCurrentThreadId());
}

// What ends a record this call writes: its time, the thread and the text's
// type. One clock reading, as for the prefix.
struct RecordTail {
    char text[kRecordTailCapacity];
    std::size_t length = 0;
    LineTime utc;

    void ReadClock() {
        SYSTEMTIME now;
        ReadUtcClock(now);
        utc = FieldsOf(now);
    }
    void Format(RecordType type) { length = FormatRecordTail(text, utc, LogComponent, type, ::GetCurrentThreadId()); }
};

// Counts what a record would put on disk.
struct ByteCounter {
    ULONGLONG bytes = 0;
    bool Put(char) {
        ++bytes;
        return true;
    }
};

// The bytes AppendRecord writes for the text, and the record itself: as
// LineBytes and AppendLine, each in a frame of its own.
__attribute__((noinline)) ULONGLONG RecordBytes(const char* narrow, const wchar_t* wide, const RecordTail& tail) {
    LineText text(narrow, wide);
    ByteCounter counter;
    PutRecord(text, tail.text, tail.length, counter);
    return counter.bytes;
}

// True when the whole record was appended.
__attribute__((noinline)) bool AppendRecord(HANDLE file, const char* narrow, const wchar_t* wide,
                                            const RecordTail& tail, LockWait& wait) {
    LineText text(narrow, wide);
    ChunkedAppender out(file, wait);
    return PutRecord(text, tail.text, tail.length, out) && out.WriteOut();
}

// The bytes AppendLine writes for the text. Each of these two converts the
// text in a frame of its own, so the piece buffer never sits on the stack
// beside the chunk.
__attribute__((noinline)) ULONGLONG LineBytes(const char* narrow, const wchar_t* wide, const LinePrefix& prefix) {
    LineText text(narrow, wide);
    ULONGLONG bytes = 2 + prefix.length;
    const char* piece;
    std::size_t length;
    while (text.Next(piece, length))
        for (const char* p = piece; p != piece + length; ++p) bytes += *p == '\n' ? 2 + prefix.length : 1;
    return bytes;
}

// The bytes of `text`, each LF written as CR LF, then CR LF; the prefix
// before each line. True when the whole line was appended.
__attribute__((noinline)) bool AppendLine(HANDLE file, const char* narrow, const wchar_t* wide,
                                          const LinePrefix& prefix, LockWait& wait) {
    LineText text(narrow, wide);
    ChunkedAppender out(file, wait);
    if (!out.Put(prefix.text, prefix.length)) return false;
    const char* piece;
    std::size_t length;
    while (text.Next(piece, length))
        for (const char* p = piece; p != piece + length; ++p) {
            if (*p == '\n') {
                if (!out.Put('\r') || !out.Put('\n') || !out.Put(prefix.text, prefix.length)) return false;
                continue;
            }
            if (!out.Put(*p)) return false;
        }
    return out.Put('\r') && out.Put('\n') && out.WriteOut();
}

// One line, when logging is on. Kept out of LogMessage, so that the call
// with logging off (the usual state) sets up none of this.
__attribute__((noinline)) void WriteLine(const char* text, const wchar_t* wideText) {
    // Appends within the process one at a time: some systems (Wine) move to
    // the end and write in two steps, and lines must never mix. The size the
    // checks read is then the size the mark check needs.
    CriticalSectionGuard guard(LogLock);
    if (LogSizeLimitReached) return;
    const bool record = LogRecords;
    LinePrefix prefix;
    if (LogTimestamps) ReadClock(prefix);
    RecordTail tail;
    if (record) tail.ReadClock();
    // Opened and closed on every call: no handle outlives the call, and the
    // line is in the file when it returns.
    LockWait wait;
    UniqueFile directory;
    if (FAILED(OpenDataDirectory(LogDirectory, directory, DirectoryUse::RelativeOpens, &wait))) return;
    UniqueFile file;
    LONGLONG size = 0;
    if (FAILED(OpenDataFile(directory.get(), LogFileName, kAppend, file, &size, &wait))) return;

    if (text == nullptr && wideText == nullptr) text = "(null)";
    if (record) tail.Format(wideText != nullptr ? TypeOfText(wideText) : TypeOfText(text));
    // A line that would take the file past its limit is not written; the
    // first one is replaced by the notice, which may pass it (a warning,
    // as a record).
    if (LogMaxBytes != 0 &&
        static_cast<ULONGLONG>(size) +
                (record ? RecordBytes(text, wideText, tail) : LineBytes(text, wideText, prefix)) >
            LogMaxBytes) {
        LogSizeLimitReached = true;
        text = LogSizeNotice;
        wideText = nullptr;
        if (record) tail.Format(RecordType::Warning);
    }

    // A file that ends with the old end-of-file mark loses that one byte, so
    // the new line follows the text before it: one read at its offset. The
    // last byte is read on every line, this process's own too: a file
    // another program rewrote to the very size this process left looks the
    // same by every other measure.
    char last = 0;
    if (size > 0 && ReadByteAt(file.get(), size - 1, last) && last == kEndOfFileMark)
        CutEndOfFileMark(directory.get(), file.get(), wait);
    // A line that got through without a refused wait ends a hold: the next
    // one may wait again.
    if (record ? AppendRecord(file.get(), text, wideText, tail, wait)
               : AppendLine(file.get(), text, wideText, prefix, wait))
        wait.GotThrough();
    // Still under the lock, so that a line is on the disk before the next
    // one is written. A flush that fails leaves the line in the cache: it
    // is written all the same, and the call returns.
    if (LogFlush) ::FlushFileBuffers(file.get());
}

}  // namespace
}  // namespace upgradelog

extern "C" void __cdecl LogMessage(const char* text) {
    using namespace upgradelog;
    if (LogSwitch == 0 || LogFileName[0] == L'\0') return;
    WriteLine(text, nullptr);
}

// The same line from UTF-16 text, written as UTF-8.
extern "C" void __cdecl LogMessageW(const wchar_t* text) {
    using namespace upgradelog;
    if (LogSwitch == 0 || LogFileName[0] == L'\0') return;
    WriteLine(nullptr, text);
}
