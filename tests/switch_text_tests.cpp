// The keys of [log] besides the switch, and the texts a line may carry:
// tables of cases; a failure names its row.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/log_keys.h"
#include "text/switch_parser.h"
#include "text/switch_text.h"
#include "text/line_prefix.h"
#include "text/policy_values.h"
#include "support/log_section.h"
#include "support/switch_files.h"
#include "support/test_env.h"

using namespace upgradelog;
using testing_support::Narrow;
using testing_support::ParseLogSection;
using testing_support::SwitchFileRow;

namespace {

// 2026-12-16T10:32:05Z in FILETIME ticks, worked out by hand: 425 years
// and 349 days from 1601 (103 leap days among them), then the time of day.
constexpr FileTimeTicks kUntilExample = ((425ull * 365 + 103 + 349) * 86400 + 10 * 3600 + 32 * 60 + 5) * 10000000;

// Section entries as the system's reader gives them: zero-separated, then
// an empty one.
std::wstring Entries(std::initializer_list<const wchar_t*> entries) {
    std::wstring text;
    for (const wchar_t* entry : entries) text += std::wstring(entry) + L'\0';
    return text + L'\0';
}

}  // namespace

TEST(SwitchText, LeadingNumbersAsTheSwitchIsRead) {
    struct Row {
        const wchar_t* text;
        bool parsed;
        std::uint32_t value;
    };
    const Row rows[] = {
        {L"1", true, 1}, {L" 7 days", true, 7}, {L"\t42", true, 42}, {L"-1", true, 4294967295u}, {L"+3", true, 3},
        {L"0", true, 0}, {L"abc", false, 0}, {L"", false, 0}, {L"+", false, 0}, {L"- 1", false, 0},
    };
    for (const Row& row : rows) {
        std::uint32_t value = 12345;
        EXPECT_EQ(ParseLeadingNumber(row.text, value), row.parsed) << Narrow(row.text);
        if (row.parsed) EXPECT_EQ(value, row.value) << Narrow(row.text);
    }
}

// SameLogSettings tells two readings apart by each key's field, the one
// its row names: each field changed alone makes them differ.
TEST(LogKeyRows, SameLogSettingsComparesEveryKeysField) {
    for (const upgradelog::LogKeyRow& row : upgradelog::kLogKeyRows) {
        LogSettings a, b;
        EXPECT_TRUE(SameLogSettings(a, b)) << Narrow(row.name);
        if (row.flag != nullptr) b.*row.flag = !(a.*row.flag);
        if (row.number != nullptr) b.*row.number = a.*row.number + 1;
        if (row.duration != nullptr) b.*row.duration = UntilKey::Valid;
        if (row.choice != nullptr) b.*row.choice = static_cast<std::uint8_t>(a.*row.choice + 1);
        if (row.kind == upgradelog::LogKeyKind::Text) continue;  // no field
        EXPECT_FALSE(SameLogSettings(a, b)) << Narrow(row.name);
        if (row.durationTime != nullptr) {
            LogSettings later = a;
            later.*row.durationTime = a.*row.durationTime + 1;
            EXPECT_FALSE(SameLogSettings(a, later)) << Narrow(row.name) << "'s time";
        }
    }
}

TEST(SwitchText, SizeLimitsAreWholeMegabytesFrom1To4095) {
    struct Row {
        const wchar_t* text;
        std::uint32_t megabytes;  // 0: no limit
    };
    const Row rows[] = {
        {L"50", 50}, {L" 50 ", 50}, {L"1", 1}, {L"4095", 4095}, {L"0050", 50}, {L"0", 0},   {L"4096", 0},
        {L"50MB", 0}, {L"-5", 0},   {L"5.0", 0}, {L"", 0},     {L"99999", 0}, {L"1 0", 0}, {L"+50", 0},
    };
    for (const Row& row : rows) {
        std::uint32_t megabytes = 0;
        const bool parsed = ParseMaxSize(row.text, megabytes);
        EXPECT_EQ(parsed ? megabytes : 0u, row.megabytes) << Narrow(row.text);
    }
}

