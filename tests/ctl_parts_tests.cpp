// The parts of upgradelogctl linked into the test program: every result
// code's sentence, text made safe to show, the path of the DLL beside the
// tool, and the tool's file work with OS calls failing (the faults of the
// tool's own file work live here, faked through this program's imports; the
// DLL's are in fault_tests.cpp).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

#include "ctl/commands/reach.h"
#include "ctl/escaping.h"
#include "ctl/facts/machine.h"
#include "ctl/keys_shown.h"
#include "ctl/files/switch_file.h"
#include "ctl/results.h"
#include "ctl/views/views.h"
#include "datadir/data_files.h"
#include "support/fake_imports.h"
#include "support/invariant_checker.h"
#include "support/test_env.h"

using namespace upgradelogctl;
using namespace testing_support;

// Each code of the library and of the tool is said in words, never as the
// number the system's message table does not know.
TEST(UpgradelogctlResults, EveryCodeHasASentence) {
    std::set<HRESULT> codes;
    for (const NamedResult& result : ResultsWithSentences()) {
        const std::string name = result.name;
        EXPECT_TRUE(codes.insert(result.code).second) << name << " has the number of another code";
        const std::string sentence = Narrow(ReasonForResult(result.code));
        EXPECT_EQ(sentence, Narrow(result.sentence)) << name;
        EXPECT_FALSE(sentence.empty()) << name;
        EXPECT_FALSE(std::regex_search(sentence, std::regex("error -?\\d+|0x[0-9A-Fa-f]{8}|^\\d+$"))) << name << ": "
                                                                                                       << sentence;
    }
    EXPECT_GE(codes.size(), 10u) << "the lists are there";
}

// The tool's command line in advice, by how it was started: its name where
// that starts it (or its path is unknown), else its path in quotes, never
// inside quotes of the sentence; and the half-written switch's sentence
// with the command line that writes it again.
TEST(UpgradelogctlAdvice, NamesTheToolAsItWasStarted) {
    const std::wstring path = L"C:\\x y\\upgradelogctl.exe";
    struct Row {
        const char* name;
        ToolStart start;
        const char *plain, *quoted, *halfWritten;
    };
    const Row rows[] = {
        {"by name", {path, true}, "upgradelogctl on --for 2d", "\"upgradelogctl on --for 2d\"",
         "; open it in Notepad and check [log], or delete it and run upgradelogctl on or off again"},
        {"by its path", {path, false}, "\"C:\\x y\\upgradelogctl.exe\" on --for 2d",
         "\"C:\\x y\\upgradelogctl.exe\" on --for 2d",
         ", or delete it and run \"C:\\x y\\upgradelogctl.exe\" on or off again"},
        {"its path unknown", {L"", false}, "upgradelogctl on --for 2d", "\"upgradelogctl on --for 2d\"",
         ", or delete it and run upgradelogctl on or off again"},
        // What cmd would expand, even in quotes: given as PowerShell's call.
        {"a % in its path", {L"C:\\a%OS%b\\upgradelogctl.exe", false}, "& 'C:\\a%OS%b\\upgradelogctl.exe' on --for 2d",
         "& 'C:\\a%OS%b\\upgradelogctl.exe' on --for 2d",
         ", or delete it and run & 'C:\\a%OS%b\\upgradelogctl.exe' on or off again"},
        {"a ! and a quote in its path", {L"C:\\it's!x\\upgradelogctl.exe", false},
         "& 'C:\\it''s!x\\upgradelogctl.exe' on --for 2d", "& 'C:\\it''s!x\\upgradelogctl.exe' on --for 2d",
         ", or delete it and run & 'C:\\it''s!x\\upgradelogctl.exe' on or off again"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Narrow(ToolCommand(row.start, L"on --for 2d")), row.plain) << row.name;
        EXPECT_EQ(Narrow(ToolCommandQuoted(row.start, L"on --for 2d")), row.quoted) << row.name;
        const std::string half = Narrow(WhySwitchNotWritten(kSwitchFileHalfWritten, row.start));
        EXPECT_TRUE(half.size() > std::string(row.halfWritten).size() &&
                    half.compare(half.size() - std::string(row.halfWritten).size(), std::string::npos,
                                 row.halfWritten) == 0)
            << row.name << ": " << half;
        EXPECT_EQ(WhySwitchNotWritten(upgradelog::kRefusedTooLarge, row.start),
                  ReasonForResult(upgradelog::kRefusedTooLarge))
            << row.name << ": another result keeps its own sentence";
    }
}

