// upgradelogctl.exe: a streaming writer for plain ZIP archives (deflated
// entries, no ZIP64), for the support bundle that `upgradelogctl collect`
// puts together. Entries are compressed straight from their source in chunks,
// so large log files never sit in memory, and an entry that fails half way is
// cut off again, so what has been written stays a sound archive once Finish
// succeeds.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ctl/results.h"

namespace upgradelogctl {

// Reads up to `capacity` bytes into `buffer` and sets `read` (0 at the end of
// the data). False on a read error.
using ZipSource = std::function<bool(void* buffer, DWORD capacity, DWORD& read)>;

class ZipWriter {
public:
    // The most bytes a ZIP archive without ZIP64 can take: every size and
    // offset is a 32-bit field.
    static constexpr std::uint64_t kMostBytes = 0xFFFFFFFF;

    // `file`: an empty file opened by the caller for writing (GENERIC_READ |
    // GENERIC_WRITE), file pointer at 0. The writer neither owns nor closes it.
    // `mostBytes`: the most bytes the finished archive may take, its central
    // directory and end record included; Add and Fits find no room past it.
    // At most kMostBytes (a larger limit counts as kMostBytes).
    explicit ZipWriter(HANDLE file, std::uint64_t mostBytes = kMostBytes);
    ~ZipWriter();

    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds one entry named `name` (UTF-8, '/' as separator) with last write
    // time `lastWrite` (UTC FILETIME), holding at most `size` bytes read from
    // `source`: reading stops at `size` bytes or at the source's end,
    // whichever comes first, and the entry records what was actually read.
    // kZipEntryTooLarge (results.h) when no archive of this writer's limit
    // could hold the entry, kZipArchiveFull when this one has no room left
    // for it.
    // Deflated with zlib. On any failure (source error, write error) the
    // partial entry is cut off again (the file is truncated back to where the
    // entry began), so the archive is as it was before the call.
    // A source that fails should leave its reason in the thread's last error.
    HRESULT Add(const std::string& name, const FILETIME& lastWrite, std::uint64_t size, const ZipSource& source);

    // The same for bytes in memory.
    HRESULT AddBytes(const std::string& name, const FILETIME& lastWrite, const std::string& bytes);

    // Whether Add would find room for an entry `name` of at most `size`
    // bytes now (with deflate's largest output for `size`).
    bool Fits(const std::string& name, std::uint64_t size) const;

    // Takes the entry added last out of the archive again: its bytes are
    // written over by the next entry, or cut off by Finish. False when there
    // is none, or after Finish.
    bool RemoveLast();

    // Writes the central directory and the end record. Until this returns
    // S_OK the file is not a finished archive. Returns the archive's size in
    // `size` when given. After it succeeded, Add fails; calling it again
    // writes the same directory again.
    HRESULT Finish(std::uint64_t* size = nullptr);

private:
    // Whether an entry with headers of `headers` bytes and at most `bound`
    // bytes of data fits: S_OK with the room its data may take in `room`,
    // kZipEntryTooLarge or kZipArchiveFull.
    HRESULT Room(std::uint64_t headers, std::uint64_t bound, std::uint64_t& room) const;

    // Where an entry begins, and the central directory's size before it.
    struct EntryStart {
        std::uint64_t offset;
        std::size_t directorySize;
    };

    class Workspace;
    std::unique_ptr<Workspace> workspace_;  // made by the first Add
    HANDLE file_;
    std::uint64_t mostBytes_;
    // Where the next entry (or the central directory) begins: the end of the
    // last complete entry. Anything in the file past it is a cut-off entry.
    std::uint64_t end_ = 0;
    std::string directory_;  // central directory records of the entries so far
    std::vector<EntryStart> entries_;
    bool finished_ = false;
};

}  // namespace upgradelogctl