// A choice key's word: one of its words, in any ASCII case, and nothing
// else; a list of one word, and the last word, too.
TEST(SwitchText, AChoiceIsOneOfItsWords) {
    struct Row {
        const wchar_t* text;
        const wchar_t* words;
        std::uint8_t index;  // 0: none
    };
    const Row rows[] = {
        {L"plain", L"plain|cmtrace", 1}, {L"cmtrace", L"plain|cmtrace", 2}, {L"CmTrace", L"plain|cmtrace", 2},
        {L"a", L"a|b|c", 1},             {L"c", L"a|b|c", 3},               {L"only", L"only", 1},
        {L"", L"plain|cmtrace", 0},      {L"plai", L"plain|cmtrace", 0},    {L"plainx", L"plain|cmtrace", 0},
        {L"plain ", L"plain|cmtrace", 0}, {L"|", L"plain|cmtrace", 0},      {L"plain|cmtrace", L"plain|cmtrace", 0},
        {L"d", L"a|b|c", 0},
    };
    for (const Row& row : rows) {
        std::uint8_t index = 99;
        const bool parsed = ParseChoice(row.text, row.words, index);
        EXPECT_EQ(parsed, row.index != 0) << Narrow(row.text) << " of " << Narrow(row.words);
        EXPECT_EQ(index, row.index) << Narrow(row.text) << " of " << Narrow(row.words);
    }
    std::uint8_t index = 99;
    EXPECT_FALSE(ParseChoice(nullptr, L"a|b", index));
    EXPECT_EQ(index, 0);
}

// format=: its words in the file, and the policy's numbers for them (their
// places from 0), the DLL's constants among them; a number of no word is
// no policy value at all, and the file's word stands.
TEST(SwitchText, TheFormatsWordsAndThePolicysNumbers) {
    struct Row {
        const wchar_t* text;
        std::uint8_t format;
    };
    const Row rows[] = {{L"plain", kFormatPlain}, {L"cmtrace", kFormatCmtrace}, {L"CMTrace", kFormatCmtrace},
                        {L"PLAIN", kFormatPlain}, {L"1", 0}, {L"0", 0}, {L"xml", 0}, {L"", 0}, {L"cm trace", 0}};
    for (const Row& row : rows) {
        LogSettings settings;
        settings.format = 99;
        EXPECT_EQ(ReadFormat(row.text, settings), row.format != 0) << Narrow(row.text);
        EXPECT_EQ(settings.format, row.format) << Narrow(row.text);
    }
    struct PolicyRow {
        std::uint32_t value;
        bool usable;
        std::uint8_t format;  // with the file's cmtrace before
    };
    const PolicyRow policyRows[] = {{0, true, kFormatPlain}, {1, true, kFormatCmtrace}, {2, false, kFormatCmtrace},
                                    {0xFFFFFFFF, false, kFormatCmtrace}};
    for (const PolicyRow& row : policyRows) {
        EXPECT_EQ(PolicyValueUsable(LogKey::Format, row.value), row.usable) << row.value;
        PolicyValues policy;
        policy.present[static_cast<size_t>(LogKey::Format)] = row.usable;  // as ReadLogPolicy leaves it
        policy.value[static_cast<size_t>(LogKey::Format)] = row.value;
        LogSettings settings;
        settings.format = kFormatCmtrace;
        ApplyPolicy(policy, settings);
        EXPECT_EQ(settings.format, row.format) << row.value;
    }
    EXPECT_TRUE(PolicyValueUsable(LogKey::MaxSize, 5000));
    EXPECT_TRUE(PolicyValueUsable(LogKey::Upgrade, 0xFFFFFFFF));
}