// What is shown on a screen or in status.txt: every character of the
// categories Cc, Cf, Zl and Zp, and a surrogate without its pair, as an
// escape, everything else as it is; in JSON, with JSON's own escapes only,
// every character outside printable ASCII, so any code page reads it alike.
TEST(UpgradelogctlEscaping, EscapesWhatTheScreenWouldHide) {
    const std::wstring unpairedHigh = std::wstring(L"a") + wchar_t(0xD800) + L"b";
    const std::wstring unpairedLow = std::wstring(L"a") + wchar_t(0xDC00);
    const std::wstring swapped = std::wstring(1, wchar_t(0xDC00)) + wchar_t(0xD800);
    struct Row {
        const char* name;
        std::wstring text;
        std::wstring escaped;
        std::string json;  // without its quotes
    };
    const Row rows[] = {
        {"plain text in several scripts", L"C:\\App caf\u00E9 \u041F\u0440\u0438 \u4E2D \U0001F600 x=1;",
         L"C:\\App caf\u00E9 \u041F\u0440\u0438 \u4E2D \U0001F600 x=1;",
         "C:\\\\App caf\\u00E9 \\u041F\\u0440\\u0438 \\u4E2D \\uD83D\\uDE00 x=1;"},
        {"quotes", L"say \"on\"", L"say \"on\"", "say \\\"on\\\""},
        {"Cc: C0", L"1\b\b0 \x1B[2K", L"1\\x08\\x080 \\x1B[2K", "1\\u0008\\u00080 \\u001B[2K"},
        {"Cc: line ends and tab", L"a\r\nb\t", L"a\\x0D\\x0Ab\\x09", "a\\r\\nb\\t"},
        {"Cc: DEL and C1", L"\x7F\x85\x9B" L"31m", L"\\x7F\\x85\\x9B31m", "\\u007F\\u0085\\u009B31m"},
        {"C1's edges: U+0080 and U+009F escaped, U+00A0 the first kept", L"\x7E\x80|\x9F|\xA0",
         L"~\\x80|\\x9F|\u00A0", "~\\u0080|\\u009F|\\u00A0"},
        {"Cf: soft hyphen", L"up\u00ADgrade", L"up\\xADgrade", "up\\u00ADgrade"},
        {"Cf: bidirectional marks, embeddings and isolates", L"\u200E\u200F\u061C\u202A\u202E\u2066\u2069",
         L"\\u200E\\u200F\\u061C\\u202A\\u202E\\u2066\\u2069",
         "\\u200E\\u200F\\u061C\\u202A\\u202E\\u2066\\u2069"},
        {"Cf: zero width, byte-order mark, Arabic number sign", L"a\u200Bb\uFEFF\u0600\u2064\uFFF9",
         L"a\\u200Bb\\uFEFF\\u0600\\u2064\\uFFF9", "a\\u200Bb\\uFEFF\\u0600\\u2064\\uFFF9"},
        {"Cf beyond U+FFFF: as its pair", L"\U000E0001\U0001D173\U0001343F",
         L"\\uDB40\\uDC01\\uD834\\uDD73\\uD80D\\uDC3F", "\\uDB40\\uDC01\\uD834\\uDD73\\uD80D\\uDC3F"},
        {"Zl and Zp", L"upgrade_1\u2028Logging: on\u2029.log", L"upgrade_1\\u2028Logging: on\\u2029.log",
         "upgrade_1\\u2028Logging: on\\u2029.log"},
        {"an unpaired high surrogate", unpairedHigh, L"a\\uD800b", "a\\uD800b"},
        {"an unpaired low surrogate at the end", unpairedLow, L"a\\uDC00", "a\\uDC00"},
        {"a pair in the wrong order", swapped, L"\\uDC00\\uD800", "\\uDC00\\uD800"},
        {"neighbours that are no format characters", L"\u00AC\u00AE\u2027\u2030\u2065\uFEFE\uFFFC",
         L"\u00AC\u00AE\u2027\u2030\u2065\uFEFE\uFFFC", "\\u00AC\\u00AE\\u2027\\u2030\\u2065\\uFEFE\\uFFFC"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Narrow(Escaped(row.text)), Narrow(row.escaped));
        EXPECT_EQ(JsonString(row.text), "\"" + row.json + "\"");
    }
}

