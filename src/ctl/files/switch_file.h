// upgradelogctl.exe: the tool's side of logswitch.ini: the file read and
// rewritten through a handle of the data directory, its [log] section
// edited in memory (formats/switch_editor.h) so that every other line stays
// as it was.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ctl/formats/switch_editor.h"

namespace upgradelogctl {

// Applies `keys` to [log] in logswitch.ini of the data directory open as
// `dataDirectory` (OpenDataDirectory), creating the file when it is
// missing. The file is opened as data_files.h says, so a link is refused,
// not written through.
//   S_OK     written (or already as asked: nothing to write);
//   kSwitchFileUtf16NoMark, kSwitchFileUtf16BigEndian (results.h),
//            kRefusedNotText, kRefusedTooLarge
//            (result.h): the file is left as it was;
//   kSwitchFileHalfWritten  the write failed half way and the old bytes
//            could not be put back;
//   failure  the refusals of data_files.h, or the OS's reason; the file is
//            as it was (a write that failed half way is undone).
HRESULT EditSwitchFile(HANDLE dataDirectory, const std::vector<SwitchKey>& keys);

// The bytes of logswitch.ini in the data directory open as `dataDirectory`,
// read through the same kind of handle, for a look at its encoding. S_OK,
// or a failure as above (ERROR_FILE_NOT_FOUND when there is none).
HRESULT ReadSwitchFile(HANDLE dataDirectory, std::string& bytes);

// Why the system's reader cannot read `bytes` as text: kSwitchFileUtf16NoMark,
// kSwitchFileUtf16BigEndian, kRefusedNotText, or S_OK when it can.
HRESULT SwitchFileTextProblem(const std::string& bytes);

}  // namespace upgradelogctl
