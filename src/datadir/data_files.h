// upgradelog.dll and upgradelogctl.exe: the one way a file in the data directory is opened.
//
// Every file this library or upgradelogctl creates, writes, changes or
// deletes in the data directory goes through these two routines. The
// program writing is often elevated while ordinary users may be able to
// write in the data directory: a link or a junction planted there must never
// turn that write into one on a file someone else chose. So the data
// directory is opened itself, without following a reparse point at its own
// name, and each file is opened relative to that handle, again without
// following one, and checked before anything is done with it. No name is
// checked first and opened afterwards. The levels above the data directory
// are the administrator's and are followed as usual.
#pragma once

#include <windows.h>

#include <winternl.h>

#include "handles.h"
#include "result.h"

namespace upgradelog {

// FILE_STAT_INFORMATION (class 68, from Windows 10 1709), which the
// headers lack: what the standard and attribute tag classes answer
// together, in one call. OpenDataFile asks it first.
constexpr FILE_INFORMATION_CLASS kFileStatInformation = static_cast<FILE_INFORMATION_CLASS>(68);
struct FileStatInformation {
    LARGE_INTEGER fileId;
    LARGE_INTEGER creationTime;
    LARGE_INTEGER lastAccessTime;
    LARGE_INTEGER lastWriteTime;
    LARGE_INTEGER changeTime;
    LARGE_INTEGER allocationSize;
    LARGE_INTEGER endOfFile;
    ULONG fileAttributes;
    ULONG reparseTag;
    ULONG numberOfLinks;
    ACCESS_MASK effectiveAccess;
};

// How a file in the data directory is opened.
struct DataFileOpen {
    ACCESS_MASK access;   // FILE_READ_ATTRIBUTES and SYNCHRONIZE are always added
    ULONG share;          // FILE_SHARE_*
    ULONG disposition;    // FILE_OPEN, FILE_OPEN_IF, FILE_CREATE
    ULONG options = 0;    // added to the open's own: FILE_DELETE_ON_CLOSE
};

// The time one call (a line, a load, a whole command of upgradelogctl) has
// for waiting out other programs, an oplock's holder or another opener's
// byte-range lock: 50 ms by the clock, and never more than 50 naps of a
// millisecond, whether the clock moves or not (one that does not would
// wait forever). Every wait of the call draws on the same time.
// A hold costs the process one budget, not one per call: once a call has
// spent its budget, later calls of the process try once without waiting,
// until one gets through without being refused a wait (GotThrough); then
// waiting is allowed again. A call that was refused a wait and got through
// all the same (a line appended past a held byte) has not seen the hold end.
class WaitBudget {
public:
    // Naps a millisecond and returns true, unless the call's time is spent
    // or a hold outlasted an earlier call's budget and has not ended.
    bool Nap();

    // The call got through. The hold is over, and the next one may be
    // waited out again, only when no wait of this call was refused.
    void GotThrough() const {
        if (!refused_) held_ = false;
    }

    // The budget of the command upgradelogctl runs, which every wait
    // without a budget of its own draws on: one for the whole command,
    // not one per file. NewCommand starts it afresh (and forgets a hold).
    static WaitBudget& ForTheCommand();
    static void NewCommand();

private:
    static bool held_;  // a hold outlasted a budget and no call got through since
    int naps_ = 0;
    bool refused_ = false;  // a Nap of this budget returned false
    DWORD start_ = 0;
};

// How the data directory's handle is used: as the root of relative opens
// only, or for listing its names too.
enum class DirectoryUse {
    // FILE_READ_ATTRIBUTES | SYNCHRONIZE alone: an access that no share
    // mode refuses and that breaks no oplock. A relative open asks nothing
    // of its root handle's access.
    RelativeOpens,
    // FILE_LIST_DIRECTORY besides: another program's share mode that leaves
    // out reading refuses it, and it breaks a directory's oplock.
    Listing,
};

// Opens the folder `path` itself with NtCreateFile, following no link at
// its own name: the data directory, and any folder the tool writes in
// that must not be a link (collect --output). By its whole
// name as CreateFileW would make it: the levels above are the
// administrator's and are followed as usual, a reparse point at its own
// name is opened, not followed, and FILE_COMPLETE_IF_OPLOCKED keeps an
// oplock's holder from making the open wait. While a break is under way,
// or another program's share mode refuses the open, it is tried again
// after a nap, for as long as `wait` (or, without one, the command's
// budget, WaitBudget::ForTheCommand) allows. Whether it is a reparse point
// is asked of its name once the handle is open: the one look that shows
// one on every system, including those whose handle follows a symbolic
// link whatever it is asked.
//   S_OK                  `directory` holds the handle;
//   kRefusedReparsePoint  `path` itself is a junction, a symbolic link or
//                         another reparse point;
//   kRefusedNotDirectory  it is a file;
//   kHeldByOplock         an oplock's holder did not let go in time;
//   HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)
//                         another program's share mode refused it for
//                         the whole time;
//   failure               it cannot be opened (missing, no access...).
HRESULT OpenFolderNoFollow(const wchar_t* path, UniqueFile& directory, DirectoryUse use = DirectoryUse::RelativeOpens,
                           WaitBudget* wait = nullptr);

// The data directory, opened as OpenFolderNoFollow opens a folder: its
// handle is the one every file in it is opened relative to.
inline HRESULT OpenDataDirectory(const wchar_t* path, UniqueFile& directory,
                                 DirectoryUse use = DirectoryUse::RelativeOpens, WaitBudget* wait = nullptr) {
    return OpenFolderNoFollow(path, directory, use, wait);
}

// Held by another program: an oplock's holder or a share mode, past the
// call's time (OpenDataDirectory).
inline bool IsHeld(HRESULT result) {
    return result == kHeldByOplock || result == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
}

// Opens `name` (a plain file name, no separator) in `directory`: a reparse
// point at that name is opened itself, never followed, and a named pipe's
// server could only identify the caller. The file must then be a disk file
// with one name and no reparse point (whether it is on a disk is asked of an
// empty file only: one with bytes, opened in the data directory, is).
// The open never waits for an oplock's holder: while a break of the oplock
// is under way, any read, write or lock through the new handle would wait
// for the holder's acknowledgement, which a user's program need never send.
// So the handle is closed at once unused, and the open tried again after a
// nap, for as long as `wait` (or, without one, the command's budget)
// allows.
//   S_OK                 `file` holds the handle; `size`, when given, the
//                        file's size as the checks read it;
//   kRefusedHardLink     it has more than one name;
//   kRefusedReparsePoint it is a reparse point;
//   kRefusedNotDiskFile  it is not a file on a disk;
//   kRefusedDirectory    it is a directory;
//   kHeldByOplock        an oplock's holder did not let go in time;
//   failure              it cannot be opened (missing for FILE_OPEN...).
// Any refusal leaves `file` empty: nothing was read or written.
HRESULT OpenDataFile(HANDLE directory, const wchar_t* name, const DataFileOpen& how, UniqueFile& file,
                     LONGLONG* size = nullptr, WaitBudget* wait = nullptr);

}  // namespace upgradelog
