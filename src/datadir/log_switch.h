// upgradelog.dll and upgradelogctl.exe: logswitch.ini and upgrade_<pid>.log.
//
// The files this library keeps in the data directory: the switch file that
// turns logging on, and one log file per process. Their names, and how the
// switch is read, live only here: the DLL's attach work and upgradelogctl
// both call this code, so the tool's answer is the DLL's.
#pragma once

#include <windows.h>

#include <cstdint>

#include "text/path_text.h"
#include "text/switch_parser.h"
#include "text/switch_text.h"

#include "datadir/data_files.h"

namespace upgradelog {

// <data directory>\logswitch.ini, a private-profile (INI) file:
//   [log]
//   upgrade=1
//   ...
// Its keys are the table of text/log_keys.h.
inline constexpr wchar_t kSwitchFileName[] = L"logswitch.ini";
inline constexpr wchar_t kSwitchSection[] = L"log";

// Every log file's name matches this pattern: upgrade_<pid>.log.
inline constexpr wchar_t kLogFilePattern[] = L"upgrade_*.log";

// `directory` + "\logswitch.ini" as plain text (no separator is added or
// dropped). False, with `path` unchanged, when it would not fit.
bool SwitchFilePath(const Path& directory, Path& path);

// Reads [log] of logswitch.ini through `directory`, the data directory as
// OpenDataDirectory opened it, as data_files.h opens files there: a link,
// a reparse point, a folder or anything but a file on a disk is refused,
// and so is a file of more than kMostSwitchFileBytes, before a byte of it
// is read. The bytes are read as the system's profile reader reads them
// (switch_parser.h), in the process and with a small buffer.
//   S_OK                   read: `settings` as the file says;
//   kNoSwitchFile          there is no logswitch.ini;
//   kRefusedTooLarge       larger than kMostSwitchFileBytes;
//   kRefusedNotText        not text the reader reads;
//   kHeldByOplock          another program holds it and did not let go
//                          within the call's time (data_files.h);
//   the refusals of data_files.h, or the OS's reason it cannot be opened
//   or read.
// On anything but S_OK `settings` is all off: logging stays off. `keys`,
// when given, receives the keys as written, for showing them. `wait`, when
// given, is the call's budget (WaitBudget).
HRESULT ReadLogSettings(HANDLE directory, LogSettings& settings, SwitchFileKeys* keys = nullptr,
                        WaitBudget* wait = nullptr);

// Whether `name` is one that this library gives a log: "upgrade_", one or
// more decimal digits, ".log", compared as the file system compares names
// (without regard to case). Anything else the listing's pattern matches
// (upgrade_.log, upgrade_12a.log, upgrade_1<U+00A0>.log) was put there by
// someone else.
bool IsLogFileName(const wchar_t* name);

// Appends "\upgrade_<pid>.log", the pid in signed decimal. False, with
// `path` unchanged, when it would not fit.
bool AppendLogFileName(Path& path, DWORD processId);

}  // namespace upgradelog
