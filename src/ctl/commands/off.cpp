// upgradelogctl.exe: off: upgrade=0, the other keys kept; then what
// upgradelog.dll reads back.
#include "ctl/commands/commands.h"
#include "ctl/commands/switch_keys.h"
#include "ctl/console.h"
#include "ctl/escaping.h"
#include "datadir/log_switch.h"

namespace upgradelogctl {

bool CheckOff(const Arguments&, Setting& setting) {
    return NoneDecidedByPolicy({upgradelog::LogKey::Upgrade}, setting.policy);
}

int RunOff(const Arguments&, Setting& setting) {
    const DataDirectory& data = setting.data;
    std::wstring switchFile;
    if (!WriteSwitchKeys({{upgradelog::KeyInfo(upgradelog::LogKey::Upgrade).name, std::wstring(L"0")}}, data, switchFile)) return kFailed;
    upgradelog::LogSettings read;
    if (!ReadSwitchBack(data, switchFile, read)) return kFailed;
    if (read.upgrade != 0)
        return Fail(L"wrote [log] upgrade=0 in " + Escaped(switchFile.c_str()) + L", but upgradelog.dll would read " +
                    std::to_wstring(read.upgrade) +
                    L": look at the file in Notepad, or delete it, which switches logging off too");
    Out(L"Logging is off: [log] upgrade=0 in " + Escaped(switchFile.c_str()));
    Out(L"Programs that load upgradelog.dll from now on log nothing; a program that is already running keeps what "
        L"it found when it started.");
    TellAfterSwitching(data);
    return kDone;
}

}  // namespace upgradelogctl