namespace {

// GetModuleFileNameW as it answers for a program at `fakeSelf`: cut to the
// buffer when it does not fit, and then without a terminating zero (as
// before version 6).
std::wstring fakeSelf;
DWORD WINAPI FakeGetModuleFileName(HMODULE, LPWSTR buffer, DWORD size) {
    const DWORD length = static_cast<DWORD>(std::min<size_t>(size, fakeSelf.size()));
    std::copy_n(fakeSelf.data(), length, buffer);
    if (length < size) buffer[length] = L'\0';
    return length;
}

}  // namespace

namespace {

// A write that takes three quarters of what it is given and says so, once; every
// later write fails as a full disk would, or goes through.
int shortWrites = 0;
bool failAfterShortWrite = false;
BOOL WINAPI ShortWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    if (shortWrites++ == 0) return REAL(WriteFile)(file, data, size - size / 4, written, overlapped);
    if (failAfterShortWrite) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return REAL(WriteFile)(file, data, size, written, overlapped);
}

}  // namespace

// The DLL beside the tool is found beside a path of any length the system
// has, and never beside a path cut short.
// Names someone else put in the data directory, shown in ASCII alone: from
// space to '~' as they are, DEL and everything else as an escape.
TEST(UpgradelogctlEscaping, NamesInAsciiAlone) {
    struct Row {
        std::wstring text;
        std::wstring shown;
    };
    const Row rows[] = {
        {L" upgrade_1.log~", L" upgrade_1.log~"},
        {L"a\x1F\x7F" L"b", L"a\\x1F\\x7Fb"},
        {L"caf\u00E9 \u4E2D", L"caf\\xE9 \\u4E2D"},
        {L"\x1B[2K\x9B", L"\\x1B[2K\\x9B"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Narrow(EscapedAscii(row.text)), Narrow(row.shown)) << Narrow(row.shown);
}

TEST(UpgradelogctlMachine, FindsTheDllBesideAWholePathOnly) {
    ScopedFakes fakes(GetModuleHandleW(nullptr), {FAKE(GetModuleFileNameW, FakeGetModuleFileName)});
    const std::wstring deep = L"C:\\" + std::wstring(300, L'd') + L"\\Tool";
    const std::wstring longest = L"C:\\" + std::wstring(kLongestPath - 3 - 18, L'l') + L"\\upgradelogctl.exe";
    struct Row {
        const char* name;
        std::wstring self;
        std::wstring dll;  // empty: refused
    };
    const Row rows[] = {
        {"a short path", L"C:\\Tool\\upgradelogctl.exe", L"C:\\Tool\\upgradelog.dll"},
        {"longer than MAX_PATH", deep + L"\\upgradelogctl.exe", deep + L"\\upgradelog.dll"},
        {"the longest path there is", longest, longest.substr(0, longest.size() - 17) + L"upgradelog.dll"},
        {"longer than any path: refused, not cut", longest + L"x", L""},
        {"far longer", std::wstring(100000, L'x'), L""},
    };
    ASSERT_EQ(longest.size(), kLongestPath);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fakeSelf = row.self;
        EXPECT_EQ(Narrow(DllBesideThisProgram()), Narrow(row.dll));
        if (row.dll.empty()) {
            EXPECT_EQ(LookAtDllBeside().state, DllBeside::State::PathTooLong);
            EXPECT_NE(DllBesideProblem(LookAtDllBeside()).find(L"too long"), std::wstring::npos)
                << Narrow(DllBesideProblem(LookAtDllBeside()));
        }
    }
}

