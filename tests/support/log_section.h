// Test helpers: [log] as the system's section reader lists it
// (GetPrivateProfileSectionW), read by the keys' table, the oracle that
// SettingsFromKeys is held to.
#pragma once

#include <cstddef>
#include <string>

#include "text/log_keys.h"
#include "text/switch_text.h"

namespace testing_support {

// The entries of [log] as the system's section reader gives them, each
// "name=value" and zero-terminated, the list ended by an empty one, within
// `length` characters. Fills every field of an Entry key (log_keys.h):
// names compare without ASCII case, the first entry of a name counts,
// blanks around names and values and one pair of quotes around a value are
// dropped, a value longer than kLogValueCapacity - 1 is none, entries without
// '=' and unknown names are ignored.
inline void ParseLogSection(const wchar_t* entries, std::size_t length, upgradelog::LogSettings& settings) {
    using namespace upgradelog;
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    bool seen[kLogKeyCount] = {};
    const wchar_t* end = entries + length;
    for (const wchar_t* entry = entries; entry < end && *entry != L'\0';) {
        const wchar_t* entryEnd = entry;
        while (entryEnd < end && *entryEnd != L'\0') ++entryEnd;
        const wchar_t* equals = entry;
        while (equals < entryEnd && *equals != L'=') ++equals;
        if (equals < entryEnd) {
            const wchar_t *name = entry, *nameEnd = equals, *value = equals + 1, *valueEnd = entryEnd;
            while (name < nameEnd && blank(*name)) ++name;
            while (nameEnd > name && blank(nameEnd[-1])) --nameEnd;
            while (value < valueEnd && blank(*value)) ++value;
            while (valueEnd > value && blank(valueEnd[-1])) --valueEnd;
            LogKey key;
            if (FindLogKey(name, static_cast<std::size_t>(nameEnd - name), key) &&
                KeyInfo(key).source == LogKeySource::Entry && !seen[static_cast<std::size_t>(key)]) {
                seen[static_cast<std::size_t>(key)] = true;
                const std::size_t size = static_cast<std::size_t>(valueEnd - value);
                const ValueRange range = WithoutQuotes(size, size ? value[0] : L'\0', size ? valueEnd[-1] : L'\0');
                const std::wstring text(value + range.begin, value + range.end);
                KeyInfo(key).read(text.size() < kLogValueCapacity ? text.c_str() : nullptr, settings);
            }
        }
        entry = entryEnd + 1;
    }
}

// A reading, shown in a failure: every field of LogSettings.
inline std::string ShowLogSettings(const upgradelog::LogSettings& s) {
    return "upgrade " + std::to_string(s.upgrade) + " timestamps " + std::to_string(s.timestamps) + " maxsize " +
           std::to_string(s.maxSizeMB) + " until " + std::to_string(static_cast<int>(s.until)) + "/" +
           std::to_string(s.untilTime);
}

}  // namespace testing_support
