// upgradelogctl.exe: what each kind of [log] key does in the tool, written
// once (KindRules): what on's option for it takes and accepts, what on
// writes, how the value reads back, and how status and its JSON show it.
// The keys themselves, with the tool's texts, are the rows of
// text/log_keys.h.
#pragma once

#include <cstdint>
#include <string>

#include "ctl/command_line.h"
#include "ctl/times.h"
#include "text/log_keys.h"
#include "text/switch_parser.h"

namespace upgradelogctl {

// A key's field of LogSettings as one shape for every kind: whether it
// holds a value, and the value (a Flag's 1, a Number, a Duration's time, a
// Choice's place from 1). A Text key has no field: its text is the value.
struct KeyReading {
    bool set = false;
    std::uint64_t number = 0;
};

// What a key says, as status shows it: `text`, its value ("1", "50", the
// until time as until= has it, a Text as written, a Choice's word), empty
// when it turned nothing on; `json`, its member's value.
struct KeyValueShown {
    std::wstring text;
    std::string json;
};

// One kind's behaviour in the tool.
struct KindRules {
    // What the option of a key of this kind takes, said as the end of
    // "--max-size takes ..."; empty for a Flag, whose option takes no value.
    std::wstring (*takes)(const upgradelog::LogKeyRow& row);
    // Whether `text` is a value of the option, read as the key's reader
    // reads it and nothing more lenient; `value` receives it. False, with
    // `why` said after the text when there is more to say than `takes`.
    bool (*accepts)(const upgradelog::LogKeyRow& row, const std::wstring& text, OptionValue& value,
                    std::wstring& why);
    // What on writes for the option's value: a flag as 1, a number as
    // itself, a duration as the time that far from `now`, a text as given,
    // a choice as its word. Read back, the key shows exactly this.
    std::wstring (*writes)(const upgradelog::LogKeyRow& row, const OptionValue& value, FileTimeTicks now);
    // The key's field of `settings`.
    KeyReading (*reads)(const upgradelog::LogKeyRow& row, const upgradelog::LogSettings& settings);
    // Its value shown, from its field read (`reading`) and its text as
    // written (`written`):
    //   Flag {set}          -> "1", true          Flag {}          -> "", false
    //   Number {set, 50}    -> "50", 50           Number {}        -> "", null
    //   Duration {set, t}   -> until= text, "..." Duration {}      -> "", null
    //   Text "setup"        -> "setup", "setup"   Text "" or 32+   -> "", null
    //   Choice {set, 2}     -> its second word    Choice {}        -> "", null
    KeyValueShown (*shows)(const upgradelog::LogKeyRow& row, const KeyReading& reading, const std::wstring& written);
};
const KindRules& RulesOf(upgradelog::LogKeyKind kind);

KeyReading ReadingOf(upgradelog::LogKey key, const upgradelog::LogSettings& settings);

// The key's value as GetPrivateProfileStringW gives it, quotes dropped:
// what status shows as written.
std::wstring WrittenText(const upgradelog::SwitchKeyValue& value);

// KeyValue: the key's value shown (KindRules::shows) from what the DLL goes
// by (`settings`) and the key's text as written (WrittenText).
KeyValueShown KeyValue(upgradelog::LogKey key, const upgradelog::LogSettings& settings, const std::wstring& written);

// A text of the key's row with "{takes}" and "{range}" filled from its
// range: "is not {takes}" -> "is not a whole number of megabytes from 1 to
// 4095", "({range})" -> "(1 to 4095)". Empty for none.
std::wstring RowText(const upgradelog::LogKeyRow& row, const wchar_t* text);

// The arguments of the command line whose effect a key's fix text says
// (its row's fix): on with the key's option and example value, "on" for a
// key without an option, "on --timestamps" for a flag, "on --max-size 50".
// The tool's name or path goes in front where it is shown.
std::wstring FixArguments(upgradelog::LogKey key);

// The word at `index` (from 1) of `words`; empty when there is none.
std::wstring ChoiceWord(const wchar_t* words, std::uint64_t index);

}  // namespace upgradelogctl
