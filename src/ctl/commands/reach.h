// upgradelogctl.exe: how a command that changes or reads the data directory
// gets there: problems of placement said first, then the directory found
// as the DLL finds it, made when asked, and opened; or why not.
#pragma once

#include <string>

#include "handles.h"

namespace upgradelogctl {

// How a command needs the data directory.
enum class Reach {
    MayBeMissing,   // a missing one leaves the handle empty (clean, collect)
    MakeIfMissing,  // made as the DLL makes it, access list included (on, off)
};

// The data directory a command works in.
struct DataDirectory {
    std::wstring path;
    upgradelog::UniqueFile handle;  // empty only when Reach::MayBeMissing found none
    bool installMade = false;       // Reach::MakeIfMissing made the installation directory too
};

// Says each problem of placement ("Warning: ..."), before anything is done.
// Then reaches the data directory as the DLL does (upgradelog::
// ReachDataDirectory): found, opened, made when asked. False, after saying
// why (Fail), when there is no installation directory; when
// Reach::MakeIfMissing would write a switch that no update program reads
// (no DLL beside this program and no AppPath); when the data directory
// cannot be made; when it cannot be opened or is refused; or when another
// program holds it past the call's time (named, with what to do).
bool ReachDataDirectory(Reach how, DataDirectory& data);

}  // namespace upgradelogctl
