// upgradelogctl.exe: off: upgrade=0, the other keys kept; then what
// upgradelog.dll reads back.
#include "ctl/commands/commands.h"
#include "ctl/commands/switch_keys.h"
#include "ctl/console.h"
#include "ctl/escaping.h"
#include "ctl/views/views.h"
#include "datadir/log_switch.h"

namespace upgradelogctl {

bool CheckOff(const Arguments&, Setting& setting) {
    return PolicyAllows({{upgradelog::LogKey::Upgrade, L"0"}}, setting.policy);
}

int RunOff(const Arguments&, Setting& setting) {
    const DataDirectory& data = setting.data;
    // The policy keeps logging off (the check let nothing else through):
    // what was asked holds, and the file is left as it is.
    if (setting.policy.Decides(upgradelog::LogKey::Upgrade)) {
        Out(L"Logging is off: " + PolicyGives(setting.policy, upgradelog::LogKey::Upgrade) +
            L"; logswitch.ini is left as it is");
        Out(L"Programs that load upgradelog.dll from now on log nothing; a program that is already running keeps "
            L"what it found when it started.");
        TellAfterSwitching(setting);
        return kDone;
    }
    std::wstring switchFile;
    if (!WriteSwitchKeys({{upgradelog::KeyInfo(upgradelog::LogKey::Upgrade).name, std::wstring(L"0")}}, setting, switchFile)) return kFailed;
    upgradelog::LogSettings read;
    if (!ReadSwitchBack(data, switchFile, read)) return kFailed;
    if (read.upgrade != 0)
        return Fail(L"wrote [log] upgrade=0 in " + Escaped(switchFile.c_str()) + L", but upgradelog.dll would read " +
                    std::to_wstring(read.upgrade) +
                    L": look at the file in Notepad, or delete it, which switches logging off too");
    Out(L"Logging is off: [log] upgrade=0 in " + Escaped(switchFile.c_str()));
    Out(L"Programs that load upgradelog.dll from now on log nothing; a program that is already running keeps what "
        L"it found when it started.");
    TellAfterSwitching(setting);
    return kDone;
}

}  // namespace upgradelogctl
