// upgradelogctl.exe: the data directory and its files as the tool reaches
// them. The tool usually runs elevated while ordinary users may write in
// the data directory, so the directory is opened once (data_files.h) and
// every file is opened relative to that handle, never by a name checked
// before: a link planted under a file's name is refused, not read, written
// or deleted.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "handles.h"

namespace upgradelogctl {

// A file of the data directory: its name, size and last write.
struct LogFileFacts {
    std::wstring name;
    ULONGLONG size = 0;
    FILETIME lastWrite = {};
};

// The names the listing's pattern (upgrade_*.log) matches in the data
// directory `path`, listed through a handle of the folder itself, opened
// for listing as OpenDataDirectory opens it: bounded by the call's 50 ms
// and never followed through a link at its name.
struct Listing {
    std::vector<LogFileFacts> logs;    // the library's own logs (IsLogFileName), in no order
    std::vector<std::wstring> others;  // anything else the pattern matches, folders included
};
// Only for showing and naming: what is read, written or deleted is opened
// with OpenInDataDirectory, which checks what it is.
//   S_OK     `listing` holds the answer;
//   failure  no listing could be made (held: upgradelog::IsHeld; refused
//            or missing: OpenDataDirectory's reasons); `listing` is empty.
HRESULT ListDataDirectory(const std::wstring& path, Listing& listing);

// Opens the file `name` (a log, or logswitch.ini) in `directory` through
// OpenDataFile, with `access` (FILE_READ_ATTRIBUTES is added) and `share`,
// and fills `facts` (name, size, last write) from the opened handle.
//   S_OK     `file` and `facts` hold the answer;
//   failure  the refusals of data_files.h or the OS's reason.
HRESULT OpenInDataDirectory(HANDLE directory, const std::wstring& name, ACCESS_MASK access, ULONG share,
                            upgradelog::UniqueFile& file, LogFileFacts& facts);

// Which file a handle is, on its volume (FileInternalInformation).
HRESULT FileIndexOf(HANDLE file, LONGLONG& index);

// Deletes the file `name` of `directory`, which must still be the file
// whose index is `index`: opened again, relative to the directory's handle,
// with FILE_DELETE_ON_CLOSE, so that nothing waits for an oplock's holder
// (the open completes while a break is under way, FILE_COMPLETE_IF_OPLOCKED,
// and is tried again within the command's budget). A file that took the
// name meanwhile is unmarked and left alone. The file is gone once every
// handle to it is closed: the caller looks whether its name is gone.
//   S_OK                the file is marked, and its handle closed;
//   kReplacedMeanwhile  another file had the name: left alone;
//   failure             the open's reasons (kHeldByOplock: held past the
//                       command's budget; a sharing violation: in use).
HRESULT DeleteInDataDirectory(HANDLE directory, const std::wstring& name, LONGLONG index);

// Whether the file `name` of `directory` has the read-only attribute, which
// makes Windows refuse every open that writes it and its deletion with
// "access is denied", to an administrator too. Opened with attribute
// access alone (OpenDataFile), which no share mode or oplock holds up;
// false when it cannot be told.
bool HasReadOnlyAttribute(HANDLE directory, const std::wstring& name);

// How much of a log collect takes: at most its last `most` bytes of
// `size`. The file pointer of `file` is set where that part begins.
struct LogPart {
    ULONGLONG offset = 0;     // the bytes before it are left out
    ULONGLONG length = 0;
    ULONGLONG allocated = 0;  // what the file takes on the disk
};
//   S_OK     `part` holds the answer;
//   failure  the file could not be queried or its pointer moved.
HRESULT PartToCollect(HANDLE file, ULONGLONG size, ULONGLONG most, LogPart& part);

// A file whose allocated size is far below its length (a sparse file, most
// of it never written): less than a sixteenth of it on the disk.
inline bool IsMostlyHoles(const LogPart& part, ULONGLONG size) { return size >= 65536 && part.allocated < size / 16; }

}  // namespace upgradelogctl
