// Process-wide log state, decided once while the library attaches and only
// read afterwards.
#pragma once

#include <windows.h>

#include <cstdint>

namespace upgradelog {

// Nonzero turns logging on.
extern std::uint32_t LogSwitch;

// This process's log file: the data directory and the file's name in it.
// Both are empty when there is none. Together, with the separator, they
// name a path of at most MAX_PATH - 1 characters.
extern wchar_t LogDirectory[MAX_PATH];
extern wchar_t LogFileName[MAX_PATH];

// Serialises appends within the process; ready only when LogSwitch may be set.
extern CRITICAL_SECTION LogLock;

}  // namespace upgradelog
