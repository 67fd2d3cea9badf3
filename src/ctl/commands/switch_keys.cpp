// upgradelogctl.exe: WriteSwitchKeys and TellAfterSwitching, for on and off.
#include "ctl/commands/switch_keys.h"

#include "ctl/console.h"
#include "ctl/escaping.h"
#include "ctl/files/switch_file.h"
#include "ctl/results.h"
#include "datadir/log_switch.h"

namespace upgradelogctl {

bool WriteSwitchKeys(const std::vector<SwitchKey>& keys, DataDirectory& data, upgradelog::Path& switchFile) {
    if (!ReachDataDirectory(Reach::MakeIfMissing, data)) return false;
    upgradelog::Path path;
    path.Assign(data.path.c_str());
    upgradelog::SwitchFilePath(path, switchFile);
    const std::wstring shown = Escaped(switchFile.c_str());
    const HRESULT edited = EditSwitchFile(data.handle.get(), keys);
    if (edited == kSwitchFileUtf16NoMark || edited == kSwitchFileUtf16BigEndian || edited == upgradelog::kRefusedNotText ||
        edited == upgradelog::kRefusedTooLarge) {
        Fail(L"left " + shown + L" untouched: " + ReasonForResult(edited));
        return false;
    }
    if (FAILED(edited)) {
        Fail(L"cannot write " + shown + L": " + ReasonForResult(edited));
        return false;
    }
    return true;
}

bool ReadSwitchBack(const DataDirectory& data, const upgradelog::Path& switchFile, upgradelog::LogSettings& read) {
    upgradelog::Path directory;
    directory.Assign(data.path.c_str());
    const HRESULT result = upgradelog::ReadLogSettings(directory, read);
    if (FAILED(result)) {
        Fail(L"cannot read back " + Escaped(switchFile.c_str()) + L": " + ReasonForResult(result));
        return false;
    }
    return true;
}

void TellAfterSwitching(const DataDirectory& data) {
    if (data.installMade) {
        upgradelog::Path install;
        install.Assign(data.path.c_str());
        upgradelog::RemoveFileSpec(install);
        Out(L"The installation directory " + Escaped(install.c_str()) + L" was missing and has been made.");
    }
}

}  // namespace upgradelogctl
