// upgradelogctl.exe: on [options of the keys' table]: upgrade=1 and the
// keys given, with those not given removed; then what upgradelog.dll reads
// back.
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "ctl/commands/commands.h"
#include "ctl/commands/switch_keys.h"
#include "ctl/console.h"
#include "ctl/escaping.h"
#include "ctl/views/views.h"
#include "ctl/facts/report.h"
#include "ctl/keys_shown.h"
#include "datadir/log_switch.h"
#include "text/switch_parser.h"

namespace upgradelogctl {

namespace {

using upgradelog::LogKey;
using upgradelog::LogKeyKind;

// What on writes for a key from its option's value, by its kind's rules.
std::wstring ValueToWrite(const upgradelog::LogKeyRow& row, const OptionValue& value, FileTimeTicks now) {
    return RulesOf(row.kind).writes(row, value, now);
}

// upgrade, and each key whose option is given: what on asks for, with the
// text it writes for each.
std::vector<AskedKey> KeysAsked(const Arguments& arguments, FileTimeTicks now) {
    std::vector<AskedKey> keys;
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k) {
        const upgradelog::LogKeyRow& texts = upgradelog::RowOf(upgradelog::KeyAt(k));
        if (texts.option == nullptr)
            keys.push_back({upgradelog::KeyAt(k), L"1"});
        else if (arguments.Has(texts.option))
            keys.push_back({upgradelog::KeyAt(k), ValueToWrite(texts, arguments.Value(texts.option), now)});
    }
    return keys;
}

}  // namespace

bool CheckOn(const Arguments& arguments, Setting& setting) {
    return PolicyAllows(KeysAsked(arguments, Now()), setting.policy);
}

int RunOn(const Arguments& arguments, Setting& setting) {
    // Each key of the table: written from its option, or removed when its
    // option is not given; a key without an option always as 1. A key the
    // policy decides is left as it is in the file: the check found that
    // the policy gives what was asked, or it was not asked for.
    const FileTimeTicks now = Now();
    const upgradelog::PolicyValues& policy = setting.policy;
    std::vector<SwitchKey> keys;
    std::wstring given[upgradelog::kLogKeyCount];  // what each key must read back as; empty: removed
    bool asked[upgradelog::kLogKeyCount] = {};     // given, or written as 1
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k) {
        const upgradelog::LogKeyRow& texts = upgradelog::RowOf(upgradelog::KeyAt(k));
        asked[k] = texts.option == nullptr || arguments.Has(texts.option);
        if (policy.present[k]) continue;
        std::optional<std::wstring> text;
        if (texts.option == nullptr)
            text = L"1";
        else if (arguments.Has(texts.option))
            text = ValueToWrite(texts, arguments.Value(texts.option), now);
        keys.push_back({upgradelog::kLogKeys[k].name, text});
        if (text) given[k] = *text;
    }
    const DataDirectory& data = setting.data;
    std::wstring switchFile;
    if (!WriteSwitchKeys(keys, setting, switchFile)) return kFailed;

    // What the DLL will read, read as it reads it: each key must show the
    // value given, and a key not given nothing.
    upgradelog::LogSettings read;
    upgradelog::SwitchFileKeys written;
    if (!ReadSwitchBack(data, switchFile, read, &written)) return kFailed;
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k)
        if (!policy.present[k] && KeyValue(upgradelog::KeyAt(k), read, WrittenText(written.values[k])).text != given[k])
            return Fail(L"wrote [log] in " + Escaped(switchFile.c_str()) +
                        L", but upgradelog.dll would read something else from it: look at the file in Notepad, or "
                        L"delete it and run " + ToolCommand(setting.placement.toolStart, L"on") + L" again");
    const bool onByPolicy = policy.Decides(LogKey::Upgrade);
    if (onByPolicy)
        Out(L"Logging is on: " + PolicyGives(policy, LogKey::Upgrade));
    else
        Out(L"Logging is on: [log] upgrade=1 in " + Escaped(switchFile.c_str()));
    // Each key written with a value, in its row's words.
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k) {
        const LogKey key = upgradelog::KeyAt(k);
        const upgradelog::LogKeyRow& texts = upgradelog::RowOf(key);
        if (texts.told == nullptr || given[k].empty()) continue;
        // A CMTrace record carries its own time: said below.
        if (key == LogKey::Timestamps && read.format == upgradelog::kFormatCmtrace) continue;
        const KeyReading reading = ReadingOf(key, read);
        std::wstring line = texts.told;
        for (const auto& [mark, with] :
             {std::make_pair(std::wstring(L"{value}"), Escaped(given[k])),
              std::make_pair(std::wstring(L"{local}"), reading.set ? LocalMinutes(reading.number) : std::wstring()),
              std::make_pair(std::wstring(L"{given}"),
                             texts.option ? DurationAsGiven(arguments.Value(texts.option).text) : std::wstring())})
            for (size_t at = line.find(mark); at != std::wstring::npos; at = line.find(mark, at + with.size()))
                line.replace(at, mark.size(), with);
        Out(L"  " + line);
    }
    if (read.format == upgradelog::kFormatCmtrace)
        Out(L"  each line is a CMTrace record, with its time (UTC) and thread" +
            std::wstring(read.timestamps ? L"; timestamps adds no time of its own to it" : L""));
    // Keys that the machine's policy decides, whatever the file says: as
    // asked, or not asked for.
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k)
        if (policy.present[k] && upgradelog::KeyAt(k) != LogKey::Upgrade)
            Out(L"  " + PolicyValueShown(policy, k) +
                (asked[k] ? L" in the machine's policy, as asked" : L" in the machine's policy, whatever logswitch.ini says"));
    Out(L"Programs that load upgradelog.dll from now on write upgrade_<pid>.log in " + Escaped(data.path) +
        L"; a program that is already running keeps what it found when it started.");
    TellAfterSwitching(setting);
    return kDone;
}

}  // namespace upgradelogctl
