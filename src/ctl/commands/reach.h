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

// Runs `command`: its check, then its setup, then the command with what the
// setup reached. A setup that cannot be reached fails the command before it
// runs (exit 1), after saying why (ReachForCommand).
int RunCommand(const Command& command, const Arguments& arguments);

// The setup of a command that works in the data directory: says each
// problem of placement ("Warning: ..."), before anything is done; then
// reaches the data directory as the DLL does (upgradelog::
// ReachDataDirectory): found, opened, made with Making::MakeIfMissing.
// False, after saying why (Fail), when the installation the update programs
// use cannot be told (as status says: Uncertain); when there is no
// installation directory; when Making::MakeIfMissing would write a switch
// that no update program reads (no DLL beside this program and no
// AppPath); when the data directory cannot be made; when it cannot be
// opened or is refused; or when another program holds it past the call's
// time (named, with what to do).
bool ReachForCommand(upgradelog::Making making, Setting& setting);

}  // namespace upgradelogctl
