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

#include "../handles.h"

namespace upgradelog {

// Opens the data directory `path` for relative opens (and listing). Its
// name's attributes are looked at too once the handle is open, for systems
// whose handle follows a symbolic link whatever it is asked.
//   S_OK                  `directory` holds the handle;
//   kRefusedReparsePoint  `path` itself is a junction, a symbolic link or
//                         another reparse point;
//   kRefusedNotDirectory  it is a file;
//   failure               it cannot be opened (missing, no access...).
HRESULT OpenDataDirectory(const wchar_t* path, UniqueFile& directory);

// How a file in the data directory is opened.
struct DataFileOpen {
    ACCESS_MASK access;   // FILE_READ_ATTRIBUTES and SYNCHRONIZE are always added
    ULONG share;          // FILE_SHARE_*
    ULONG disposition;    // FILE_OPEN, FILE_OPEN_IF, FILE_CREATE
};

// Opens `name` (a plain file name, no separator) in `directory`: a reparse
// point at that name is opened itself, never followed, and a named pipe's
// server could only identify the caller. The file must then be a disk file
// with one name and no reparse point.
//   S_OK                 `file` holds the handle; `size`, when given, the
//                        file's size as the checks read it;
//   kRefusedHardLink     it has more than one name;
//   kRefusedReparsePoint it is a reparse point;
//   kRefusedNotDiskFile  it is not a file on a disk;
//   kRefusedDirectory    it is a directory;
//   failure              it cannot be opened (missing for FILE_OPEN...).
// Any refusal leaves `file` empty: nothing was read or written.
HRESULT OpenDataFile(HANDLE directory, const wchar_t* name, const DataFileOpen& how, UniqueFile& file,
                     LONGLONG* size = nullptr);

}  // namespace upgradelog
