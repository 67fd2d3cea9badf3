// upgradelogctl.exe: on [--for <N>h|<N>d] [--timestamps] [--max-size <MB>]:
// upgrade=1 and the keys given, with those not given removed; then what
// upgradelog.dll reads back.
#include <optional>
#include <string>
#include <vector>

#include "ctl/commands/commands.h"
#include "ctl/commands/switch_keys.h"
#include "ctl/console.h"
#include "ctl/escaping.h"
#include "datadir/log_switch.h"

namespace upgradelogctl {

int RunOn(const Arguments& arguments) {
    const FileTimeTicks duration = arguments.Value(L"--for").ticks;
    const bool timestamps = arguments.Has(L"--timestamps");
    const std::uint32_t maxSizeMB = arguments.Value(L"--max-size").number;  // 0: no limit
    const FileTimeTicks until = duration != 0 ? Now() + duration : 0;
    const auto keyText = [](bool present, const std::wstring& text) {
        return present ? std::optional<std::wstring>(text) : std::nullopt;
    };
    const std::vector<SwitchKey> keys = {
        {upgradelog::kSwitchKey, std::wstring(L"1")},
        {upgradelog::kUntilKey, keyText(until != 0, until != 0 ? UntilText(until) : L"")},
        {upgradelog::kTimestampsKey, keyText(timestamps, L"1")},
        {upgradelog::kMaxSizeKey, keyText(maxSizeMB != 0, std::to_wstring(maxSizeMB))},
    };
    DataDirectory data;
    upgradelog::Path switchFile;
    if (!WriteSwitchKeys(keys, data, switchFile)) return kFailed;

    // What the DLL will read, read as it reads it.
    upgradelog::LogSettings read;
    if (!ReadSwitchBack(data, switchFile, read)) return kFailed;
    if (read.upgrade == 0 || read.timestamps != timestamps || read.maxSizeMB != maxSizeMB ||
        (until != 0) != (read.until == upgradelog::UntilKey::Valid))
        return Fail(L"wrote [log] in " + Escaped(switchFile.c_str()) +
                    L", but upgradelog.dll would read something else from it: look at the file in Notepad, or delete "
                    L"it and run upgradelogctl on again");
    Out(L"Logging is on: [log] upgrade=1 in " + Escaped(switchFile.c_str()));
    if (until != 0)
        Out(L"  until " + LocalMinutes(read.untilTime) + L" (local time, in " + DurationAsGiven(arguments.Value(L"--for").text) +
            L"): programs that load the DLL from then on log nothing");
    if (timestamps) Out(L"  lines carry a time");
    if (maxSizeMB != 0) Out(L"  size limit " + std::to_wstring(maxSizeMB) + L" MB");
    Out(L"Programs that load upgradelog.dll from now on write upgrade_<pid>.log in " + Escaped(data.path) +
        L"; a program that is already running keeps what it found when it started.");
    TellAfterSwitching(data);
    return kDone;
}

}  // namespace upgradelogctl
