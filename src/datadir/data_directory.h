// upgradelog.dll and upgradelogctl.exe: the installation and data directory.
//
// Where the application keeps its writable data: <install dir>\ProgramData.
#pragma once

#include <windows.h>

#include "handles.h"
#include "datadir/data_files.h"
#include "text/path_text.h"

namespace upgradelog {

// Makes the data directory `path` that FindDataDirectory composed, with
// every missing parent, and on systems before version 6 with the access
// list of GrantDirectoryAccess; `path` is unchanged.
//   S_OK                    made by this call (with its access list, where due);
//   kNothingMade            already there: nothing made or changed at that
//                           level, whatever was made above it;
//   kMadeWithoutAccessList  made, but the access list could not be given;
//   failure                 a level could not be made (levels made before
//                           stay).
HRESULT MakeDataDirectory(const Path& path);

// What reaching the data directory found (ReachDataDirectory).
enum class DataDirectoryState {
    Opened,   // it was there, and is open
    Made,     // it was missing, this call made it, and it is open
    Missing,  // it is not there: not to be made, or it could not be
    Refused,  // a link, a reparse point or a file at its name, or it cannot be opened
    Held,     // another program held it past the call's time (IsHeld)
};

// Whether a missing data directory is made.
enum class Making { MayBeMissing, MakeIfMissing };

// The data directory as ReachDataDirectory left it.
struct ReachedDataDirectory {
    DataDirectoryState state = DataDirectoryState::Missing;
    // Opened: S_OK. Made: MakeDataDirectory's success (S_OK, or
    // kMadeWithoutAccessList). Missing: why it was not found or made
    // (IsNotFound when it is simply not there). Refused and Held: the
    // reason, as OpenDataDirectory gives it.
    HRESULT result = S_OK;
    Path path;          // empty only when no installation directory was found
    UniqueFile handle;  // open for Opened and Made, for relative opens (DirectoryUse::RelativeOpens)
};

// The one way the DLL's load and every command of upgradelogctl reach the
// data directory of `module`: found (FindDataDirectory), opened
// (OpenDataDirectory, on `wait`), and, with Making::MakeIfMissing, made
// when it cannot be opened and opened again. A link or a file at its name,
// or a holder, is never made over. A directory that could not be made is
// tried once more, so that a passing fault leaves it there for the next
// caller. `reached` must be fresh. `view` is the registry view AppPath is
// read from (0: the module's own). Returns `reached.state`.
DataDirectoryState ReachDataDirectory(HMODULE module, Making making, ReachedDataDirectory& reached,
                                      WaitBudget* wait = nullptr, REGSAM view = 0);

// Where an administrator names the installation directory: the value
// AppPath under HKEY_LOCAL_MACHINE\SOFTWARE\Vorq, in the registry view of
// the module's own pointer size.
inline constexpr wchar_t kInstallKey[] = L"SOFTWARE\\Vorq";
inline constexpr wchar_t kInstallValue[] = L"AppPath";

// The characters a registry value or module path is read into, its
// terminating zero included: at most 259 of text (MAX_PATH). The buffers
// hold one more, which stays zero.
inline constexpr DWORD kPathCharacters = MAX_PATH;

// Where the installation directory was found.
enum class InstallSource { Registry, ModuleFolder };

// The installation directory: registry value AppPath under
// HKLM\SOFTWARE\Vorq (in the registry view `view`: 0 is the module's own)
// when it is an absolute path, else the folder holding `module`'s file.
// Forward slashes in the value are read as backslashes, as the system reads
// them in a path, except after the \\?\ prefix, where the system takes
// every character literally. A module path that fills the 260-character buffer did
// not fit: no installation directory then.
//   S_OK     `path` (and `source`, when given) hold the answer;
//   failure  none was found; `path` is untouched.
HRESULT GetInstallDirectory(HMODULE module, Path& path, InstallSource* source = nullptr, REGSAM view = 0);

// <installation directory>\ProgramData for `module`, composed without
// touching the disk.
//   S_OK     `path` (and `source`, when given) hold the answer;
//   failure  no installation directory, or the result would not fit a
//            Path; `path` is untouched.
HRESULT FindDataDirectory(HMODULE module, Path& path, InstallSource* source = nullptr, REGSAM view = 0);

// Reads a REG_SZ or REG_EXPAND_SZ value into `buffer` (capacity `count`
// characters). Rejects other types, odd byte counts and values without a
// terminating zero with ERROR_INVALID_DATA. On success `count` is the number
// of characters stored, terminator included. Returns a Win32 status.
LONG ReadRegistryString(HKEY key, const wchar_t* name, wchar_t* buffer, DWORD& count);

// Creates every missing directory along `path`, shortest prefix first; the
// last level, when this call makes it, with `lastLevel` (may be null).
// Anything present under a prefix's name counts as there, a plain file too.
// A level it made has its attributes reset through a handle of its own,
// which never reaches through a link put in its place.
//   S_OK     at least one level was made;
//   kNothingMade  every level was there;
//   failure  the first creation that failed (levels made before it stay).
// `lastLevelMade`, when given, tells whether the last level was made by
// this call itself.
HRESULT CreateDirectoryTree(const Path& path, SECURITY_ATTRIBUTES* lastLevel = nullptr, bool* lastLevelMade = nullptr);

}  // namespace upgradelog
