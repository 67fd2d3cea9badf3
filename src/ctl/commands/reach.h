// upgradelogctl.exe: a command's setup (its row's Setup), reached once
// before it runs: problems of placement said first, then the data directory
// found as the DLL finds it, made when the row asks, and opened; or why
// not, and the command does not run.
#pragma once

#include <windows.h>

#include <string>

#include "ctl/command_line.h"
#include "ctl/facts/report.h"
#include "datadir/data_directory.h"
#include "handles.h"
#include "text/policy_values.h"

namespace upgradelogctl {

// The data directory a command works in.
struct DataDirectory {
    std::wstring path;
    upgradelog::UniqueFile handle;  // empty only when Setup::DataDirectory found none
    bool installMade = false;       // Setup::MadeDataDirectory made the installation directory too
    // What reaching it found: Opened or Made with S_OK (or the making's
    // success), Missing with why (IsNotFound when it is simply not there).
    upgradelog::DataDirectoryState state = upgradelog::DataDirectoryState::Missing;
    HRESULT result = S_OK;
};

// What a command's setup reached, handed to its check and its run.
struct Setting {
    Report placement;                 // Setup::Placement and after: the installation, the problems of placement
    DataDirectory data;               // Setup::DataDirectory and Setup::MadeDataDirectory
    upgradelog::PolicyValues policy;  // what the command's check read of the machine's policy (on, off)
};

// Runs `command`: its check, then its needs (Needs), then the command with
// what they reached. A need that does not hold fails the command before it
// runs (exit 1), after saying why; with kGently the command runs and the
// tool exits 1 after it.
int RunCommand(const Command& command, const Arguments& arguments);

// The first of `needs` that `placement` does not meet, as its result code;
// S_OK when it meets them all.
//   kCertainInstallation, placement.uncertain  -> kInstallationUncertain
//   kReadByTheDll, placement.toolAlone          -> kNoProgramReadsTheSwitch
//   kPlacement or kDataDirectory alone, anything -> S_OK
HRESULT PlacementRefusal(Needs needs, const Report& placement);

// `needs` reached into `setting`: S_OK, or the refusal (PlacementRefusal's,
// kNoInstallationDirectory, kDataDirectoryNotMade, kDataDirectoryHeld,
// kDataDirectoryRefused, with the data directory's own result in
// setting.data.result), not yet said. With kDataDirectory or
// kMadeDataDirectory the problems of placement are said first ("Warning:
// ..."), but for a missing installation directory that the command makes,
// which it says once made (TellAfterSwitching).
HRESULT ReachNeeds(Needs needs, Setting& setting);

}  // namespace upgradelogctl