TEST(SwitchText, UntilIsExactlyAnIsoTimeInUtc) {
    struct Row {
        const wchar_t* text;
        std::optional<FileTimeTicks> time;  // none: not a time
    };
    const Row rows[] = {
        {L"2026-12-16T10:32:05Z", kUntilExample},
        {L"  2026-12-16T10:32:05Z ", kUntilExample},
        {L"1601-01-01T00:00:00Z", 0},
        {L"2028-02-29T00:00:00Z", ((426ull * 365 + 103 + 365 + 59) * 86400) * 10000000},
        {L"2026-02-29T00:00:00Z", std::nullopt},
        {L"2100-02-29T00:00:00Z", std::nullopt},
        {L"2026-12-16 10:32:05Z", std::nullopt},
        {L"2026-12-16T10:32:05", std::nullopt},
        {L"2026-12-16T10:32:05+01:00", std::nullopt},
        {L"2026-12-16T24:00:00Z", std::nullopt},
        {L"2026-13-01T00:00:00Z", std::nullopt},
        {L"2026-00-10T00:00:00Z", std::nullopt},
        {L"2026-1-16T10:32:05Z", std::nullopt},
        {L"1600-12-31T23:59:59Z", std::nullopt},
        {L"tomorrow", std::nullopt},
        {L"", std::nullopt},
    };
    for (const Row& row : rows) {
        FileTimeTicks time = 1;
        EXPECT_EQ(ParseUntil(row.text, time), row.time.has_value()) << Narrow(row.text);
        if (row.time) EXPECT_EQ(time, *row.time) << Narrow(row.text);
    }
}

TEST(SwitchText, SectionEntriesAndTheDecisionTheyMake) {
    const FileTimeTicks before = kUntilExample - 1, after = kUntilExample;
    struct Row {
        const char* name;
        std::wstring entries;
        bool timestamps;
        std::uint32_t maxSizeMB;
        UntilKey until;
        LogDecision decisionBefore, decisionAfter;  // at `before` and `after` the until time
    };
    const Row rows[] = {
        {"no keys", Entries({L"upgrade=1"}), false, 0, UntilKey::Absent, LogDecision::On, LogDecision::On},
        {"all three", Entries({L"upgrade=1", L"timestamps=1", L"maxsize=50", L"until=2026-12-16T10:32:05Z"}), true,
         50, UntilKey::Valid, LogDecision::On, LogDecision::Expired},
        {"case, blanks and quotes", Entries({L" TimeStamps = 7 ", L"MAXSIZE=\"20\"", L"Until = '2026-12-16T10:32:05Z'"}),
         true, 20, UntilKey::Valid, LogDecision::On, LogDecision::Expired},
        {"the first of a name counts", Entries({L"timestamps=0", L"timestamps=1", L"maxsize=9", L"maxsize=10"}), false,
         9, UntilKey::Absent, LogDecision::On, LogDecision::On},
        {"a typo in maxsize is no limit", Entries({L"maxsize=50MB"}), false, 0, UntilKey::Absent, LogDecision::On,
         LogDecision::On},
        {"a malformed until is off", Entries({L"until=2026-12-16"}), false, 0, UntilKey::Malformed,
         LogDecision::UntilMalformed, LogDecision::UntilMalformed},
        {"an empty until is malformed", Entries({L"until="}), false, 0, UntilKey::Malformed,
         LogDecision::UntilMalformed, LogDecision::UntilMalformed},
        {"unknown keys and lines without =", Entries({L"colour=blue", L"timestamps", L"; note"}), false, 0,
         UntilKey::Absent, LogDecision::On, LogDecision::On},
        {"timestamps=abc is off", Entries({L"timestamps=abc"}), false, 0, UntilKey::Absent, LogDecision::On,
         LogDecision::On},
        {"nothing", Entries({}), false, 0, UntilKey::Absent, LogDecision::On, LogDecision::On},
    };
    for (const Row& row : rows) {
        LogSettings settings;
        settings.upgrade = 1;
        ParseLogSection(row.entries.data(), row.entries.size(), settings);
        EXPECT_EQ(settings.timestamps, row.timestamps) << row.name;
        EXPECT_EQ(settings.maxSizeMB, row.maxSizeMB) << row.name;
        EXPECT_EQ(settings.until, row.until) << row.name;
        EXPECT_EQ(DecideLogging(settings, before), row.decisionBefore) << row.name;
        EXPECT_EQ(DecideLogging(settings, after), row.decisionAfter) << row.name;
        settings.upgrade = 0;
        EXPECT_EQ(DecideLogging(settings, before), LogDecision::SwitchOff) << row.name;
    }

    // Within the length given, whatever follows.
    const std::wstring cut = L"maxsize=50" + std::wstring(1, L'\0') + L"timestamps=1";
    LogSettings settings;
    ParseLogSection(cut.data(), 6, settings);
    EXPECT_EQ(settings.maxSizeMB, 0u) << "\"maxsiz\" is no key";
    EXPECT_FALSE(settings.timestamps);
}

