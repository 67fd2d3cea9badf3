// upgradelog.dll and upgradelogctl.exe: logswitch.ini and upgrade_<pid>.log.
//
// The files this library keeps in the data directory: the switch file that
// turns logging on, and one log file per process. Their names, and how the
// switch is read, live only here: the DLL's attach work and upgradelogctl
// both call this code, so the tool's answer is the DLL's.
#pragma once

#include <windows.h>

#include <cstdint>

#include "path_text.h"
#include "switch_text.h"

namespace upgradelog {

// <data directory>\logswitch.ini, a private-profile (INI) file:
//   [log]
//   upgrade=1
//   timestamps=1                   (optional: each line starts with a time)
//   maxsize=50                     (optional: megabytes a log may reach)
//   until=2026-12-16T10:32:05Z     (optional: loads from then on log nothing)
// The keys besides upgrade are named and read in switch_text.h.
inline constexpr wchar_t kSwitchFileName[] = L"logswitch.ini";
inline constexpr wchar_t kSwitchSection[] = L"log";
inline constexpr wchar_t kSwitchKey[] = L"upgrade";

// Every log file's name matches this pattern: upgrade_<pid>.log.
inline constexpr wchar_t kLogFilePattern[] = L"upgrade_*.log";

// `directory` + "\logswitch.ini" as plain text (no separator is added or
// dropped). False, with `path` unchanged, when it would not fit.
bool SwitchFilePath(const Path& directory, Path& path);

// [log] upgrade= as the system's profile reader gives it: a leading whole
// number (-1 reads as 4294967295), and 0 for a missing file, section or key
// or a value that does not start with a number. Nonzero turns logging on.
std::uint32_t ReadLogSwitch(const Path& switchFile);

// When reading [log] (ReadLogSettings) reads the keys besides upgrade.
enum class OtherKeys {
    WhenOn,  // only when upgrade is nonzero: a load with logging off reads the file once
    Always,  // for upgradelogctl, which shows them all
};

// [log] of the switch file: upgrade as ReadLogSwitch reads it, then the
// other keys with one more read of the whole section (the first 1,023
// characters of its entries, the same for the DLL and the tool).
void ReadLogSettings(const Path& switchFile, OtherKeys when, LogSettings& settings);

// Appends "\upgrade_<pid>.log", the pid in signed decimal. False, with
// `path` unchanged, when it would not fit.
bool AppendLogFileName(Path& path, DWORD processId);

}  // namespace upgradelog
