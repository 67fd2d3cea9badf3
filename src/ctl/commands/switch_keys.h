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

// A key on or off would write, with the text they would write for it.
struct AskedKey {
    upgradelog::LogKey key;
    std::wstring text;
};

// Whether what on or off asks for (`asked`) holds under the machine's
// policy; `policy` receives what it holds. A key the policy decides holds
// when the policy gives what was asked, read as the DLL reads it (upgrade:
// on or off; a flag, a number, a choice: the same value); until cannot hold
// where the policy switches logging on, since that has no end. False after
// saying which policy value stands in the way and what to do instead
// (Fail): then nothing may be written. A policy that cannot be read decides
// nothing, for the DLL too.
bool PolicyAllows(const std::vector<AskedKey>& asked, upgradelog::PolicyValues& policy);

// Sets `keys` in [log]: logswitch.ini edited through the handle of the
// setting's data directory, which the command's setup made as the DLL makes
// it (access list on old systems included). `switchFile` tells where. False after saying what went
// wrong (Fail).
bool WriteSwitchKeys(const std::vector<SwitchKey>& keys, const Setting& setting, std::wstring& switchFile);

// logswitch.ini of `data` read back as upgradelog.dll reads it, through
// the handle WriteSwitchKeys wrote it through; `keys`, when given, receives
// the keys as written. False after saying why it cannot be read (Fail).
bool ReadSwitchBack(const DataDirectory& data, const std::wstring& switchFile, upgradelog::LogSettings& read,
                    upgradelog::SwitchFileKeys* keys = nullptr);

// What on and off say last: an installation directory they made.
void TellAfterSwitching(const Setting& setting);

}  // namespace upgradelogctl
