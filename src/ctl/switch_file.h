// upgradelogctl's side of logswitch.ini: the file read and rewritten
// through a handle of the data directory, its [log] section edited in
// memory so that every other line stays as it was.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "switch_editor.h"

namespace upgradelogctl {

// The file's bytes are not text the system's profile reader reads as it is
// (UTF-16 without a byte-order mark, or zero bytes): left untouched.
constexpr HRESULT kSwitchFileNotText = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0310);
// Larger than any settings file: left untouched.
constexpr HRESULT kSwitchFileTooLarge = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0311);

// Applies `keys` to [log] in logswitch.ini of the data directory open as
// `dataDirectory` (OpenDataDirectory), creating the file when it is
// missing. The file is opened as data_files.h says, so a link is refused,
// not written through.
//   S_OK     written (or already as asked: nothing to write);
//   failure  the refusals of data_files.h, kSwitchFileNotText,
//            kSwitchFileTooLarge, or the OS's reason; the file is as it was,
//            unless the write itself failed half way.
HRESULT EditSwitchFile(HANDLE dataDirectory, const std::vector<SwitchKey>& keys);

// The bytes of logswitch.ini in the data directory open as `dataDirectory`,
// read through the same kind of handle, for a look at its encoding. S_OK,
// or a failure as above (ERROR_FILE_NOT_FOUND when there is none).
HRESULT ReadSwitchFile(HANDLE dataDirectory, std::string& bytes);

}  // namespace upgradelogctl
