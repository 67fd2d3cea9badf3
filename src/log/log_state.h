// Process-wide log state, decided once while the library attaches and only
// read afterwards.
#pragma once

#include <windows.h>

#include <cstdint>

namespace upgradelog {

// Nonzero turns logging on.
extern std::uint32_t LogSwitch;

// Full path of this process's log file; empty when there is none.
extern wchar_t LogFilePath[MAX_PATH];

// Serialises appends within the process; ready only when LogSwitch may be set.
extern CRITICAL_SECTION LogLock;

}  // namespace upgradelog
