// Where the application keeps its writable data: <install dir>\ProgramData.
#pragma once

#include <windows.h>

#include "path_text.h"

namespace upgradelog {

// Composes the data directory of the module this code is linked into (the
// DLL, or a program) into `path`, creates it with every missing
// parent and grants access on it when this call made it. Returns:
//   negative - no installation directory (`path` untouched) or a directory
//              could not be created (`path` holds the data directory);
//   1        - the data directory was already there (whatever was made
//              above it), or the access grant failed;
//   0        - the data directory was made and the grant succeeded or was
//              not needed.
HRESULT GetDataDirectory(Path& path);

// Where the installation directory was found.
enum class InstallSource { Registry, ModuleFolder };

// The installation directory: registry value AppPath under
// HKLM\SOFTWARE\Vorq when it is an absolute path, else the folder holding
// `module`'s file. A module path that fills the 260-character buffer did
// not fit: no installation directory then.
HRESULT GetInstallDirectory(HMODULE module, Path& path, InstallSource* source = nullptr);

// <installation directory>\ProgramData for `module`, composed without
// touching the disk; `path` is untouched on failure.
HRESULT FindDataDirectory(HMODULE module, Path& path, InstallSource* source = nullptr);

// Reads a REG_SZ or REG_EXPAND_SZ value into `buffer` (capacity `count`
// characters). Rejects other types, odd byte counts and values without a
// terminating zero with ERROR_INVALID_DATA. On success `count` is the number
// of characters stored, terminator included. Returns a Win32 status.
LONG ReadRegistryString(HKEY key, const wchar_t* name, wchar_t* buffer, DWORD& count);

// Creates every missing directory along `path`, shortest prefix first.
// 1 when all were present, 0 when at least one was made, negative on the
// first creation that fails (earlier ones stay). `lastLevelMade`, when
// given, tells whether the last level was made by this call itself.
HRESULT CreateDirectoryTree(const Path& path, bool* lastLevelMade = nullptr);

}  // namespace upgradelog
