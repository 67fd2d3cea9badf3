// upgradelogctl.exe: facts about this machine and this program's place on
// it: the registry view each build reads, the upgradelog.dll beside the
// tool, the system's version, the computer's name.
#pragma once

#include <windows.h>

#include <string>

namespace upgradelogctl {

bool Is64Bit();  // this build

// A view as the registry editor shows the key in it.
std::wstring KeyShown(REGSAM view);

// The registry view the tool reads AppPath from: that of the upgradelog.dll
// beside it, whichever build the tool itself is, since that DLL is the one
// whose installation the tool switches; with no usable DLL beside it, the
// tool's own.
// Its sentence: views/, WhyThisView.
struct RegistryView {
    REGSAM flag = 0;          // KEY_WOW64_32KEY, KEY_WOW64_64KEY, or 0 where there is one view
    bool fromDll = false;     // chosen by the DLL beside the tool
    int dllBits = 0;          // that DLL's pointer size (32, 64), 0 when there is none usable
    bool dllMissing = false;  // there is no DLL beside the tool at all
};
RegistryView ChooseRegistryView();

// The view of the other pointer size than `view` on a 64-bit system, 0 on
// a 32-bit one.
REGSAM OtherViewThan(REGSAM view);

// The longest path there is, in characters, without its terminating zero.
inline constexpr size_t kLongestPath = 32767;

// <this program's folder>\upgradelog.dll: the DLL this tool is for. Empty
// when this program's own path cannot be had whole: never a path cut short.
std::wstring DllBesideThisProgram();

// The upgradelog.dll next to this program: usable when it is there, a
// 32-bit or 64-bit Windows DLL (ChooseRegistryView follows its pointer
// size), else what is wrong with it (its sentence: views/,
// DllBesideProblem).
struct DllBeside {
    enum class State { Usable, PathTooLong, Missing, NotWindowsDll, OtherProcessor };
    State state = State::Missing;
    int bits = 0;       // Usable: 32 or 64
    std::wstring path;  // where it is looked for; empty for PathTooLong
};
DllBeside LookAtDllBeside();

// The file version of the DLL beside this program ("6.1.0.0"), "none", or
// "unknown" with why.
std::wstring DllVersion();

std::wstring ComputerName();  // "computer" when the system does not say

// This program's full path, and whether "upgradelogctl" typed at a prompt
// in the current folder starts this very program (cmd looks in the current
// folder, then in each folder of PATH).
struct ToolStart {
    std::wstring path;
    bool byName = false;
};
ToolStart LookAtToolStart();

// For status.txt.
struct MachineFacts {
    std::wstring computer;    // the computer's name
    std::wstring system;      // "Windows 10.0 build 19045, workstation"
    std::wstring dllVersion;  // the file version of the DLL beside the tool, or "none"
};
MachineFacts GatherMachineFacts();

}  // namespace upgradelogctl