TEST(LinePrefix, TimeOffsetProcessAndThread) {
    struct Row {
        LineTime time;
        int offset;
        std::uint32_t pid, tid;
        const char* prefix;
    };
    const Row rows[] = {
        {{2026, 12, 14, 10, 32, 5, 123}, 60, 4711, 4712, "2026-12-14 10:32:05.123 +01:00 [4711:4712] "},
        {{2026, 1, 2, 3, 4, 5, 6}, 0, 1, 2, "2026-01-02 03:04:05.006 +00:00 [1:2] "},
        {{2026, 7, 1, 23, 59, 59, 999}, -300, 8, 9, "2026-07-01 23:59:59.999 -05:00 [8:9] "},
        {{2026, 7, 1, 0, 0, 0, 0}, 330, 8, 9, "2026-07-01 00:00:00.000 +05:30 [8:9] "},
        {{2026, 7, 1, 0, 0, 0, 0}, -570, 8, 9, "2026-07-01 00:00:00.000 -09:30 [8:9] "},
        {{9999, 12, 31, 23, 59, 59, 999}, -840, 4294967295u, 4294967295u,
         "9999-12-31 23:59:59.999 -14:00 [4294967295:4294967295] "},
    };
    for (const Row& row : rows) {
        char prefix[kLinePrefixCapacity];
        const std::size_t length = FormatLinePrefix(prefix, row.time, row.offset, row.pid, row.tid);
        EXPECT_EQ(std::string(prefix), row.prefix);
        EXPECT_EQ(length, std::string(row.prefix).size()) << row.prefix;
    }

    char notice[kSizeNoticeCapacity];
    FormatSizeNotice(notice, 4095);
    EXPECT_EQ(std::string(notice), "upgradelog: size limit of 4095 MB reached; later lines are dropped");
}

// The offset the prefix shows, from the local and UTC clock fields of one
// moment: west is negative, and a local date a day ahead or behind adds or
// takes a day.
TEST(LinePrefix, UtcOffsetFromTheClockFields) {
    struct Row {
        const char* name;
        LineTime local, utc;
        int offset;
    };
    const Row rows[] = {
        {"UTC", {2026, 12, 14, 10, 32, 5, 123}, {2026, 12, 14, 10, 32, 5, 123}, 0},
        {"same day, east", {2026, 12, 14, 11, 32, 5, 0}, {2026, 12, 14, 10, 32, 5, 0}, 60},
        {"same day, west", {2026, 12, 14, 5, 32, 0, 0}, {2026, 12, 14, 10, 32, 0, 0}, -300},
        {"local date a day ahead", {2026, 12, 15, 5, 25, 0, 0}, {2026, 12, 14, 23, 55, 0, 0}, 330},
        {"local date a day behind", {2026, 12, 13, 19, 1, 0, 0}, {2026, 12, 14, 0, 1, 0, 0}, -300},
        {"ahead across a month's end", {2026, 3, 1, 0, 30, 0, 0}, {2026, 2, 28, 23, 30, 0, 0}, 60},
        {"behind across a month's end", {2026, 4, 30, 20, 0, 0, 0}, {2026, 5, 1, 1, 0, 0, 0}, -300},
        {"ahead across a year's end", {2027, 1, 1, 8, 45, 0, 0}, {2026, 12, 31, 20, 0, 0, 0}, 765},
        {"behind across a year's end", {2026, 12, 31, 14, 30, 0, 0}, {2027, 1, 1, 0, 0, 0, 0}, -570},
        {"the widest east", {2026, 7, 2, 13, 59, 0, 0}, {2026, 7, 1, 23, 59, 0, 0}, 840},
        {"the widest west", {2026, 6, 30, 12, 0, 0, 0}, {2026, 7, 1, 0, 0, 0, 0}, -720},
    };
    for (const Row& row : rows) EXPECT_EQ(UtcOffsetMinutes(row.local, row.utc), row.offset) << row.name;
}

