// upgradelogctl.exe: what on and off share: [log] keys written in
// logswitch.ini of the data directory, made first when it is missing.
#pragma once

#include <string>
#include <vector>

#include "ctl/commands/reach.h"
#include "ctl/formats/switch_editor.h"
#include "text/log_keys.h"
#include "text/path_text.h"
#include "text/policy_values.h"
#include "text/switch_parser.h"
#include "text/switch_text.h"

namespace upgradelogctl {

// Whether the machine's policy decides none of `keys`, which on or off
// would write; `policy` receives what it holds. False after saying which
// policy value decides one and what to do instead (Fail): then nothing may
// be written. A policy that cannot be read decides nothing, for the DLL
// too.
bool NoneDecidedByPolicy(const std::vector<upgradelog::LogKey>& keys, upgradelog::PolicyValues& policy);

// Sets `keys` in [log]: the data directory made first, exactly as the DLL
// makes it (access list on old systems included), then logswitch.ini edited
// through a handle of it. `data` and `switchFile` tell where. False after
// saying what went wrong (Fail).
bool WriteSwitchKeys(const std::vector<SwitchKey>& keys, DataDirectory& data, std::wstring& switchFile);

// logswitch.ini of `data` read back as upgradelog.dll reads it, through
// the handle WriteSwitchKeys wrote it through; `keys`, when given, receives
// the keys as written. False after saying why it cannot be read (Fail).
bool ReadSwitchBack(const DataDirectory& data, const std::wstring& switchFile, upgradelog::LogSettings& read,
                    upgradelog::SwitchFileKeys* keys = nullptr);

// What on and off say last: an installation directory they made.
void TellAfterSwitching(const DataDirectory& data);

}  // namespace upgradelogctl
