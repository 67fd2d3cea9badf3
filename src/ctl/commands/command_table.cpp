// upgradelogctl.exe: the command table. Each entry drives the dispatch, the
// usage text and the list of commands (command_line.h).
#include "ctl/commands/commands.h"
#include "ctl/keys_shown.h"

namespace upgradelogctl {
namespace {

using upgradelog::LogKey;
using upgradelog::LogKeyKind;

// A text on writes as a key's value and reads back as written: no blanks,
// quotes or line ends around it or in it that the reader would drop or
// stop at, and short enough for a value.
bool IsKeyText(const std::wstring& text) {
    if (text.empty() || text.size() >= upgradelog::kLogValueCapacity) return false;
    for (const wchar_t c : text)
        if (c < L' ' || c == 0x7F) return false;
    const wchar_t first = text.front(), last = text.back();
    return first != L' ' && last != L' ' && !(text.size() >= 2 && first == last && (first == L'"' || first == L'\''));
}

// "one of plain or cmtrace"
std::wstring Listed(const wchar_t* words) {
    std::wstring text = L"one of ", all = words;
    for (size_t start = 0, n = 0; start <= all.size(); ++n) {
        const size_t end = std::min(all.find(L'|', start), all.size());
        const bool last = end == all.size();
        text += (n == 0 ? L"" : last ? L" or " : L", ") + all.substr(start, end - start);
        start = end + 1;
    }
    return text;
}

// What the option of the key at `k` takes, by the key's kind; nullptr for
// a flag.
const ValueKind* ValueKindOfKey(size_t k) {
    static const std::vector<ValueKind> kinds = [] {
        std::vector<ValueKind> made(upgradelog::kLogKeyCount);
        for (size_t i = 0; i < upgradelog::kLogKeyCount; ++i) {
            const LogKey key = upgradelog::KeyAt(i);
            const KeyTexts& texts = TextsOf(key);
            switch (texts.kind) {
            case LogKeyKind::Flag:
            case LogKeyKind::Duration:
                break;
            case LogKeyKind::Number:
                // Read by the key's own reader, as the DLL reads it.
                made[i] = {texts.takes ? texts.takes : L"a whole number", [key](const std::wstring& text, OptionValue& value) {
                               upgradelog::LogSettings read;
                               const auto reader = upgradelog::KeyInfo(key).read;
                               if (reader == nullptr || !reader(text.c_str(), read)) return false;
                               value.number = static_cast<std::uint32_t>(ReadingOf(key, read).number);
                               return value.number != 0;
                           }};
                break;
            case LogKeyKind::Text:
                made[i] = {L"a text of up to " + std::to_wstring(upgradelog::kLogValueCapacity - 1) +
                               L" characters without blanks or quotes around it",
                           [](const std::wstring& text, OptionValue&) { return IsKeyText(text); }};
                break;
            case LogKeyKind::Choice:
                made[i] = {Listed(texts.words), [words = texts.words](const std::wstring& text, OptionValue& value) {
                               std::uint8_t index = 0;
                               if (!upgradelog::ParseChoice(text.c_str(), words, index)) return false;
                               value.number = index;
                               return true;
                           }};
                break;
            }
        }
        return made;
    }();
    switch (TextsOf(upgradelog::KeyAt(k)).kind) {
    case LogKeyKind::Flag:
        return nullptr;
    case LogKeyKind::Duration:
        return &kHoursOrDays;
    case LogKeyKind::Number:
    case LogKeyKind::Text:
    case LogKeyKind::Choice:
        break;
    }
    return &kinds[k];
}

// on's options, one for each key of the table that has one.
std::vector<OptionSpec> OnOptions() {
    std::vector<OptionSpec> options;
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k) {
        const KeyTexts& texts = TextsOf(upgradelog::KeyAt(k));
        if (texts.option != nullptr) options.push_back({texts.option, texts.placeholder, ValueKindOfKey(k)});
    }
    return options;
}

// on's help: what it does, then a line for each option.
std::wstring OnHelp() {
    std::wstring help =
        L"make the data directory if it is missing and set [log] upgrade=1 in\n"
        L"its logswitch.ini (other lines are kept). An option not given removes\n"
        L"its key, so a bare \"on\" logs with no end, no time and no limit.";
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k) {
        const KeyTexts& texts = TextsOf(upgradelog::KeyAt(k));
        if (texts.option == nullptr) continue;
        help += L"\n" + std::wstring(texts.option) + (texts.example ? L" " + std::wstring(texts.example) : L"") +
                L": " + texts.help;
    }
    return help;
}

}  // namespace

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {L"status", {}, true, {{kJsonOption, nullptr, nullptr}},
         L"where upgradelog.dll keeps its data on this machine, whether logging\n"
         L"is on and why, the keys of [log], and the log files, newest first.\n"
         L"--json: the same as one JSON object, in UTF-8",
         Setup::Placement, nullptr, RunStatus},
        // Its options and their help come from the keys' table.
        {L"on", {}, true, OnOptions(), OnHelp(), Setup::MadeDataDirectory, CheckOn, RunOn},
        {L"off", {}, true, {}, L"set [log] upgrade=0", Setup::MadeDataDirectory, CheckOff, RunOff},
        {L"collect", {}, true, {{kSinceOption, L"<N>h|<N>d", &kHoursOrDays}, {kOutputOption, L"<file.zip>", &kZipFileName},
          {kLastOption, L"<MB>", &kMegabytes}},
         L"one ZIP archive to send: the log files (those written in the last N\n"
         L"hours or days, with --since), logswitch.ini, and status.txt. By default\n"
         L"upgradelog-<computer>-<YYYYMMDD-HHMMSS>.zip in the current folder;\n"
         L"an existing file is never overwritten. Of each log the last 64 MB\n"
         L"(--last <MB> to change it), 1024 MB in all; what is left out is named",
         Setup::DataDirectory, nullptr, RunCollect},
        {L"clean", {}, true, {{kOlderThanOption, L"<N>d", &kDays}, {kDryRunOption, nullptr, nullptr}},
         L"delete the log files last written more than N days ago (30 by default);\n"
         L"--dry-run: only name them",
         Setup::DataDirectory, nullptr, RunClean},
        {L"follow", {}, true, {{kForOption, L"<N>s|m|h", &kStretch}, {kFromStartOption, nullptr, nullptr},
          {kJsonOption, nullptr, nullptr}},
         L"every line any process appends to a log, as it arrives, with the\n"
         L"process it came from, until Ctrl+C (or for the time given with --for);\n"
         L"--from-start: what the logs hold already first; --json: one JSON\n"
         L"object a line",
         Setup::DataDirectory, nullptr, RunFollow},
        {L"version", {L"--version"}, false, {},
         L"the version of this upgradelogctl and of the upgradelog.dll next to it", Setup::Nothing, nullptr,
         RunVersion},
        {L"--help", {L"-h", L"/?", L"-?", L"help"}, false, {}, L"this text", Setup::Nothing, nullptr, RunHelp},
    };
    return commands;
}

}  // namespace upgradelogctl
