#pragma once

#include <windows.h>

#include "path_text.h"

namespace upgradelog {

// On systems before major version 6, replaces the explicit entries of the
// directory's DACL with: deny Everyone nothing, allow Users full access, both
// inherited by files and folders below; inheritance from the parent goes on.
//   S_OK     the list was written;
//   S_FALSE  version 6 or later: nothing read, nothing changed;
//   failure  the DACL could not be read (or the directory has none, as on a
//            volume without security), built or written; nothing changed.
HRESULT GrantDirectoryAccess(const Path& path);

}  // namespace upgradelog
