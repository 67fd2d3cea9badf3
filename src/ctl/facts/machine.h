// upgradelogctl.exe: facts about this machine and this program's place on
// it: the registry view each build reads, the upgradelog.dll beside the
// tool, the system's version, the computer's name.
#pragma once

#include <windows.h>

#include <string>

namespace upgradelogctl {

bool Is64Bit();  // this build

// The other registry view on a 64-bit system (0 on a 32-bit one), and a
// view as the registry editor shows the key in it.
REGSAM OtherView();
std::wstring KeyShown(REGSAM view);

// The registry key as the registry editor shows it, in the view this build
// reads.
std::wstring RegistryKeyShown();

// The longest path there is, in characters, without its terminating zero.
inline constexpr size_t kLongestPath = 32767;

// <this program's folder>\upgradelog.dll: the DLL this tool is for. Empty
// when this program's own path cannot be had whole: never a path cut short.
std::wstring DllBesideThisProgram();

// What is wrong with the upgradelog.dll next to this program, for the
// support engineer: empty when it is there and of this program's pointer
// size. `missing`, when given, tells whether there is none at all.
std::wstring CheckDllBeside(bool* missing = nullptr);

std::wstring ComputerName();  // "computer" when the system does not say

// For status.txt.
struct MachineFacts {
    std::wstring computer;    // the computer's name
    std::wstring system;      // "Windows 10.0 build 19045, workstation"
    std::wstring dllVersion;  // the file version of the DLL beside the tool, or "none"
};
MachineFacts GatherMachineFacts();

}  // namespace upgradelogctl
