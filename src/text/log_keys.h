// upgradelog.dll and upgradelogctl.exe (upgradelog_text): the keys of [log]
// in logswitch.ini, in one table.
//
// Every key is one row of UPGRADELOG_LOG_KEYS, and whatever knows the keys
// walks it: the switch parser's lookup and its name buffer, SettingsFromKeys,
// SameLogSettings, upgradelogctl's on (its options and their help, what it
// writes, and the comparison after reading it back), status (its lines, its
// notes on lines it does not use, its JSON), and the tests that hold the
// parser to the system's reader and round-trip every key. Each user expands
// the columns it needs, so the DLL carries none of the tool's texts, and a
// key without a reader costs it no code. Pure: no Windows headers, no heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/switch_text.h"

// KEY(Id, name, kind, field, source, read, policy, words, option, placeholder, example, help, takes, json, told,
//     shown, shownNot, why, fix), in the order on writes them and status shows them.
// What the library reads (kLogKeys below):
//   Id        LogKey::Id
//   name      as written, in lower case (names compare without ASCII case)
//   kind      what its value is (LogKeyKind): Flag, Number, Duration, Text or
//             Choice; how on writes it, reads it back and status shows it
//             follow from it
//   field     its member of LogSettings, of the kind's type: Flag bool,
//             Number std::uint32_t (0: none), Duration UntilKey with its
//             time in <field>Time, Choice std::uint8_t (0: none, i: the
//             i-th word); a Text key has none (_): the DLL never reads it,
//             and the tool shows its text as written
//   source    where its text comes from: Number, as GetPrivateProfileIntW reads
//             it; Entry, as the section's entries give it (switch_text.h)
//   read      the function of switch_text.h that reads that text into its
//             field of LogSettings, true when the text is a value; nullptr
//             for a Text key, which costs the DLL no code
//   policy    Policy when a REG_DWORD of the same name under the policy key
//             (log_policy.h) decides it, whatever the file says (a Flag, a
//             Number, or a Choice, whose word n + 1 the number n is: 0 the
//             first); NoPolicy when only the file sets it
//   words     a Choice's words, '|' between them ("plain|cmtrace"), which
//             its reader reads with ParseChoice; nullptr for the other kinds
// The tool's columns, which only upgradelogctl expands (ctl/keys_shown.h):
//   option    the option of "upgradelogctl on" that writes it, or nullptr
//             when on always writes it (as 1)
//   placeholder  the option's value in the usage text ("<MB>"); nullptr for
//             a Flag
//   example   a value of the option, for its help line and the tests
//             ("50"); nullptr for a Flag
//   help      its help line after "<option> <example>: ", '\n' between lines
//   takes     what a Number's option takes, said as the end of "--max-size
//             takes ..."; nullptr for the other kinds, whose kind says it
//   json      its member in "status --json", or nullptr
//   told      on's line for it once written, when it holds a value:
//             "{value}" stands for the value, and for a duration "{local}"
//             for its end in local time and "{given}" for the option's
//             value as given; nullptr: none
//   shown     status's line for it while logging is on, when its value is
//             read: "{key}" stands for name=text as written, "{value}" for
//             the value read; nullptr when status shows it elsewhere
//   shownNot  the same, when its text is not a value
//   why       status's reason when its text is not a value, or nullptr when
//             the line about logging says it already (or any text is one)
//   fix       what on with the key's option and example value writes for it
//             instead ("writes maxsize=50"), said after that command line,
//             which the tool's view puts in front as the tool was started
//             (ctl/keys_shown.h, FixArguments)
#define UPGRADELOG_LOG_KEYS(KEY)                                                                                      \
    KEY(Upgrade, L"upgrade", Number, upgrade, Number, ReadUpgrade, Policy, nullptr, nullptr, nullptr, nullptr,        \
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, L"writes upgrade=1")                          \
    KEY(Until, L"until", Duration, until, Entry, ReadUntil, NoPolicy, nullptr, L"--for", L"<N>h|<N>d", L"2d",        \
        L"programs that load the DLL 2 days from now on log nothing", nullptr, "until",                              \
        L"until {local} (local time, in {given}): programs that load the DLL from then on log nothing", nullptr,    \
        nullptr,                                                                                                     \
        L"is not a time of the form YYYY-MM-DDTHH:MM:SSZ, so logging stays off",                                    \
        L"writes the time two days from now")                                                                        \
    KEY(Timestamps, L"timestamps", Flag, timestamps, Entry, ReadTimestamps, Policy, nullptr, L"--timestamps",        \
        nullptr, nullptr, L"each line starts with the local time, process and thread", nullptr, "timestamps",       \
        L"lines carry a time", L"lines carry a time ({key})", L"lines carry no time ({key})",                        \
        L"is not a whole number, so lines carry no time", L"writes timestamps=1")                                    \
    KEY(MaxSize, L"maxsize", Number, maxSizeMB, Entry, ReadMaxSize, Policy, nullptr, L"--max-size", L"<MB>", L"50",  \
        L"a log stops at 50 MB (1 to 4095) with a notice line", L"a whole number of megabytes from 1 to 4095",      \
        "maxSizeMB", L"size limit {value} MB", L"size limit {value} MB ({key})",                                     \
        L"no size limit: {key} is not a whole number of megabytes from 1 to 4095",                                    \
        L"is not a whole number of megabytes from 1 to 4095, so a log has no size limit",                            \
        L"writes maxsize=50")                                                                                        \
    KEY(Flush, L"flush", Flag, flush, Entry, ReadFlush, Policy, nullptr, L"--flush", nullptr, nullptr,               \
        L"each line is on the disk before the program goes on, so a\n"                                              \
        L"crash of the machine loses none (slower: for drivers and restarts)",                                       \
        nullptr, "flush", L"each line is flushed to the disk before LogMessage returns",                             \
        L"each line is on the disk before LogMessage returns ({key})",                                               \
        L"lines are not flushed to the disk ({key})", L"is not a whole number, so lines are not flushed to the disk", \
        L"writes flush=1")                                                                                           \
    KEY(Format, L"format", Choice, format, Entry, ReadFormat, Policy, L"plain|cmtrace", L"--format",                \
        L"cmtrace|plain", L"cmtrace",                                                                                \
        L"each line is one CMTrace record, for CMTrace and\n"                                                       \
        L"OneTrace (plain: the text alone, the default)",                                                            \
        nullptr, "format", nullptr, L"line format {value} ({key})",                                                           \
        L"lines are plain text: {key} is not a line format (plain or cmtrace)",                                      \
        L"is not a line format (plain or cmtrace), so lines are plain text",                                        \
        L"writes format=cmtrace")

