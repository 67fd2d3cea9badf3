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

// Marks the file of `file` (opened with DELETE access) for deletion: it is
// gone once the last handle to it is closed. Through the handle, so it is
// the file that was opened and checked, whatever its name now leads to.
// NtSetInformationFile, which every system since NT has.
HRESULT DeleteThroughHandle(HANDLE file);

}  // namespace upgradelogctl
