// upgradelogctl.exe: the tool's columns of the [log] keys' table
// (text/log_keys.h): the option of on that writes a key, its JSON member,
// status's lines for it, and what status says of a value that reads as
// nothing. What a key's value turns on is said by KeyValue, one case a key.
#pragma once

#include <string>

#include "text/log_keys.h"

namespace upgradelogctl {

struct KeyTexts {
    const wchar_t* name;
    const wchar_t* option;    // of on; nullptr: on always writes it
    const char* json;         // member of status --json; nullptr: none
    const wchar_t* shown;     // status's line while logging is on, its value read
    const wchar_t* shownNot;  // the same, its text not a value
    const wchar_t* why;       // why its text is not a value; nullptr: said elsewhere
    const wchar_t* fix;       // what on writes instead
};

inline const KeyTexts& TextsOf(upgradelog::LogKey key) {
#define UPGRADELOGCTL_KEY_TEXTS(id, name, source, read, policy, option, json, shown, shownNot, why, fix) \
    {name, option, json, shown, shownNot, why, fix},
    static const KeyTexts kTexts[] = {UPGRADELOG_LOG_KEYS(UPGRADELOGCTL_KEY_TEXTS)};
#undef UPGRADELOGCTL_KEY_TEXTS
    return kTexts[static_cast<std::size_t>(key)];
}

// What a key set in `settings`: `text`, its value ("1", "50", the until
// time as until= has it), empty when it turned nothing on; `json`, its
// member's value. The one switch over the keys: the compiler names a key
// it lacks.
struct KeyValueShown {
    std::wstring text;
    std::string json;
};
KeyValueShown KeyValue(upgradelog::LogKey key, const upgradelog::LogSettings& settings);

}  // namespace upgradelogctl