namespace upgradelog {

enum class LogKey : std::uint8_t {
#define UPGRADELOG_KEY_ID(id, ...) id,
    UPGRADELOG_LOG_KEYS(UPGRADELOG_KEY_ID)
#undef UPGRADELOG_KEY_ID
};

// What a key's value is. A user of the table switches over it without a
// default, so that a kind it does not handle is a compile error.
enum class LogKeyKind : std::uint8_t {
    Flag,      // on writes 1; shown as 1, in JSON true or false
    Number,    // a whole number the row's reader accepts; 0 is none
    Duration,  // on takes hours or days and writes the time that far ahead
    Text,      // any text of a value (at most kLogValueCapacity - 1 units), as written
    Choice,    // one of the row's words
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

// Each key's name, and a Choice's words, as one object of the whole
// program: a string literal in the table would be a copy in every file
// that uses it, and the DLL would carry each name three times.
namespace key_texts {
#define UPGRADELOG_KEY_WORDS_Choice(id, words) inline constexpr wchar_t id##Words[] = words;
#define UPGRADELOG_KEY_WORDS_Flag(id, words)
#define UPGRADELOG_KEY_WORDS_Number(id, words)
#define UPGRADELOG_KEY_WORDS_Duration(id, words)
#define UPGRADELOG_KEY_WORDS_Text(id, words)
#define UPGRADELOG_KEY_NAME(id, name, kind, field, source, read, policy, words, ...) \
    inline constexpr wchar_t id[] = name;                                            \
    UPGRADELOG_KEY_WORDS_##kind(id, words)
UPGRADELOG_LOG_KEYS(UPGRADELOG_KEY_NAME)
#undef UPGRADELOG_KEY_NAME
}  // namespace key_texts

inline constexpr LogKeyInfo kLogKeys[] = {
#define UPGRADELOG_KEY_INFO(id, name, kind, field, source, read, policy, ...) \
    {key_texts::id, sizeof(key_texts::id) / sizeof(wchar_t) - 1, LogKeySource::source, read, LogKeyPolicy::policy},
    UPGRADELOG_LOG_KEYS(UPGRADELOG_KEY_INFO)
#undef UPGRADELOG_KEY_INFO
};

inline constexpr std::size_t kLogKeyCount = sizeof(kLogKeys) / sizeof(kLogKeys[0]);

// Each key's words (the words column): only a reader of a Choice uses
// them, and the DLL carries them only then.
#define UPGRADELOG_KEY_WORDS_AT_Choice(id) key_texts::id##Words
#define UPGRADELOG_KEY_WORDS_AT_Flag(id) nullptr
#define UPGRADELOG_KEY_WORDS_AT_Number(id) nullptr
#define UPGRADELOG_KEY_WORDS_AT_Duration(id) nullptr
#define UPGRADELOG_KEY_WORDS_AT_Text(id) nullptr
inline constexpr const wchar_t* kLogKeyWords[] = {
#define UPGRADELOG_KEY_WORDS(id, name, kind, ...) UPGRADELOG_KEY_WORDS_AT_##kind(id),
    UPGRADELOG_LOG_KEYS(UPGRADELOG_KEY_WORDS)
#undef UPGRADELOG_KEY_WORDS
};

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
