// upgradelogctl.exe: the tool's columns of the [log] keys' table
// (text/log_keys.h): the option of on that writes a key, its placeholder and
// help, its JSON member, status's lines for it, and what status says of a
// value that reads as nothing. How each kind of key is written, read back
// and shown is one switch over the kind each (keys_shown.cpp): a kind one of
// them lacks does not compile.
#pragma once

#include <cstdint>
#include <string>

#include "text/log_keys.h"
#include "text/switch_parser.h"

namespace upgradelogctl {

struct KeyTexts {
    const wchar_t* name;
    upgradelog::LogKeyKind kind;
    const wchar_t* words;        // a Choice's words, '|' between them
    const wchar_t* option;       // of on; nullptr: on always writes it
    const wchar_t* placeholder;  // the option's value in the usage text; nullptr: a flag
    const wchar_t* example;      // a value of the option ("50"); nullptr: a flag
    const wchar_t* help;         // its help line after "<option> <example>: "
    const wchar_t* takes;        // what a Number's option takes
    const char* json;            // member of status --json; nullptr: none
    const wchar_t* told;         // on's line once it is written
    const wchar_t* shown;        // status's line while logging is on, its value read
    const wchar_t* shownNot;     // the same, its text not a value
    const wchar_t* why;          // why its text is not a value; nullptr: said elsewhere
    const wchar_t* fix;          // what on writes instead
};

inline const KeyTexts& TextsOf(upgradelog::LogKey key) {
#define UPGRADELOGCTL_KEY_TEXTS(id, name, kind, field, source, read, policy, words, option, placeholder, example, \
                                help, takes, json, told, shown, shownNot, why, fix)                                 \
    {name, upgradelog::LogKeyKind::kind, words, option, placeholder, example, help, takes, json, told, shown, shownNot, \
     why, fix},
    static const KeyTexts kTexts[] = {UPGRADELOG_LOG_KEYS(UPGRADELOGCTL_KEY_TEXTS)};
#undef UPGRADELOGCTL_KEY_TEXTS
    return kTexts[static_cast<std::size_t>(key)];
}

// A key's field of LogSettings as one shape for every kind: whether it
// holds a value, and the value (a Flag's 1, a Number, a Duration's time, a
// Choice's place from 1). A Text key has no field: its text is the value.
struct KeyReading {
    bool set = false;
    std::uint64_t number = 0;
};
KeyReading ReadingOf(upgradelog::LogKey key, const upgradelog::LogSettings& settings);

// The key's value as GetPrivateProfileStringW gives it, quotes dropped:
// what status shows as written.
std::wstring WrittenText(const upgradelog::SwitchKeyValue& value);

// What a key says, as status shows it: `text`, its value ("1", "50", the
// until time as until= has it, a Text as written, a Choice's word), empty
// when it turned nothing on; `json`, its member's value. `settings` is what
// the DLL goes by, `written` the key's text as written (WrittenText).
struct KeyValueShown {
    std::wstring text;
    std::string json;
};
KeyValueShown KeyValue(upgradelog::LogKey key, const upgradelog::LogSettings& settings, const std::wstring& written);

// The same for a key of `kind` (with `words`, a Choice's) whose field reads
// as `reading` and whose text is `written`: KeyValue without the table, by
// the kind alone.
//   Flag {set}          -> "1", true          Flag {}          -> "", false
//   Number {set, 50}    -> "50", 50           Number {}        -> "", null
//   Duration {set, t}   -> until= text, "..." Duration {}      -> "", null
//   Text "setup"        -> "setup", "setup"   Text "" or 32+   -> "", null
//   Choice {set, 2}     -> its second word    Choice {}        -> "", null
KeyValueShown ValueOfKind(upgradelog::LogKeyKind kind, const wchar_t* words, const KeyReading& reading,
                          const std::wstring& written);

// The arguments of the command line whose effect a key's fix text says
// (its row's fix column): on with the key's option and example value, "on"
// for a key without an option, "on --timestamps" for a flag, "on --max-size
// 50". The tool's name or path goes in front where it is shown.
std::wstring FixArguments(upgradelog::LogKey key);

// The word at `index` (from 1) of `words`; empty when there is none.
std::wstring ChoiceWord(const wchar_t* words, std::uint64_t index);

}  // namespace upgradelogctl
