// upgradelogctl.exe: on [--for <N>h|<N>d] [--timestamps] [--max-size <MB>] [--flush]:
// upgrade=1 and the keys given, with those not given removed; then what
// upgradelog.dll reads back.
#include <optional>
#include <string>
#include <vector>

#include "ctl/commands/commands.h"
#include "ctl/commands/switch_keys.h"
#include "ctl/console.h"
#include "ctl/escaping.h"
#include "ctl/facts/report.h"
#include "ctl/keys_shown.h"
#include "datadir/log_switch.h"
#include "text/switch_parser.h"

namespace upgradelogctl {

namespace {

// A key as written with `text` as its value, for reading it as the DLL does.
upgradelog::SwitchKeyValue Written(const std::wstring& text) {
    upgradelog::SwitchKeyValue key;
    key.present = true;
    key.length = text.size();
    for (size_t i = 0; i < text.size() && i < upgradelog::kSwitchValueCapacity; ++i) key.text[i] = text[i];
    key.last = text.empty() ? L'\0' : text.back();
    return key;
}

}  // namespace

int RunOn(const Arguments& arguments) {
    // Each key of the table: written as its option asks (a flag as 1, a
    // duration as the time that far ahead, a number as itself), or removed
    // when its option is not given; a key without an option always as 1.
    const FileTimeTicks now = Now();
    std::vector<SwitchKey> keys;
    upgradelog::SwitchFileKeys asked;
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k) {
        const wchar_t* option = TextsOf(upgradelog::KeyAt(k)).option;
        std::optional<std::wstring> text;
        if (option == nullptr) {
            text = L"1";
        } else if (arguments.Has(option)) {
            const OptionValue& value = arguments.Value(option);
            text = value.ticks != 0    ? UntilText(now + value.ticks)
                   : value.number != 0 ? std::to_wstring(value.number)
                                       : L"1";
        }
        keys.push_back({upgradelog::kLogKeys[k].name, text});
        if (text) asked.values[k] = Written(*text);
    }
    // upgrade, and each key whose option is given: none of them the
    // policy's.
    std::vector<upgradelog::LogKey> writes;
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k)
        if (asked.values[k].present) writes.push_back(upgradelog::KeyAt(k));
    upgradelog::PolicyValues policy;
    if (!NoneDecidedByPolicy(writes, policy)) return kFailed;
    upgradelog::LogSettings wanted;
    upgradelog::SettingsFromKeys(asked, wanted);
    DataDirectory data;
    std::wstring switchFile;
    if (!WriteSwitchKeys(keys, data, switchFile)) return kFailed;

    // What the DLL will read, read as it reads it.
    upgradelog::LogSettings read;
    if (!ReadSwitchBack(data, switchFile, read)) return kFailed;
    if (!upgradelog::SameLogSettings(read, wanted))
        return Fail(L"wrote [log] in " + Escaped(switchFile.c_str()) +
                    L", but upgradelog.dll would read something else from it: look at the file in Notepad, or delete "
                    L"it and run upgradelogctl on again");
    Out(L"Logging is on: [log] upgrade=1 in " + Escaped(switchFile.c_str()));
    if (read.until == upgradelog::UntilKey::Valid)
        Out(L"  until " + LocalMinutes(read.untilTime) + L" (local time, in " +
            DurationAsGiven(arguments.Value(TextsOf(upgradelog::LogKey::Until).option).text) +
            L"): programs that load the DLL from then on log nothing");
    if (read.timestamps) Out(L"  lines carry a time");
    if (read.maxSizeMB != 0) Out(L"  size limit " + std::to_wstring(read.maxSizeMB) + L" MB");
    if (read.flush) Out(L"  each line is flushed to the disk before LogMessage returns");
    // Keys that on did not write, which the machine's policy decides.
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k)
        if (policy.present[k])
            Out(L"  " + PolicyValueShown(policy, k) + L" in the machine's policy, whatever logswitch.ini says");
    Out(L"Programs that load upgradelog.dll from now on write upgrade_<pid>.log in " + Escaped(data.path) +
        L"; a program that is already running keeps what it found when it started.");
    TellAfterSwitching(data);
    return kDone;
}

}  // namespace upgradelogctl
