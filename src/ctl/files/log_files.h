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

// Why a data directory that is a junction or symbolic link is refused, and
// what to do instead.
inline constexpr wchar_t kLinkedDataDirectory[] =
    L"it is a junction or symbolic link, which upgradelog.dll and upgradelogctl never write, read or delete "
    L"through: make ProgramData a real folder, or point AppPath at an installation directory on the drive where "
    L"the logs should go";

// Why a data directory that is a file is refused, and what to do instead.
inline constexpr wchar_t kFileAtDataDirectory[] =
    L"it is a file, not a folder: move or delete that file; the folder is then made again by the next program "
    L"that loads upgradelog.dll, or when logging is switched on";

// Why the data directory `path` cannot be used (OpenDataDirectory's
// result), as the end of "cannot use <path>: ".
std::wstring WhyDataDirectoryRefused(HRESULT result);

// Why another program keeps the data directory from being opened or
// listed (upgradelog::IsHeld), with what to do next, as the end of a
// sentence.
std::wstring WhyDataDirectoryHeld(HRESULT result);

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

// Why a file could not be opened, as the end of a sentence.
std::wstring ReasonNotOpened(HRESULT result);

// Marks the file of `file` (opened with DELETE access) for deletion: it is
// gone once the last handle to it is closed. Through the handle, so it is
// the file that was opened and checked, whatever its name now leads to.
// NtSetInformationFile, which every system since NT has.
HRESULT DeleteThroughHandle(HANDLE file);

}  // namespace upgradelogctl
