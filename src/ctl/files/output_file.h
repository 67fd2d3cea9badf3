// upgradelogctl.exe: the file collect writes its archive to, made new and
// never through a link: the tool often runs elevated, and the place named
// with --output may be a folder where users can plant a junction.
#pragma once

#include <windows.h>

#include <string>

#include "handles.h"

namespace upgradelogctl {

// Opens `path` as a folder to make the archive in: the folder itself, a
// junction or symbolic link at its name opened, never followed (as the data
// directory is opened, upgradelog::OpenFolderNoFollow).
//   S_OK                              a folder: `folder` holds its handle;
//   upgradelog::kRefusedReparsePoint  a junction or symbolic link;
//   upgradelog::kRefusedNotDirectory  a file;
//   failure                           no such folder, or it cannot be opened.
HRESULT OpenOutputFolder(const std::wstring& path, upgradelog::UniqueFile& folder);

// Makes the file `name` (no separator) new, relative to `folder`, opened by
// OpenOutputFolder. Never over a file or a link that is there (FILE_CREATE),
// and a link at the name is never followed; read, write and delete access,
// shared with no one.
//   S_OK     `file` holds the new file;
//   failure  HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) or ERROR_ALREADY_EXISTS
//            when the name is taken; the system's reason otherwise.
HRESULT CreateNewFile(HANDLE folder, const std::wstring& name, upgradelog::UniqueFile& file);

}  // namespace upgradelogctl
