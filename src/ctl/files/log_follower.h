// upgradelogctl.exe: follow's reading of the logs. Each log of the data
// directory is opened through the directory's handle for reading only,
// sharing reading, writing and deleting, for one look at a time, and closed
// again: a writer never waits for follow, and clean deletes a followed log
// as it deletes any other. What a log gained since the last look is handed
// on unit by unit (a plain line or a whole CMTrace record), only once its
// line end is there, its text in pieces so that a unit of any length passes
// through a buffer of fixed size.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ctl/formats/log_units.h"

namespace upgradelogctl {

// What happened to a followed log, said once each time it happens.
enum class LogChange : std::uint8_t {
    Deleted,    // its name is gone
    MadeAgain,  // another file has its name now: followed from its first byte
    CutShort,   // it is shorter than what was read: followed from its new start
    Refused,    // a link, a reparse point, not a disk file: never read (the reason given)
    TooMany,    // more logs than follow keeps track of: the later ones are not followed
};

// Where follow's findings go: views/follow_view.h shows them.
class FollowOutput {
public:
    virtual ~FollowOutput() = default;
    // A whole unit of the log `name` (of the process `pid`): Begin, then its
    // text's bytes in order, in one or more pieces, then End. `whole` is
    // false when the rest of a long unit could not be read again (the piece
    // before is all there is of it).
    virtual void Begin(const std::wstring& name, std::uint32_t pid, const UnitShape& shape) = 0;
    virtual void Text(const char* bytes, std::size_t n) = 0;
    virtual void End(bool whole) = 0;
    virtual void Change(const std::wstring& name, std::uint32_t pid, LogChange change, HRESULT why) = 0;
};

// The most logs follow keeps track of (each costs a few dozen bytes), and
// the most bytes one look reads of one log before it goes on to the next.
inline constexpr std::size_t kMostFollowedLogs = 4096;
inline constexpr std::uint64_t kMostBytesPerLook = 1024 * 1024;

class LogFollower {
public:
    // The data directory `path` and its handle (which outlives the
    // follower). The logs there when the first look is made are followed
    // from their end, or with `fromStart` from their first byte, the least
    // recently written first; a log that appears later from its first byte.
    LogFollower(const std::wstring& path, HANDLE directory, bool fromStart);

    // Lists the data directory and hands `out` what each log gained since
    // the last look, and what happened to it.
    //   S_OK     every log was looked at; `more` when one has bytes left that
    //            this look did not read (look again at once);
    //   failure  the listing's reasons (ListDataDirectory): nothing was read.
    HRESULT Look(FollowOutput& out, bool& more);

private:
    struct Followed {
        std::uint32_t pid = 0;
        bool known = false;     // opened once: `index` is its file
        bool gone = false;      // its name was gone at the last look
        bool fromStart = false; // read from its first byte when first opened
        bool skipping = false;  // joined in the middle of a unit: drop up to the next line end
        bool unread = true;     // a look has something of it to read (again)
        bool refusedSaid = false;
        LONGLONG index = 0;
        std::uint64_t shown = 0;    // where the next unit starts
        std::uint64_t scanned = 0;  // how far UnitFinder has looked
        ULONGLONG listedSize = 0;
        FILETIME listedWrite = {};
        UnitFinder finder;
    };
    void Read(const std::wstring& name, Followed& log, FollowOutput& out, bool& more);
    // The unit that starts at `log.shown`, of `shape`, to `out`: from
    // the buffer (the file's bytes from `bufferAt` on, which hold the
    // unit's end) where it lies there, else read again from `file` in pieces.
    void Emit(HANDLE file, const std::wstring& name, const Followed& log, const UnitShape& shape,
              std::uint64_t bufferAt, FollowOutput& out);

    std::wstring path_;
    HANDLE directory_;
    bool fromStart_;
    bool first_ = true;
    bool tooManySaid_ = false;
    std::map<std::wstring, Followed> logs_;
    std::vector<char> buffer_, piece_;
};

}  // namespace upgradelogctl
