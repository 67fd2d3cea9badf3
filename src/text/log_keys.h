// upgradelog.dll and upgradelogctl.exe (upgradelog_text): the keys of [log]
// in logswitch.ini, in one table.
//
// Every key is one row of kLogKeyRows, each field named where it is set,
// and whatever knows the keys walks it: the switch parser's lookup and its
// name buffer, SettingsFromKeys, SameLogSettings, upgradelogctl's on (its
// options and their help, what it writes, and the comparison after reading
// it back), status (its lines, its notes on lines it does not use, its
// JSON), and the tests that hold the parser to the system's reader and
// round-trip every key. The rows are only read while compiling: the DLL
// carries kLogKeys and kLogKeyWords, made from them, and none of the tool's
// texts. A row that lacks a field its kind needs, or that shares an option,
// a JSON member, a policy value or a status line with another row, does not
// compile (CheckedRow names it). Pure: no Windows headers, no heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "text/switch_text.h"

namespace upgradelog {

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

// A key, by its place in kLogKeyRows: the order on writes them and status
// shows them.
enum class LogKey : std::uint8_t { Upgrade, Until, Timestamps, MaxSize, Flush, Format };

// Where status shows a key.
enum class LogKeyShown : std::uint8_t {
    OwnLine,     // a line of its own while logging is on (shown, shownNot) and its JSON member
    LoggingLine, // in the line that says whether the process logs (until), and its JSON member
    TheSwitch,   // it is the switch itself (upgrade): the first lines and "logging" say it
};

// One key. Unset fields are empty; CheckedRow says which a kind needs.
struct LogKeyRow {
    LogKey key;          // its own place
    const wchar_t* name; // as written, in lower case (names compare without ASCII case): a key_texts name
    LogKeyKind kind;     // what its value is: how on writes it, reads it back and status shows it
    // Where its text comes from: Number, as GetPrivateProfileIntW reads it;
    // Entry, as the section's entries give it (switch_text.h).
    LogKeySource source = LogKeySource::Entry;
    // The function of switch_text.h that reads that text into its field,
    // true when the text is a value; none for a Text key, which the DLL
    // never reads and which costs it no code.
    bool (*read)(const wchar_t* text, LogSettings& settings) = nullptr;
    // Policy when a REG_DWORD of its name under the policy key
    // (log_policy.h) decides it, whatever the file says (a Flag, a Number,
    // or a Choice, whose word n + 1 the number n is: 0 the first).
    LogKeyPolicy policy = LogKeyPolicy::NoPolicy;
    // Its field of LogSettings, the one of its kind; a Text key has none.
    bool LogSettings::*flag = nullptr;
    std::uint32_t LogSettings::*number = nullptr;  // 0: none
    UntilKey LogSettings::*duration = nullptr;     // with its time in durationTime
    FileTimeTicks LogSettings::*durationTime = nullptr;
    std::uint8_t LogSettings::*choice = nullptr;   // 0: none, i: the i-th word
    const wchar_t* words = nullptr;  // a Choice's words, '|' between them: a key_texts name
    // A Number's option: the numbers it takes and what they count
    // ("megabytes"); the tool says "a whole number of <unit> from <least>
    // to <most>" wherever a text of the row has "{takes}", and "<least> to
    // <most>" for "{range}".
    NumberRange range = {};
    const wchar_t* unit = nullptr;

