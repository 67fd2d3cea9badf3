// upgradelogctl.exe: the commands, one file each, and the table that names
// them (command_table.cpp). A new command is its own file with a Run
// function, declared here, and one entry in the table, whose setup the
// runner reaches before the command runs (reach.h).
#pragma once

#include <vector>

#include "ctl/command_line.h"
#include "ctl/commands/reach.h"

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
inline constexpr wchar_t kForOption[] = L"--for";              // follow
inline constexpr wchar_t kFromStartOption[] = L"--from-start"; // follow

// The command table, in the order the usage text lists it.
const std::vector<Command>& Commands();

int RunHelp(const Arguments& arguments, Setting& setting);     // help.cpp
int RunStatus(const Arguments& arguments, Setting& setting);   // status.cpp
int RunOn(const Arguments& arguments, Setting& setting);       // on.cpp
int RunOff(const Arguments& arguments, Setting& setting);      // off.cpp
int RunCollect(const Arguments& arguments, Setting& setting);  // collect.cpp
int RunClean(const Arguments& arguments, Setting& setting);    // clean.cpp
int RunFollow(const Arguments& arguments, Setting& setting);   // follow.cpp
int RunVersion(const Arguments& arguments, Setting& setting);  // version.cpp

// The checks of on and off, before their setup makes the data directory:
// none of the keys they would write is the machine's policy's (switch_keys.h).
bool CheckOn(const Arguments& arguments, Setting& setting);   // on.cpp
bool CheckOff(const Arguments& arguments, Setting& setting);  // off.cpp

}  // namespace upgradelogctl
