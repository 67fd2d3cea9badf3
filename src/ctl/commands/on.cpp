// upgradelogctl.exe: on [options of the keys' table]: upgrade=1 and the
// keys given, with those not given removed; then what upgradelog.dll reads
// back.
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

using upgradelog::LogKey;
using upgradelog::LogKeyKind;

// What on writes for a key from its option's value, by the key's kind: a
// flag as 1, a number as itself, a duration as the time that far ahead, a
// text as given, a choice as its word. Read back, the key shows exactly
// this (KeyValue).
std::wstring ValueToWrite(const KeyTexts& texts, const OptionValue& value, FileTimeTicks now) {
    switch (texts.kind) {
    case LogKeyKind::Flag:
        return L"1";
    case LogKeyKind::Number:
        return std::to_wstring(value.number);
    case LogKeyKind::Duration:
        return UntilText(now + value.ticks);
    case LogKeyKind::Text:
        return value.text;
    case LogKeyKind::Choice:
        return ChoiceWord(texts.words, value.number);
    }
    return std::wstring();
}

}  // namespace

int RunOn(const Arguments& arguments) {
    // Each key of the table: written from its option, or removed when its
    // option is not given; a key without an option always as 1.
    const FileTimeTicks now = Now();
    std::vector<SwitchKey> keys;
    std::wstring given[upgradelog::kLogKeyCount];  // what each key must read back as; empty: removed
    std::vector<LogKey> writes;  // upgrade, and each key whose option is given: none of them the policy's
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k) {
        const KeyTexts& texts = TextsOf(upgradelog::KeyAt(k));
        std::optional<std::wstring> text;
        if (texts.option == nullptr)
            text = L"1";
        else if (arguments.Has(texts.option))
            text = ValueToWrite(texts, arguments.Value(texts.option), now);
        keys.push_back({upgradelog::kLogKeys[k].name, text});
        if (!text) continue;
        given[k] = *text;
        writes.push_back(upgradelog::KeyAt(k));
    }
    upgradelog::PolicyValues policy;
    if (!NoneDecidedByPolicy(writes, policy)) return kFailed;
    DataDirectory data;
    std::wstring switchFile;
    if (!WriteSwitchKeys(keys, data, switchFile)) return kFailed;

    // What the DLL will read, read as it reads it: each key must show the
    // value given, and a key not given nothing.
    upgradelog::LogSettings read;
    upgradelog::SwitchFileKeys written;
    if (!ReadSwitchBack(data, switchFile, read, &written)) return kFailed;
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k)
        if (KeyValue(upgradelog::KeyAt(k), read, WrittenText(written.values[k])).text != given[k])
            return Fail(L"wrote [log] in " + Escaped(switchFile.c_str()) +
                        L", but upgradelog.dll would read something else from it: look at the file in Notepad, or "
                        L"delete it and run upgradelogctl on again");
    Out(L"Logging is on: [log] upgrade=1 in " + Escaped(switchFile.c_str()));
    if (read.until == upgradelog::UntilKey::Valid)
        Out(L"  until " + LocalMinutes(read.untilTime) + L" (local time, in " +
            DurationAsGiven(arguments.Value(TextsOf(LogKey::Until).option).text) +
            L"): programs that load the DLL from then on log nothing");
    if (read.timestamps && read.format != upgradelog::kFormatCmtrace) Out(L"  lines carry a time");
    if (read.format == upgradelog::kFormatCmtrace)
        Out(L"  each line is a CMTrace record, with its time (UTC) and thread" +
            std::wstring(read.timestamps ? L"; timestamps adds no time of its own to it" : L""));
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
