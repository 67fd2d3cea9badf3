// upgradelogctl.exe: LogFollower: the logs looked at, read where they grew,
// and cut into units.
#include "ctl/files/log_follower.h"

#include <algorithm>
#include <cstring>

#include "ctl/files/log_files.h"
#include "datadir/data_files.h"
#include "handles.h"
#include "result.h"

namespace upgradelogctl {
namespace {

// Turns repeated looks at the data directory into a stream of finished units. Look lists the logs
// and passes those that may have changed to Read, which opens one, settles whether it is still the
// same file, and feeds its new bytes to that log's finder; Emit hands a finished unit to the
// output. What must last between looks is kept in one record per name: `shown` and `scanned`, with
// the finder's state, let a later look resume a unit whose end was not there yet. No log stays
// open between looks. All logs share buffer_ and piece_, so two looks must not run at the same
// time.
constexpr std::size_t kBufferBytes = 64 * 1024;

// `n` bytes of `file` from `offset`, into `bytes`; how many were read in
// `got`. A byte-range lock of another opener fails the read at once
// (ERROR_LOCK_VIOLATION): nothing waits for it.
HRESULT ReadAt(HANDLE file, std::uint64_t offset, char* bytes, std::size_t n, std::size_t& got) {
    OVERLAPPED at = {};
    // The position travels with the request in two 32-bit halves: 0x100000010 becomes Offset 0x10
    // and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!ReadFile(file, bytes, static_cast<DWORD>(n), &read, &at)) return upgradelog::HresultFromLastErrorOrFail();
    got = read;
    return S_OK;
}

// Separates refusals, which Read reports and then leaves until the listing changes, from other
// failures to open, which it tries again at the next look.
bool IsRefusal(HRESULT result) {
    return result == upgradelog::kRefusedHardLink || result == upgradelog::kRefusedReparsePoint ||
           result == upgradelog::kRefusedNotDiskFile || result == upgradelog::kRefusedDirectory;
}

}  // namespace

LogFollower::LogFollower(const std::wstring& path, HANDLE directory, bool fromStart)
    : path_(path), directory_(directory), fromStart_(fromStart), buffer_(kBufferBytes), piece_(kBufferBytes) {}

HRESULT LogFollower::Look(FollowOutput& out, bool& more) {
    more = false;
    Listing listing;
    const HRESULT listed = ListDataDirectory(path_, listing);
    if (FAILED(listed)) return listed;
    // The least recently written first: with --from-start, the oldest log's
    // lines come first.
    std::sort(listing.logs.begin(), listing.logs.end(), [](const LogFileFacts& a, const LogFileFacts& b) {
        return CompareFileTime(&a.lastWrite, &b.lastWrite) < 0;
    });
    // Serves as a set of the names listed this time; the loop at the end finds the deleted logs by
    // their absence from it.
    std::map<std::wstring, bool> seen;
    for (const LogFileFacts& listedLog : listing.logs) {
        seen[listedLog.name] = true;
        auto found = logs_.find(listedLog.name);
        if (found == logs_.end()) {
            // Only a name without a record is held back here; logs already followed go on. The
            // change is said once in the follower's life, with the first name left out.
            if (logs_.size() >= kMostFollowedLogs) {
                if (!tooManySaid_) out.Change(listedLog.name, ProcessIdOfLog(listedLog.name), LogChange::TooMany, S_OK);
                tooManySaid_ = true;
                continue;
            }
            Followed made;
            made.pid = ProcessIdOfLog(listedLog.name);
            // After the first listing that succeeded, first_ is false, so a log that appears later
            // is read from its first byte even without fromStart_.
            made.fromStart = fromStart_ || !first_;
            found = logs_.emplace(listedLog.name, made).first;
        }
        Followed& log = found->second;
        // A log whose listed size and time are as at the last look has
        // nothing new: it is not opened again.
        const bool same = log.listedSize == listedLog.size && CompareFileTime(&log.listedWrite, &listedLog.lastWrite) == 0;
        log.listedSize = listedLog.size;
        log.listedWrite = listedLog.lastWrite;
        // `unread` brings back a log whose last read stopped early, and `gone` one whose name has
        // returned, even if size and time match. A new record starts as unread, so it is always
        // opened.
        if (same && !log.unread && !log.gone) continue;
        Read(listedLog.name, log, out, more);
    }
    // A log that was never opened is not announced as deleted. The record stays, marked gone, so
    // that a file of that name is later reported as MadeAgain.
    for (auto& [name, log] : logs_)
        if (!seen.count(name) && log.known && !log.gone) {
            log.gone = true;
            out.Change(name, log.pid, LogChange::Deleted, S_OK);
        }
    first_ = false;
    return S_OK;
}

void LogFollower::Read(const std::wstring& name, Followed& log, FollowOutput& out, bool& more) {
    // Set first, so that every early return below leaves the log to be tried again; only the paths
    // that settle it clear the flag.
    log.unread = true;
    upgradelog::UniqueFile file;
    LONGLONG size = 0;
    const HRESULT opened = upgradelog::OpenDataFile(
        directory_, name.c_str(), {FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN},
        file, &size);
    if (FAILED(opened)) {
        if (upgradelog::IsNotFound(opened)) {
            // The name went between the listing and this open. Setting `gone` here also keeps
            // Look's last loop from saying it twice.
            if (log.known && !log.gone) out.Change(name, log.pid, LogChange::Deleted, S_OK);
            log.gone = log.known;
            log.unread = false;
        } else if (IsRefusal(opened)) {
            if (!log.refusedSaid) out.Change(name, log.pid, LogChange::Refused, opened);
            log.refusedSaid = true;
            log.unread = false;
        }
        // Held (an oplock's break, a share mode): tried again at the next look.
        return;
    }
    // Once an open succeeds, a later refusal is news again.
    log.refusedSaid = false;
    LONGLONG index = 0;
    if (FAILED(FileIndexOf(file.get(), index))) return;
    // The length at the open bounds this look: bytes appended after it wait for the next one.
    const auto length = static_cast<std::uint64_t>(size);
    // The finder holds the state of an unfinished unit, so it has to be reset together with the
    // offsets.
    const auto restart = [&log] {
        log.shown = log.scanned = 0;
        log.skipping = false;
        log.finder.Reset();
    };
    if (log.known && (log.gone || index != log.index)) {
        out.Change(name, log.pid, LogChange::MadeAgain, S_OK);
        restart();
    } else if (log.known && length < log.scanned) {
        out.Change(name, log.pid, LogChange::CutShort, S_OK);
        restart();
    } else if (!log.known && !log.fromStart && length > 0) {
        // Joined where it ends; a unit still being written there is dropped
        // up to its line end, never shown half.
        char last = '\n';
        std::size_t got = 0;
        // `known` is still false on this return, so the next look chooses the joining point
        // afresh.
        if (FAILED(ReadAt(file.get(), length - 1, &last, 1, got)) || got != 1) return;
        log.shown = log.scanned = length;
        log.skipping = last != '\n';
    }
    log.known = true;
    log.gone = false;
    log.index = index;

    std::uint64_t readNow = 0;
    while (log.scanned < length) {
        // Checked before each buffer: 1 MiB is 16 full buffers of 64 KiB. `unread` stays true, so
        // the next look resumes at `scanned`.
        if (readNow >= kMostBytesPerLook) {
            more = true;
            return;
        }
        const std::uint64_t bufferAt = log.scanned;
        std::size_t got = 0;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), length - bufferAt));
        if (FAILED(ReadAt(file.get(), bufferAt, buffer_.data(), want, got)) || got == 0) return;
        readNow += got;
        for (std::size_t i = 0; i < got;) {
            if (log.skipping) {
                const void* end = std::memchr(buffer_.data() + i, '\n', got - i);
                if (end == nullptr) {
                    i = got;
                    // `shown` moves along with the dropped bytes, so that it is at the start of a
                    // unit once skipping ends. With bufferAt 65536 and the line end at index 9, it
                    // becomes 65546.
                    log.shown = bufferAt + got;
                    continue;
                }
                i = static_cast<std::size_t>(static_cast<const char*>(end) - buffer_.data()) + 1;
                log.shown = bufferAt + i;
                log.skipping = false;
                continue;
            }
            i += log.finder.Take(buffer_.data() + i, got - i);
            // An unfinished unit keeps its state in the log's record, with `shown` still at its
            // start, and goes on in the next buffer or look.
            if (!log.finder.done()) continue;
            Emit(file.get(), name, log, log.finder.shape(), bufferAt, out);
            // Must follow Emit, which takes `shown` as the start of the unit.
            log.shown += log.finder.shape().length;
            log.finder.Reset();
        }
        log.scanned = bufferAt + got;
    }
    log.unread = false;
}