    // The tool's texts (upgradelogctl, ctl/keys_shown.h).
    LogKeyShown status = LogKeyShown::OwnLine;
    const wchar_t* option = nullptr;       // of "upgradelogctl on"; none: on always writes it (as 1)
    const wchar_t* placeholder = nullptr;  // the option's value in the usage text ("<MB>"); none for a Flag
    const wchar_t* example = nullptr;      // a value of the option ("50"), for its help line and the tests
    const wchar_t* help = nullptr;         // its help line after "<option> <example>: ", '\n' between lines
    const char* json = nullptr;            // its member in "status --json"
    // on's line for it once written, when it holds a value: "{value}" the
    // value, a duration's "{local}" its end in local time and "{given}" the
    // option's value as given; none: no line.
    const wchar_t* told = nullptr;
    // status's line while logging is on (OwnLine): its value read
    // (shown: "{key}" stands for name=text as written, "{value}" for the
    // value read), or its text no value (shownNot).
    const wchar_t* shown = nullptr;
    const wchar_t* shownNot = nullptr;
    // status's reason when its text is not a value; none when the line
    // about logging says it already (or any text is one).
    const wchar_t* why = nullptr;
    // What on with the key's option and example value writes for it
    // ("writes maxsize=50"), said after that command line.
    const wchar_t* fix = nullptr;
};

// Each key's name, and a Choice's words, as one object of the whole
// program: a string literal in a table the DLL carries would be a copy in
// every file that uses it.
namespace key_texts {
inline constexpr wchar_t kUpgrade[] = L"upgrade";
inline constexpr wchar_t kUntil[] = L"until";
inline constexpr wchar_t kTimestamps[] = L"timestamps";
inline constexpr wchar_t kMaxSize[] = L"maxsize";
inline constexpr wchar_t kFlush[] = L"flush";
inline constexpr wchar_t kFormat[] = L"format";
inline constexpr wchar_t kFormatWords[] = L"plain|cmtrace";
}  // namespace key_texts

inline constexpr LogKeyRow kLogKeyRows[] = {
    {
        .key = LogKey::Upgrade,
        .name = key_texts::kUpgrade,
        .kind = LogKeyKind::Number,
        .source = LogKeySource::Number,
        .read = ReadUpgrade,
        .policy = LogKeyPolicy::Policy,
        .number = &LogSettings::upgrade,
        .status = LogKeyShown::TheSwitch,
        .fix = L"writes upgrade=1",
    },
    {
        .key = LogKey::Until,
        .name = key_texts::kUntil,
        .kind = LogKeyKind::Duration,
        .read = ReadUntil,
        .duration = &LogSettings::until,
        .durationTime = &LogSettings::untilTime,
        .status = LogKeyShown::LoggingLine,
        .option = L"--for",
        .placeholder = L"<N>h|<N>d",
        .example = L"2d",
        .help = L"programs that load the DLL 2 days from now on log nothing",
        .json = "until",
        .told = L"until {local} (local time, in {given}): programs that load the DLL from then on log nothing",
        .why = L"is not a time of the form YYYY-MM-DDTHH:MM:SSZ, so logging stays off",
        .fix = L"writes the time two days from now",
    },
    {
        .key = LogKey::Timestamps,
        .name = key_texts::kTimestamps,
        .kind = LogKeyKind::Flag,
        .read = ReadTimestamps,
        .policy = LogKeyPolicy::Policy,
        .flag = &LogSettings::timestamps,
        .option = L"--timestamps",
        .help = L"each line starts with the local time, process and thread",
        .json = "timestamps",
        .told = L"lines carry a time",
        .shown = L"lines carry a time ({key})",
        .shownNot = L"lines carry no time ({key})",
        .why = L"is not a whole number, so lines carry no time",
        .fix = L"writes timestamps=1",
    },
    {
        .key = LogKey::MaxSize,
        .name = key_texts::kMaxSize,
        .kind = LogKeyKind::Number,
        .read = ReadMaxSize,
        .policy = LogKeyPolicy::Policy,
        .number = &LogSettings::maxSizeMB,
        .range = kMaxSizeMegabytes,
        .unit = L"megabytes",
        .option = L"--max-size",
        .placeholder = L"<MB>",
        .example = L"50",
        .help = L"a log stops at 50 MB ({range}) with a notice line",
        .json = "maxSizeMB",
        .told = L"size limit {value} MB",
        .shown = L"size limit {value} MB ({key})",
        .shownNot = L"no size limit: {key} is not {takes}",
        .why = L"is not {takes}, so a log has no size limit",
        .fix = L"writes maxsize=50",
    },
    {
        .key = LogKey::Flush,
        .name = key_texts::kFlush,
        .kind = LogKeyKind::Flag,
        .read = ReadFlush,
        .policy = LogKeyPolicy::Policy,
        .flag = &LogSettings::flush,
        .option = L"--flush",
        .help = L"each line is on the disk before the program goes on, so a\n"
                L"crash of the machine loses none (slower: for drivers and restarts)",
        .json = "flush",
        .told = L"each line is flushed to the disk before LogMessage returns",
        .shown = L"each line is on the disk before LogMessage returns ({key})",
        .shownNot = L"lines are not flushed to the disk ({key})",
        .why = L"is not a whole number, so lines are not flushed to the disk",
        .fix = L"writes flush=1",
    },
    {
        .key = LogKey::Format,
        .name = key_texts::kFormat,
        .kind = LogKeyKind::Choice,
        .read = ReadFormat,
        .policy = LogKeyPolicy::Policy,
        .choice = &LogSettings::format,
        .words = key_texts::kFormatWords,
        .option = L"--format",
        .placeholder = L"cmtrace|plain",
        .example = L"cmtrace",
        .help = L"each line is one CMTrace record, for CMTrace and\n"
                L"OneTrace (plain: the text alone, the default)",
        .json = "format",
        .shown = L"line format {value} ({key})",
        .shownNot = L"lines are plain text: {key} is not a line format (plain or cmtrace)",
        .why = L"is not a line format (plain or cmtrace), so lines are plain text",
        .fix = L"writes format=cmtrace",
    },
};

inline constexpr std::size_t kLogKeyCount = sizeof(kLogKeyRows) / sizeof(kLogKeyRows[0]);

// The rows' rules, held while compiling.
namespace key_rules {

template <typename Char>
constexpr bool SameText(const Char* a, const Char* b) {
    if (a == nullptr || b == nullptr) return false;
    for (; *a == *b; ++a, ++b)
        if (*a == Char{}) return true;
    return false;
}

// Whether a row before or after `k` has the same text in `field`.
template <typename Char>
constexpr bool Shared(std::size_t k, const Char* LogKeyRow::*field) {
    for (std::size_t other = 0; other < kLogKeyCount; ++other)
        if (other != k && SameText(kLogKeyRows[k].*field, kLogKeyRows[other].*field)) return true;
    return false;
}

// How many of the fields of LogSettings the row names.
constexpr int Fields(const LogKeyRow& row) {
    return (row.flag != nullptr) + (row.number != nullptr) + (row.duration != nullptr) +
           (row.durationTime != nullptr) + (row.choice != nullptr);
}

}  // namespace key_rules

// A row checked against the rules of its kind. A broken rule fails the
// build "in instantiation of CheckedRow<LogKey::...>", naming the row.
template <LogKey Key>
struct CheckedRow {
    static constexpr std::size_t k = static_cast<std::size_t>(Key);
    static constexpr const LogKeyRow& row = kLogKeyRows[k];
    static constexpr LogKeyKind kind = row.kind;
    static_assert(row.key == Key, "the rows are in the order of LogKey: .key is another key's");
    static_assert(row.name != nullptr, "a key needs .name");
    static_assert(!key_rules::Shared(k, &LogKeyRow::name), "another row has the same .name");
    static_assert(kind != LogKeyKind::Flag || (row.flag != nullptr && key_rules::Fields(row) == 1),
                  "a Flag key needs .flag, its field of LogSettings, and no other");
    static_assert(kind != LogKeyKind::Number || (row.number != nullptr && key_rules::Fields(row) == 1),
                  "a Number key needs .number, its field of LogSettings, and no other");
    static_assert(kind != LogKeyKind::Duration ||
                      (row.duration != nullptr && row.durationTime != nullptr && key_rules::Fields(row) == 2),
                  "a Duration key needs .duration and .durationTime, its fields of LogSettings, and no other");
    static_assert(kind != LogKeyKind::Choice || (row.choice != nullptr && key_rules::Fields(row) == 1),
                  "a Choice key needs .choice, its field of LogSettings, and no other");
    static_assert(kind != LogKeyKind::Text || (key_rules::Fields(row) == 0 && row.read == nullptr &&
                                               row.policy == LogKeyPolicy::NoPolicy),
                  "a Text key has no field, no reader and no policy value: the DLL never reads it");
    static_assert(kind == LogKeyKind::Text || row.read != nullptr, "a key the DLL reads needs .read");
    static_assert((kind == LogKeyKind::Choice) == (row.words != nullptr), "a Choice key, and only one, has .words");
    static_assert(row.policy == LogKeyPolicy::NoPolicy || kind != LogKeyKind::Duration,
                  "a policy value is a number: a Duration has none");
    static_assert((kind == LogKeyKind::Number && row.option != nullptr) ==
                      (row.range.least != 0 && row.range.least <= row.range.most && row.unit != nullptr),
                  "a Number key's option takes .range (from 1) of .unit, and only it does");
    static_assert(row.option == nullptr || (row.help != nullptr && row.fix != nullptr),
                  "a key with an option needs .help and .fix");
    static_assert(row.option != nullptr || (kind == LogKeyKind::Number && row.status == LogKeyShown::TheSwitch),
                  "only the switch is written without an option");
    static_assert(row.option == nullptr ||
                      ((kind == LogKeyKind::Flag) == (row.placeholder == nullptr && row.example == nullptr)),
                  "an option takes .placeholder and .example, unless its key is a Flag");
    static_assert(!key_rules::Shared(k, &LogKeyRow::option), "another row has the same .option");
    static_assert((row.status == LogKeyShown::TheSwitch) == (row.json == nullptr),
                  "a key needs .json, its member of status --json (the switch is \"logging\")");
    static_assert(!key_rules::Shared(k, &LogKeyRow::json), "another row has the same .json");
    static_assert((row.status == LogKeyShown::OwnLine) == (row.shown != nullptr && row.shownNot != nullptr),
                  "a key with a line of its own in status needs .shown and .shownNot, and only it has them");
    static_assert(!key_rules::Shared(k, &LogKeyRow::shown) && !key_rules::Shared(k, &LogKeyRow::shownNot),
                  "another row has the same .shown or .shownNot");
    static_assert(kind == LogKeyKind::Text || row.status == LogKeyShown::TheSwitch || row.why != nullptr,
                  "a key whose text may be no value needs .why");
    static_assert(row.why == nullptr || row.fix != nullptr, "a key with .why needs .fix, what on writes instead");
    static constexpr bool checked = true;
};

template <std::size_t... K>
constexpr bool CheckRows(std::index_sequence<K...>) {
    return (CheckedRow<static_cast<LogKey>(K)>::checked && ...);
}
static_assert(CheckRows(std::make_index_sequence<kLogKeyCount>{}));

// What the library itself needs of a key, made from its row.
struct LogKeyInfo {
    const wchar_t* name;
    std::uint8_t nameLength;
    LogKeySource source;
    bool (*read)(const wchar_t* text, LogSettings& settings);
    LogKeyPolicy policy;
};

namespace key_rules {

constexpr std::uint8_t Length(const wchar_t* text) {
    std::uint8_t length = 0;
    while (text[length] != L'\0') ++length;
    return length;
}

struct LibraryColumns {
    LogKeyInfo keys[kLogKeyCount];
    const wchar_t* words[kLogKeyCount];
};

constexpr LibraryColumns MakeLibraryColumns() {
    LibraryColumns made{};
    for (std::size_t k = 0; k < kLogKeyCount; ++k) {
        const LogKeyRow& row = kLogKeyRows[k];
        made.keys[k] = {row.name, Length(row.name), row.source, row.read, row.policy};
        made.words[k] = row.words;
    }
    return made;
}

inline constexpr LibraryColumns kLibraryColumns = MakeLibraryColumns();

}  // namespace key_rules

inline constexpr const LogKeyInfo (&kLogKeys)[kLogKeyCount] = key_rules::kLibraryColumns.keys;
// Each key's words: only a reader of a Choice uses them.
inline constexpr const wchar_t* const (&kLogKeyWords)[kLogKeyCount] = key_rules::kLibraryColumns.words;
inline constexpr const LogKeyRow& RowOf(LogKey key) { return kLogKeyRows[static_cast<std::size_t>(key)]; }
inline constexpr const LogKeyInfo& KeyInfo(LogKey key) { return kLogKeys[static_cast<std::size_t>(key)]; }
inline constexpr LogKey KeyAt(std::size_t index) { return static_cast<LogKey>(index); }

// What a value written in [log] may be, so that the system's reader gives
// it back as written in each encoding the file may have (an ANSI file is
// read in each machine's own code page): printable ASCII, at most
// kLogValueCapacity - 1 units, no blank at either end (the reader drops
// them) and no pair of quotes around it (the reader drops one). The one
// rule of on's options for a Text key and of the [log] editor.
//   "setup", "a b", "'x" -> None   "" -> Empty   32 units -> TooLong
//   "caf\u00e9", "a\tb" -> NotPrintableAscii   " a", "a " -> BlankAtAnEnd   "\"a\"", "'a'" -> Quoted
enum class ValueTextFault : std::uint8_t { None, Empty, TooLong, NotPrintableAscii, BlankAtAnEnd, Quoted };
ValueTextFault CheckValueText(const wchar_t* text, std::size_t length);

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
