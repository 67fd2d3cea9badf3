// upgradelog.dll and upgradelogctl.exe (upgradelog_text): the keys of [log]
// in logswitch.ini, in one table.
//
// Every key is one row of UPGRADELOG_LOG_KEYS, and whatever knows the keys
// walks it: the switch parser's lookup and its name buffer, SettingsFromKeys,
// upgradelogctl's on (what it writes, and the comparison after reading it
// back), status (its lines, its notes on lines it does not use, its JSON), and
// the tests that hold the parser to the system's reader. Each user expands the
// columns it needs, so the DLL carries none of the tool's texts. Pure: no
// Windows headers, no heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/switch_text.h"

// KEY(Id, name, source, read, policy, option, json, shown, shownNot, why, fix),
// in the order on writes them and status shows them:
//   Id        LogKey::Id
//   name      as written, in lower case (names compare without ASCII case)
//   source    where its text comes from: Number, as GetPrivateProfileIntW reads
//             it; Entry, as the section's entries give it (switch_text.h)
//   read      the function of switch_text.h that reads that text into its
//             field of LogSettings, true when the text is a value
//   policy    Policy when a REG_DWORD of the same name under the policy key
//             (log_policy.h) decides it, whatever the file says; NoPolicy
//             when only the file sets it
//   option    the option of "upgradelogctl on" that writes it, or nullptr
//             when on always writes it (as 1)
//   json      its member in "status --json", or nullptr
//   shown     status's line for it while logging is on, when its value is
//             read: "{key}" stands for name=text as written, "{value}" for
//             the value read; nullptr when status shows it elsewhere
//   shownNot  the same, when its text is not a value
//   why       status's reason when its text is not a value, or nullptr when
//             the line about logging says it already
//   fix       what "upgradelogctl on" writes for it instead
#define UPGRADELOG_LOG_KEYS(KEY)                                                                                      \
    KEY(Upgrade, L"upgrade", Number, ReadUpgrade, Policy, nullptr, nullptr, nullptr, nullptr, nullptr,                      \
        L"\"upgradelogctl on\" writes upgrade=1")                                                                    \
    KEY(Until, L"until", Entry, ReadUntil, NoPolicy, L"--for", "until", nullptr, nullptr,                                     \
        L"is not a time of the form YYYY-MM-DDTHH:MM:SSZ, so logging stays off",                                    \
        L"\"upgradelogctl on --for 2d\" writes the time two days from now")                                          \
    KEY(Timestamps, L"timestamps", Entry, ReadTimestamps, Policy, L"--timestamps", "timestamps",                            \
        L"lines carry a time ({key})", L"lines carry no time ({key})",                                               \
        L"is not a whole number, so lines carry no time", L"\"upgradelogctl on --timestamps\" writes timestamps=1")  \
    KEY(MaxSize, L"maxsize", Entry, ReadMaxSize, Policy, L"--max-size", "maxSizeMB",                                \
        L"size limit {value} MB ({key})",                                                                            \
        L"no size limit: {key} is not a whole number of megabytes from 1 to 4095",                                    \
        L"is not a whole number of megabytes from 1 to 4095, so a log has no size limit",                            \
        L"\"upgradelogctl on --max-size 50\" writes maxsize=50")                                                     \
    KEY(Flush, L"flush", Entry, ReadFlush, Policy, L"--flush", "flush",                                            \
        L"each line is on the disk before LogMessage returns ({key})", L"lines are not flushed to the disk ({key})",  \
        L"is not a whole number, so lines are not flushed to the disk",                                              \
        L"\"upgradelogctl on --flush\" writes flush=1")                                                           \
    KEY(Format, L"format", Entry, ReadFormat, Policy, L"--format", "format",                                         \
        L"lines are CMTrace records ({key})", L"lines are plain text ({key})",                                      \
        L"is not a line format (plain or cmtrace), so lines are plain text",                                        \
        L"\"upgradelogctl on --format cmtrace\" writes format=cmtrace")

namespace upgradelog {

enum class LogKey : std::uint8_t {
#define UPGRADELOG_KEY_ID(id, ...) id,
    UPGRADELOG_LOG_KEYS(UPGRADELOG_KEY_ID)
#undef UPGRADELOG_KEY_ID
};

enum class LogKeySource : std::uint8_t { Number, Entry };
enum class LogKeyPolicy : std::uint8_t { NoPolicy, Policy };

// What the library itself needs of a key.
struct LogKeyInfo {
    const wchar_t* name;
    std::uint8_t nameLength;
    LogKeySource source;
    bool (*read)(const wchar_t* text, LogSettings& settings);
    LogKeyPolicy policy;
};

inline constexpr LogKeyInfo kLogKeys[] = {
#define UPGRADELOG_KEY_INFO(id, name, source, read, policy, ...) \
    {name, sizeof(name) / sizeof(wchar_t) - 1, LogKeySource::source, read, LogKeyPolicy::policy},
    UPGRADELOG_LOG_KEYS(UPGRADELOG_KEY_INFO)
#undef UPGRADELOG_KEY_INFO
};

inline constexpr std::size_t kLogKeyCount = sizeof(kLogKeys) / sizeof(kLogKeys[0]);

inline constexpr const LogKeyInfo& KeyInfo(LogKey key) { return kLogKeys[static_cast<std::size_t>(key)]; }
inline constexpr LogKey KeyAt(std::size_t index) { return static_cast<LogKey>(index); }

// Whether the `length` units at `name` are a key's name, compared without
// regard to ASCII case (the reader folds no other character onto ASCII).
inline bool FindLogKey(const wchar_t* name, std::size_t length, LogKey& key) {
    for (std::size_t k = 0; k < kLogKeyCount; ++k) {
        const wchar_t* known = kLogKeys[k].name;
        std::size_t i = 0;
        for (; i < length && known[i] != L'\0'; ++i) {
            const wchar_t c = name[i];
            if ((c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c) != known[i]) break;
        }
        if (i == length && known[i] == L'\0') {
            key = KeyAt(k);
            return true;
        }
    }
    return false;
}

// The longest name: a name longer than this is no key.
inline constexpr std::size_t kLongestLogKeyName = [] {
    std::size_t longest = 0;
    for (const LogKeyInfo& key : kLogKeys)
        if (key.nameLength > longest) longest = key.nameLength;
    return longest;
}();

}  // namespace upgradelog