void LogFollower::Emit(HANDLE file, const std::wstring& name, const Followed& log, const UnitShape& shape,
                       std::uint64_t bufferAt, FollowOutput& out) {
    // A record's text starts 7 bytes into the unit, a plain line's at its first byte: for a record
    // at 1000 with 20 bytes of text, `from` is 1007 and `to` 1027.
    const std::uint64_t from = log.shown + (shape.record ? 7 : 0);
    const std::uint64_t to = from + shape.textLength;
    out.Begin(name, log.pid, shape);
    if (from >= bufferAt) {
        out.Text(buffer_.data() + (from - bufferAt), static_cast<std::size_t>(to - from));
        out.End(true);
        return;
    }
    // Longer than what the buffer holds of it: read again, a piece at a time.
    for (std::uint64_t at = from; at < to;) {
        const std::uint64_t inBuffer = std::max(at, bufferAt);
        if (at >= bufferAt) {
            out.Text(buffer_.data() + (at - bufferAt), static_cast<std::size_t>(to - at));
            break;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece_.size(), inBuffer - at));
        std::size_t got = 0;
        if (FAILED(ReadAt(file, at, piece_.data(), want, got)) || got == 0) {
            // Pieces already handed on cannot be taken back, so the output is told that the unit
            // is incomplete. Read still moves past it and does not send it again.
            out.End(false);
            return;
        }
        out.Text(piece_.data(), got);
        at += got;
    }
    out.End(true);
}

}  // namespace upgradelogctl
