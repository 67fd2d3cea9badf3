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
#include <string>

#include "ctl/results.h"

namespace upgradelogctl {

// Reads up to `capacity` bytes into `buffer` and sets `read` (0 at the end of
// the data). False on a read error.
using ZipSource = std::function<bool(void* buffer, DWORD capacity, DWORD& read)>;

class ZipWriter {
public:
    // `file`: an empty file opened by the caller for writing (GENERIC_READ |
    // GENERIC_WRITE), file pointer at 0. The writer neither owns nor closes it.
    explicit ZipWriter(HANDLE file);

    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds one entry named `name` (UTF-8, '/' as separator) with last write
    // time `lastWrite` (UTC FILETIME), holding at most `size` bytes read from
    // `source`: reading stops at `size` bytes or at the source's end,
    // whichever comes first, and the entry records what was actually read.
    // kZipEntryTooLarge (results.h) when the entry cannot be described.
    // Deflated with zlib. On any failure (source error, write error) the
    // partial entry is cut off again (the file is truncated back to where the
    // entry began), so the archive is as it was before the call.
    // A source that fails should leave its reason in the thread's last error.
    HRESULT Add(const std::string& name, const FILETIME& lastWrite, std::uint64_t size, const ZipSource& source);

    // The same for bytes in memory.
    HRESULT AddBytes(const std::string& name, const FILETIME& lastWrite, const std::string& bytes);

    // Writes the central directory and the end record. Until this returns
    // S_OK the file is not a finished archive. Returns the archive's size in
    // `size` when given. After it succeeded, Add fails; calling it again
    // writes the same directory again.
    HRESULT Finish(std::uint64_t* size = nullptr);

private:
    HANDLE file_;
    // Where the next entry (or the central directory) begins: the end of the
    // last complete entry. Anything in the file past it is a cut-off entry.
    std::uint64_t end_ = 0;
    std::string directory_;  // central directory records of the entries so far
    std::uint32_t entries_ = 0;
    bool finished_ = false;
};

}  // namespace upgradelogctl
