#pragma once

#include <windows.h>

#include "path_text.h"

namespace upgradelog {

// On systems before major version 6, replaces the explicit entries of the
// directory's DACL with: deny Everyone nothing, allow Users full access, both
// inherited by files and folders below. Later systems are left alone (0).
// Returns 0 on success or nothing to do, negative when the DACL could not be
// read, built or written, 1 when the new list could not be set up.
HRESULT GrantDirectoryAccess(const Path& path);

}  // namespace upgradelog
