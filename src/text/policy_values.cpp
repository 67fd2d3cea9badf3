// upgradelog.dll and upgradelogctl.exe: ApplyPolicy.
#include "text/policy_values.h"

namespace upgradelog {

namespace {

// The word at place `index` (from 0) of a Choice's `words` ('|' between
// them), zero-terminated in `text`; false when it has no such word.
bool WordAt(const wchar_t* words, std::uint32_t index, wchar_t (&text)[kLogValueCapacity]) {
    for (; index > 0; --index) {
        while (*words != L'\0' && *words != L'|') ++words;
        if (*words == L'\0') return false;
        ++words;
    }
    std::size_t i = 0;
    for (; words[i] != L'\0' && words[i] != L'|' && i + 1 < kLogValueCapacity; ++i) text[i] = words[i];
    text[i] = L'\0';
    return true;
}

}  // namespace

bool PolicyValueUsable(LogKey key, std::uint32_t value) {
    const wchar_t* words = kLogKeyWords[static_cast<std::size_t>(key)];
    wchar_t word[kLogValueCapacity];
    return words == nullptr || WordAt(words, value, word);
}

void ApplyPolicy(const PolicyValues& policy, LogSettings& settings) {
    for (std::size_t k = 0; k < kLogKeyCount; ++k) {
        if (!policy.present[k] || kLogKeys[k].read == nullptr) continue;
        // A Choice's number as its word, any other value as decimal text:
        // read as the file's text of the key is. The digits are written
        // from the end.
        wchar_t text[kLogValueCapacity];
        wchar_t* digits = text + 10;  // 4294967295
        *digits = L'\0';
        std::uint32_t rest = policy.value[k];
        if (kLogKeyWords[k] != nullptr) {
            if (!WordAt(kLogKeyWords[k], rest, text)) continue;
            digits = text;
        } else {
            do {
                *--digits = static_cast<wchar_t>(L'0' + rest % 10);
                rest /= 10;
            } while (rest != 0);
        }
        kLogKeys[k].read(digits, settings);
    }
    // A policy lasts until it is removed.
    if (policy.Decides(LogKey::Upgrade)) {
        settings.until = UntilKey::Absent;
        settings.untilTime = 0;
    }
}

}  // namespace upgradelog