// The reader of logswitch.ini against the system's profile reader on the
// table of files: upgrade= as GetPrivateProfileIntW reads it, each key's
// text as GetPrivateProfileStringW gives it, and the other keys as the
// section's entries make them; fed whole or a byte at a time.
TEST(SwitchParser, ReadsAsTheSystemsReaderReads) {
    const std::wstring folder = testing_support::FreshTestFolder();
    int number = 0;
    // The ANSI code page's lead bytes, as the DLL reads them.
    CPINFO info = {};
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    const std::uint8_t* lead = info.LeadByte;
    for (const SwitchFileRow& row : testing_support::SwitchFileRows()) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(row.bytes.data());
        SwitchFileKeys keys;
        ASSERT_EQ(ParseSwitchFile(bytes, row.bytes.size(), keys, lead), row.text) << row.name;
        LogSettings settings;
        SettingsFromKeys(keys, settings);
        EXPECT_EQ(settings.upgrade, row.text ? row.upgrade : 0u) << row.name;

        SwitchFileParser byteByByte(lead);
        for (std::size_t i = 0; i < row.bytes.size(); ++i) byteByByte.Feed(bytes + i, 1);
        SwitchFileKeys fed;
        LogSettings fedSettings;
        EXPECT_EQ(byteByByte.Finish(fed), row.text) << row.name;
        SettingsFromKeys(fed, fedSettings);
        EXPECT_TRUE(SameLogSettings(fedSettings, settings)) << row.name;
        if (!row.text) continue;

        // A file per row: the reader keeps the last files it read and would
        // miss a rewrite within the same file-time tick.
        const std::wstring path = folder + L"\\" + std::to_wstring(number++) + L".ini";
        testing_support::WriteBytes(path, row.bytes);
        EXPECT_EQ(GetPrivateProfileIntW(L"log", L"upgrade", 0, path.c_str()), row.upgrade) << row.name;
        for (std::size_t k = 0; k < kLogKeyCount; ++k) {
            wchar_t expected[64], actual[64];
            GetPrivateProfileStringW(L"log", kLogKeys[k].name, L"", expected, 64, path.c_str());
            KeyText(keys.values[k], actual, 64);
            EXPECT_EQ(Narrow(actual), Narrow(expected)) << row.name << ": " << Narrow(kLogKeys[k].name);
        }
        std::wstring entries(32767, L'\0');
        const DWORD length = GetPrivateProfileSectionW(L"log", &entries[0], 32767, path.c_str());
        LogSettings oracle;
        ParseLogSection(entries.data(), length, oracle);
        oracle.upgrade = row.upgrade;
        EXPECT_TRUE(SameLogSettings(settings, oracle))
            << row.name << ": " << testing_support::ShowLogSettings(settings) << " against "
            << testing_support::ShowLogSettings(oracle);
    }
}

// Under code page 932 (lead bytes 81-9F and E0-FC) a lead byte takes the
// byte after it, a line end too: the first and the last of each range do,
// the bytes either side of them do not.
TEST(SwitchParser, TheLeadBytesOfEachRangeOfCodePage932TakeTheByteAfterThem) {
    const std::uint8_t ranges932[upgradelog::kLeadByteRangesBytes] = {0x81, 0x9F, 0xE0, 0xFC};
    struct Row {
        std::uint8_t byte;
        bool lead;
    };
    const Row rows[] = {{0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false},
                        {0xDF, false}, {0xE0, true}, {0xFC, true}, {0xFD, false}};
    for (const Row& row : rows) {
        // "note=<byte>" LF "upgrade=1": a lead byte swallows the LF, and
        // upgrade=1 is then part of the note's line.
        const std::string file = std::string("[log]\r\nnote=") + static_cast<char>(row.byte) + "\nupgrade=1\r\n";
        upgradelog::SwitchFileKeys keys;
        ASSERT_TRUE(upgradelog::ParseSwitchFile(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), keys,
                                                ranges932));
        EXPECT_EQ(upgradelog::ReadSwitchNumber(keys[upgradelog::LogKey::Upgrade]), row.lead ? 0u : 1u)
            << "byte 0x" << std::hex << int(row.byte) << (row.lead ? " is a lead byte" : " is no lead byte");
    }
}
