// upgradelogctl.exe: the commands, one file each, and the table that names
// them (command_table.cpp). A new command is its own file with a Run
// function, declared here, and one entry in the table.
#pragma once

#include <vector>

#include "ctl/command_line.h"

namespace upgradelogctl {

// The options, named once for the table and for the commands that read
// them (a name misspelt in a command would read as an option not given).
// on's come from the keys' table (ctl/keys_shown.h): its option column.
inline constexpr wchar_t kJsonOption[] = L"--json";            // status
inline constexpr wchar_t kSinceOption[] = L"--since";          // collect
inline constexpr wchar_t kOutputOption[] = L"--output";        // collect
inline constexpr wchar_t kLastOption[] = L"--last";            // collect
inline constexpr wchar_t kOlderThanOption[] = L"--older-than"; // clean
inline constexpr wchar_t kDryRunOption[] = L"--dry-run";       // clean

// The command table, in the order the usage text lists it.
const std::vector<Command>& Commands();

int RunHelp(const Arguments& arguments);     // help.cpp
int RunStatus(const Arguments& arguments);   // status.cpp
int RunOn(const Arguments& arguments);       // on.cpp
int RunOff(const Arguments& arguments);      // off.cpp
int RunCollect(const Arguments& arguments);  // collect.cpp
int RunClean(const Arguments& arguments);    // clean.cpp
int RunVersion(const Arguments& arguments);  // version.cpp

}  // namespace upgradelogctl