// Each OS call of EditSwitchFile failing in turn: the result names the
// failure, and logswitch.ini is either as it was or, only when the old
// bytes could not be put back either, said to be half written.
TEST(UpgradelogctlFileFaults, TheSwitchIsNeverLeftHalfWritten) {
    const std::string shrinking = "[log]\r\nupgrade=1\r\nuntil=2026-12-16T10:32:05Z\r\n";  // the edit makes it shorter
    const std::string growing = "[log]\r\nupgrade=0\r\n";                                 // the edit makes it longer
    const std::vector<SwitchKey> keys = {{L"upgrade", std::wstring(L"1")}, {L"until", std::nullopt},
                                         {L"timestamps", std::wstring(L"1")}};
    const std::string edited = "[log]\r\nupgrade=1\r\ntimestamps=1\r\n";  // from either
    struct Row {
        const char* name;
        Fake fake;
        bool failAfterShortWrite;
        const std::string& before;
        HRESULT result;
        const char* left;  // "before", "after" or "half": what the file holds afterwards
    };
    const Row rows[] = {
        {"read", FAIL_WITH(ReadFile, FALSE, ERROR_IO_DEVICE), false, shrinking, HRESULT_FROM_WIN32(ERROR_IO_DEVICE),
         "before"},
        {"seek", FAIL_WITH(SetFilePointerEx, FALSE, ERROR_INVALID_PARAMETER), false, shrinking,
         HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), "before"},
        {"write", FAIL_WITH(WriteFile, FALSE, ERROR_DISK_FULL), false, growing, HRESULT_FROM_WIN32(ERROR_DISK_FULL),
         "before"},
        {"short write, growing", FAKE(WriteFile, ShortWriteFile), false, growing, HRESULT_FROM_WIN32(ERROR_WRITE_FAULT),
         "before"},
        {"short write, shrinking", FAKE(WriteFile, ShortWriteFile), false, shrinking,
         HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), "before"},
        {"cut", FAIL_WITH(SetEndOfFile, FALSE, ERROR_ACCESS_DENIED), false, shrinking,
         HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "before"},
        {"flush", FAIL_WITH(FlushFileBuffers, FALSE, ERROR_IO_DEVICE), false, growing,
         HRESULT_FROM_WIN32(ERROR_IO_DEVICE), "before"},
        {"short write, then the old bytes cannot go back", FAKE(WriteFile, ShortWriteFile), true, shrinking,
         kSwitchFileHalfWritten, "half"},
        {"no fault", Fake{}, false, shrinking, S_OK, "after"},
    };
    const std::wstring folder = FreshTestFolder() + L"\\ProgramData";
    MakeDirectories(folder);
    const std::wstring path = folder + L"\\logswitch.ini";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteBytes(path, row.before);
        shortWrites = 0;
        failAfterShortWrite = row.failAfterShortWrite;
        HRESULT result;
        {
            CheckedRun checked;
            upgradelog::UniqueFile directory;
            ASSERT_EQ(upgradelog::OpenDataDirectory(folder.c_str(), directory), S_OK);
            ScopedFakes fakes;
            if (row.fake.function) ASSERT_TRUE(fakes.Apply(GetModuleHandleW(nullptr), {row.fake}));
            result = EditSwitchFile(directory.get(), keys);
        }
        EXPECT_EQ(result, row.result) << Narrow(ReasonForResult(result));
        const std::string left = ReadBytes(path);
        if (std::string(row.left) == "before") EXPECT_EQ(left, row.before);
        if (std::string(row.left) == "after") EXPECT_EQ(left, edited);
        if (std::string(row.left) == "half") EXPECT_TRUE(left != row.before && left != edited) << left;
    }
}

// What a command's needs refuse, by the placement gathered: each need
// alone and combined, met and not, as a result code.
TEST(UpgradelogctlNeeds, EachNeedRefusesWithItsOwnCode) {
    using namespace upgradelogctl;
    struct Row {
        const char* name;
        Needs needs;
        bool uncertain, toolAlone;
        HRESULT want;
    };
    const Row rows[] = {
        {"nothing asked, uncertain and alone", kNeedsNothing, true, true, S_OK},
        {"placement alone, uncertain", kPlacement, true, true, S_OK},
        {"certain, met", kCertainInstallation, false, true, S_OK},
        {"certain, uncertain", kCertainInstallation, true, false, kInstallationUncertain},
        {"read by the DLL, met", kReadByTheDll, true, false, S_OK},
        {"read by the DLL, alone", kReadByTheDll, false, true, kNoProgramReadsTheSwitch},
        {"both, both unmet: certainty first", kCertainInstallation | kReadByTheDll, true, true, kInstallationUncertain},
        {"both, alone", kCertainInstallation | kReadByTheDll | kMadeDataDirectory, false, true,
         kNoProgramReadsTheSwitch},
        {"gently changes no code", kCertainInstallation | kGently, true, false, kInstallationUncertain},
        {"the data directory alone asks no certainty", kDataDirectory, true, true, S_OK},
    };
    for (const Row& row : rows) {
        Report placement;
        placement.uncertain = row.uncertain;
        placement.toolAlone = row.toolAlone;
        EXPECT_EQ(PlacementRefusal(row.needs, placement), row.want) << row.name;
    }
}

