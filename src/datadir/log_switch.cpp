// upgradelog.dll and upgradelogctl.exe: the switch file and the log file names, and how the switch is read.
#include "log_switch.h"

namespace upgradelog {

bool SwitchFilePath(const Path& directory, Path& path) {
    Path result = directory;
    if (!result.Append(L'\\') || !result.Append(kSwitchFileName)) return false;
    path = result;
    return true;
}

std::uint32_t ReadLogSwitch(const Path& switchFile) {
    return ::GetPrivateProfileIntW(kSwitchSection, kSwitchKey, 0, switchFile.c_str());
}

void ReadLogSettings(const Path& switchFile, OtherKeys when, LogSettings& settings) {
    settings = LogSettings();
    settings.upgrade = ReadLogSwitch(switchFile);
    if (settings.upgrade == 0 && when == OtherKeys::WhenOn) return;
    // Far more than the keys need, and under a page of stack: a frame of
    // more than a page would be probed page by page during the load.
    wchar_t entries[1024];
    const DWORD length = ::GetPrivateProfileSectionW(kSwitchSection, entries, 1024, switchFile.c_str());
    ParseLogSection(entries, length, settings);
}

bool AppendLogFileName(Path& path, DWORD processId) {
    Path result = path;
    if (!result.Append(L"\\upgrade_") || !AppendDecimal(result, static_cast<int>(processId)) ||
        !result.Append(L".log"))
        return false;
    path = result;
    return true;
}

}  // namespace upgradelog
