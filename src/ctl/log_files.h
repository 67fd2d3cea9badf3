// The log files of the data directory as collect and clean reach them. The
// tool usually runs elevated while ordinary users may write in the data
// directory, so the directory is opened once (data_files.h) and every log is
// opened relative to that handle, never by a name checked before: a link
// planted under a log's name is refused, not read, written or deleted.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "handles.h"
#include "report.h"

namespace upgradelogctl {

// Opens the data directory `path`, as OpenDataDirectory does. On failure
// `why` holds the reason for the support engineer, as the end of
// "cannot use <path>: ".
HRESULT OpenLogDirectory(const std::wstring& path, upgradelog::UniqueFile& directory, std::wstring& why);

// The names of the log files (upgrade_*.log) in `path`, as listed now. Only
// names: each is opened with OpenInDataDirectory, which checks what it is.
std::vector<std::wstring> ListLogNames(const std::wstring& path);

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