// The one rule of a value the tool writes in [log], which on's options for
// a text key and the editor both go by.
TEST(UpgradelogctlKeys, AValueIsPrintableAsciiThatReadsBackAsWritten) {
    using upgradelog::ValueTextFault;
    struct Row {
        std::wstring text;
        ValueTextFault want;
    };
    const Row rows[] = {
        {L"setup", ValueTextFault::None},       {L"a b", ValueTextFault::None},
        {L"'x", ValueTextFault::None},          {std::wstring(31, L'x'), ValueTextFault::None},
        {L"", ValueTextFault::Empty},           {std::wstring(32, L'x'), ValueTextFault::TooLong},
        {L"caf\u00e9", ValueTextFault::NotPrintableAscii}, {L"a\tb", ValueTextFault::NotPrintableAscii},
        {L"a\x7f", ValueTextFault::NotPrintableAscii},     {L" a", ValueTextFault::BlankAtAnEnd},
        {L"a ", ValueTextFault::BlankAtAnEnd},  {L"\"a\"", ValueTextFault::Quoted},
        {L"'a'", ValueTextFault::Quoted},       {L"''", ValueTextFault::Quoted},
    };
    for (const Row& row : rows)
        EXPECT_EQ(static_cast<int>(upgradelog::CheckValueText(row.text.c_str(), row.text.size())),
                  static_cast<int>(row.want))
            << Narrow(row.text);
}

// What on's option of each kind of key accepts, by the kind's rules: what
// the key's reader reads and nothing more lenient (a number's "30x", which
// a leading-number reader takes as 30), within the row's range, and for a
// text the rule of the editor, its refusal saying which character and why.
TEST(UpgradelogctlKeys, EachKindsOptionAcceptsWhatItsReaderReads) {
    using upgradelog::LogKey;
    using upgradelog::LogKeyKind;
    using upgradelog::LogSettings;
    // A number read as upgrade is, by its leading digits, taking 1 to 90.
    const upgradelog::LogKeyRow days = {.key = LogKey::Upgrade, .name = L"keepdays", .kind = LogKeyKind::Number,
                                        .read = upgradelog::ReadUpgrade, .number = &LogSettings::upgrade,
                                        .range = {1, 90}, .unit = L"days"};
    const upgradelog::LogKeyRow label = {.key = LogKey::Upgrade, .name = L"label", .kind = LogKeyKind::Text};
    const upgradelog::LogKeyRow format = {.key = LogKey::Format, .name = L"format", .kind = LogKeyKind::Choice,
                                          .words = L"plain|cmtrace"};
    struct Row {
        const upgradelog::LogKeyRow& key;
        std::wstring text;
        bool accepted;
        std::uint32_t number;
        const char* why;  // in the refusal's words
    };
    const Row rows[] = {
        {days, L"30", true, 30, ""},
        {days, L"030", true, 30, ""},
        {days, L"90", true, 90, ""},
        {days, L"30x", false, 0, ""},
        {days, L"0", false, 0, ""},
        {days, L"91", false, 0, ""},
        {days, L"-1", false, 0, ""},
        {days, L"", false, 0, ""},
        {label, L"setup-2", true, 0, ""},
        {label, L"caf\u00e9", false, 0, "\"\xc3\xa9\" is not printable ASCII, and logswitch.ini may be an ANSI file"},
        {label, L"'a'", false, 0, ""},
        {label, std::wstring(32, L'x'), false, 0, ""},
        {format, L"CMTrace", true, 2, ""},
        {format, L"cm", false, 0, ""},
    };
    for (const Row& row : rows) {
        upgradelogctl::OptionValue value;
        std::wstring why;
        const upgradelogctl::KindRules& rules = upgradelogctl::RulesOf(row.key.kind);
        EXPECT_EQ(rules.accepts(row.key, row.text, value, why), row.accepted) << Narrow(row.text);
        if (row.accepted) EXPECT_EQ(value.number, row.number) << Narrow(row.text);
        EXPECT_NE(Narrow(why).find(row.why), std::string::npos) << Narrow(row.text) << ": " << Narrow(why);
    }
    EXPECT_EQ(Narrow(upgradelogctl::RulesOf(LogKeyKind::Number).takes(days)), "a whole number of days from 1 to 90");
}

