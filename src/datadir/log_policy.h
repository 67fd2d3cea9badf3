// upgradelog.dll and upgradelogctl.exe: the machine's policy for logging,
// read from the registry.
//
// Administrators (Group Policy, or Intune with the administrative template
// in policy/) set REG_DWORD values named as the keys of [log] under
// HKLM\SOFTWARE\Policies\Vorq\upgradelog; each one decides its key,
// whatever logswitch.ini says (text/policy_values.h). Only administrators
// and Group Policy write there, unlike the data directory.
#pragma once

#include <windows.h>

#include "text/policy_values.h"

namespace upgradelog {

// Under HKEY_LOCAL_MACHINE. SOFTWARE\Policies is one key shared by both
// registry views of 64-bit Windows, where Group Policy writes it. It is
// opened in the 64-bit view all the same (kPolicyView): the flag changes
// nothing on a shared key and is ignored by 32-bit Windows, but a system
// that redirects the key (Wine's WoW64 does) would otherwise show a 32-bit
// process another, empty one.
inline constexpr wchar_t kPolicyKey[] = L"SOFTWARE\\Policies\\Vorq\\upgradelog";
inline constexpr REGSAM kPolicyView = KEY_WOW64_64KEY;

// Reads the value of each key whose policy column is Policy; a value of
// another type or size than REG_DWORD, or a number that means nothing for
// its key (PolicyValueUsable), is as if absent.
//   S_OK     the key is there: `policy` holds what it has, perhaps nothing
//   kNoPolicyKey  there is no policy key (the usual case: one failed open)
//   failure  the key is there but cannot be opened: nothing is decided
HRESULT ReadLogPolicy(PolicyValues& policy);

}  // namespace upgradelog
