// upgradelogctl.exe: collect's archive as it is filled, and the step that
// puts status.txt last, making room for it; apart from RunCollect so that
// the step can be driven with an archive of a few KB.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ctl/formats/zip_writer.h"
#include "ctl/views/views.h"

namespace upgradelogctl {

// What collect reads: of each log its last 64 MiB by default (--last),
// and 1 GiB in one run, so that a huge or sparse log cannot make an
// elevated run read and deflate without end.
inline constexpr std::uint32_t kCollectLogMegabytes = 64;
inline constexpr std::uint64_t kCollectRunBytes = 1024ull << 20;

// The archive's entries so far, in their order, and the files left out and
// why.
struct Bundle {
    explicit Bundle(HANDLE archive, std::uint64_t mostBytes = ZipWriter::kMostBytes) : zip(archive, mostBytes) {}
    ZipWriter zip;
    std::vector<std::wstring> added;
    std::vector<LeftOut> leftOut;
    size_t noRoom = 0;  // of leftOut, those the archive had no room for
    bool held = false;  // a file was held by another program past the wait: the answer is incomplete
    size_t heldLogs = 0;  // logs left out because another program holds them (an oplock or a share mode)
    std::wstring sinceShown;  // --since as given: "36 hours"
    std::uint64_t mostPerLog = std::uint64_t{kCollectLogMegabytes} << 20;  // --last
    std::uint64_t readLeft = kCollectRunBytes;  // of the run's bound
};

// status.txt's text for the files left out so far.
using StatusMaker = std::function<std::string(const std::vector<LeftOut>& leftOut)>;

// Adds status.txt (made by `status`, last written `made`) as the archive's
// last entry, since it names what was left out. When the archive has no
// room left for it, the entries added last go out again, each named in
// `bundle.leftOut` as left out for room, until it has; the first `kept`
// entries (logswitch.ini) never go out. status.txt grows by their names, so
// it is made anew and measured again. kZipArchiveFull when it does not fit
// even then; the result of ZipWriter::AddBytes otherwise.
HRESULT AddStatusLast(Bundle& bundle, size_t kept, const FILETIME& made, const StatusMaker& status);

}  // namespace upgradelogctl