// docs/support.md against the keys' rows: its table of keys names each
// key, and no other; on's row of the command table each option with
// its placeholder; the JSON members of status --json each key's member.
TEST(UpgradelogctlKeys, TheSupportGuideNamesEveryKeyAsItsRowDoes) {
    const std::string page = ReadBytes(std::wstring(UPGRADELOG_TEST_SOURCE_DIR) + L"\\docs\\support.md");
    ASSERT_FALSE(page.empty());
    const size_t table = page.find("| key | what it does |");
    ASSERT_NE(table, std::string::npos) << "docs/support.md has no table of keys";
    std::vector<std::string> named;
    for (size_t at = page.find('\n', table) + 1; page.compare(at, 1, "|") == 0; at = page.find('\n', at) + 1)
        if (page.compare(at, 3, "| `") == 0) named.push_back(page.substr(at + 3, page.find('`', at + 3) - at - 3));
    std::vector<std::string> names;
    for (const upgradelog::LogKeyRow& row : upgradelog::kLogKeyRows) names.push_back(Narrow(row.name));
    std::sort(named.begin(), named.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(named, names) << "the table of keys in docs/support.md";

    const size_t on = page.find("| `on ");
    ASSERT_NE(on, std::string::npos) << "docs/support.md has no row for on";
    const std::string usage = page.substr(on, page.find("` |", on) - on);
    for (const upgradelog::LogKeyRow& row : upgradelog::kLogKeyRows) {
        if (row.option == nullptr) continue;
        std::string option = "[" + Narrow(row.option);
        if (row.placeholder != nullptr) option += " " + Narrow(row.placeholder);
        for (size_t bar = option.find('|'); bar != std::string::npos; bar = option.find('|', bar + 2))
            option.replace(bar, 1, "\\|");
        EXPECT_NE(usage.find(option + "]"), std::string::npos) << Narrow(row.name) << ": " << option << "] in " << usage;
        if (row.json != nullptr)
            EXPECT_NE(page.find("`" + std::string(row.json) + "`"), std::string::npos)
                << Narrow(row.name) << ": its JSON member `" << row.json << "` in docs/support.md";
    }
}

// A key's value as status and its JSON show it, by its kind alone: each
// kind with a value and without, a text too long for a value, a choice's
// first and last word and a place past them.
TEST(UpgradelogctlKeys, EachKindShowsItsValue) {
    using upgradelog::LogKeyKind;
    using upgradelogctl::KeyReading;
    // 2026-12-16T10:32:05Z: 425 years and 349 days from 1601 (103 leap days among them), then the time of day.
    const upgradelog::FileTimeTicks until = ((425ull * 365 + 103 + 349) * 86400 + 10 * 3600 + 32 * 60 + 5) * 10000000;
    struct Row {
        const char* name;
        LogKeyKind kind;
        KeyReading reading;
        std::wstring written;
        std::wstring text;
        std::string json;
    };
    const Row rows[] = {
        {"flag set", LogKeyKind::Flag, {true, 1}, L"1", L"1", "true"},
        {"flag not set", LogKeyKind::Flag, {}, L"0", L"", "false"},
        {"number", LogKeyKind::Number, {true, 50}, L"50", L"50", "50"},
        {"no number", LogKeyKind::Number, {}, L"abc", L"", "null"},
        {"duration", LogKeyKind::Duration, {true, until}, L"", L"2026-12-16T10:32:05Z", "\"2026-12-16T10:32:05Z\""},
        {"no duration", LogKeyKind::Duration, {}, L"soon", L"", "null"},
        {"text", LogKeyKind::Text, {}, L"setup", L"setup", "\"setup\""},
        {"text of 31 characters", LogKeyKind::Text, {}, std::wstring(31, L'x'), std::wstring(31, L'x'),
         "\"" + std::string(31, 'x') + "\""},
        {"text too long for a value", LogKeyKind::Text, {}, std::wstring(32, L'x'), L"", "null"},
        {"no text", LogKeyKind::Text, {}, L"", L"", "null"},
        {"choice, first word", LogKeyKind::Choice, {true, 1}, L"PLAIN", L"plain", "\"plain\""},
        {"choice, last word", LogKeyKind::Choice, {true, 2}, L"cmtrace", L"cmtrace", "\"cmtrace\""},
        {"choice past its words", LogKeyKind::Choice, {true, 3}, L"x", L"", "null"},
        {"no choice", LogKeyKind::Choice, {}, L"x", L"", "null"},
    };
    for (const Row& row : rows) {
        const upgradelog::LogKeyRow key = {
            .key = upgradelog::LogKey::Format, .name = L"key", .kind = row.kind, .words = L"plain|cmtrace"};
        const upgradelogctl::KeyValueShown shown = upgradelogctl::RulesOf(row.kind).shows(key, row.reading, row.written);
        EXPECT_EQ(Narrow(shown.text), Narrow(row.text)) << row.name;
        EXPECT_EQ(shown.json, row.json) << row.name;
    }
}
