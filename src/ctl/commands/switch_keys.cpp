// upgradelogctl.exe: WriteSwitchKeys and TellAfterSwitching, for on and off.
#include "ctl/commands/switch_keys.h"

#include "ctl/console.h"
#include "ctl/escaping.h"
#include "ctl/views/views.h"
#include "ctl/files/log_files.h"
#include "ctl/files/switch_file.h"
#include "ctl/results.h"
#include "ctl/facts/report.h"
#include "ctl/keys_shown.h"
#include "datadir/data_files.h"
#include "datadir/log_policy.h"
#include "datadir/log_switch.h"

namespace upgradelogctl {

bool PolicyAllows(const std::vector<AskedKey>& asked, upgradelog::PolicyValues& policy) {
    if (upgradelog::ReadLogPolicy(policy) != S_OK) return true;
    upgradelog::LogSettings given;  // what the policy gives, read as the DLL reads it
    upgradelog::ApplyPolicy(policy, given);
    const bool onByPolicy = policy.Decides(upgradelog::LogKey::Upgrade) && given.upgrade != 0;
    for (const AskedKey& key : asked) {
        if (key.key == upgradelog::LogKey::Until && onByPolicy) {
            // Checked before the setup gathers the placement, which holds the tool's start.
            Fail(RefusedByPolicy(policy, key.key, LookAtToolStart()));
            return false;
        }
        if (!policy.Decides(key.key)) continue;
        const bool same = key.key == upgradelog::LogKey::Upgrade
                              ? (given.upgrade != 0) == (key.text != L"0")
                              : KeyValue(key.key, given, std::wstring()).text == key.text;
        if (!same) {
            Fail(RefusedByPolicy(policy, key.key, LookAtToolStart()));
            return false;
        }
    }
    return true;
}

bool WriteSwitchKeys(const std::vector<SwitchKey>& keys, const Setting& setting, std::wstring& switchFile) {
    const DataDirectory& data = setting.data;
    switchFile = data.path + L"\\" + upgradelog::kSwitchFileName;
    const HRESULT edited = EditSwitchFile(data.handle.get(), keys);
    if (FAILED(edited)) {
        // Access denied by the file's read-only attribute: elevation would not help.
        const bool readOnly = edited == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) &&
                              HasReadOnlyAttribute(data.handle.get(), upgradelog::kSwitchFileName);
        Fail(SwitchNotWritten(edited, switchFile, readOnly, setting.placement.toolStart));
        return false;
    }
    return true;
}

bool ReadSwitchBack(const DataDirectory& data, const std::wstring& switchFile, upgradelog::LogSettings& read,
                    upgradelog::SwitchFileKeys* keys) {
    // Through the handle the keys were written through: never by name again.
    const HRESULT result = upgradelog::ReadLogSettings(data.handle.get(), read, keys);
    if (FAILED(result)) {
        Fail(SwitchNotReadBack(result, switchFile));
        return false;
    }
    return true;
}

void TellAfterSwitching(const Setting& setting) {
    if (setting.data.installMade) Out(Escaped(InstallDirectoryMade(setting.placement)));
}

}  // namespace upgradelogctl
