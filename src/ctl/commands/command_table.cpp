// upgradelogctl.exe: the command table. Each entry drives the dispatch, the
// usage text and the list of commands (command_line.h).
#include "ctl/commands/commands.h"
#include "ctl/keys_shown.h"

namespace upgradelogctl {
namespace {

using upgradelog::LogKeyRow;

// What the option of the key at `k` takes and accepts, by its kind's rules;
// nullptr for a flag, whose option takes no value.
const ValueKind* OptionKindOf(size_t k) {
    static const std::vector<ValueKind> kinds = [] {
        std::vector<ValueKind> made;
        for (const LogKeyRow& row : upgradelog::kLogKeyRows) {
            const KindRules& rules = RulesOf(row.kind);
            made.push_back({rules.takes(row), [&row, &rules](const std::wstring& text, OptionValue& value,
                                                              std::wstring& why) {
                                return rules.accepts(row, text, value, why);
                            }});
        }
        return made;
    }();
    return kinds[k].takes.empty() ? nullptr : &kinds[k];
}

// on's options, one for each key of the table that has one.
std::vector<OptionSpec> OnOptions() {
    std::vector<OptionSpec> options;
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k) {
        const LogKeyRow& row = upgradelog::kLogKeyRows[k];
        if (row.option != nullptr) options.push_back({row.option, row.placeholder, OptionKindOf(k)});
    }
    return options;
}

// on's help: what it does, then a line for each option.
std::wstring OnHelp() {
    std::wstring help =
        L"make the data directory if it is missing and set [log] upgrade=1 in\n"
        L"its logswitch.ini (other lines are kept). An option not given removes\n"
        L"its key, so a bare \"on\" logs with no end, no time and no limit.";
    for (const LogKeyRow& row : upgradelog::kLogKeyRows) {
        if (row.option == nullptr) continue;
        help += L"\n" + std::wstring(row.option) + (row.example ? L" " + std::wstring(row.example) : L"") + L": " +
                RowText(row, row.help);
    }
    return help;
}

}  // namespace

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {L"status", {}, true, {{kJsonOption, nullptr, nullptr}},
         L"where upgradelog.dll keeps its data on this machine, whether logging\n"
         L"is on and why, the keys of [log], and the log files, newest first.\n"
         L"--json: the same as one JSON object, in ASCII (\\uXXXX for the rest)",
         kCertainInstallation | kReadByTheDll | kGently, nullptr, RunStatus},
        // Its options and their help come from the keys' table.
        {L"on", {}, true, OnOptions(), OnHelp(), kCertainInstallation | kReadByTheDll | kMadeDataDirectory, CheckOn,
         RunOn},
        {L"off", {}, true, {}, L"set [log] upgrade=0", kCertainInstallation | kReadByTheDll | kMadeDataDirectory,
         CheckOff, RunOff},
        {L"collect", {}, true, {{kSinceOption, L"<N>h|<N>d", &kHoursOrDays}, {kOutputOption, L"<file.zip>|<folder>", &kZipFileName},
          {kLastOption, L"<MB>", &kMegabytes}},
         L"one ZIP archive to send: the log files (those written in the last N\n"
         L"hours or days, with --since), logswitch.ini, and status.txt. By default\n"
         L"upgradelog-<computer>-<YYYYMMDD-HHMMSS>.zip in the current folder,\n"
         L"or under that name in a folder that is there (--output <folder>);\n"
         L"an existing file is never overwritten. Of each log the last 64 MB\n"
         L"(--last <MB> to change it), 1024 MB in all; what is left out is named",
         kCertainInstallation | kDataDirectory, nullptr, RunCollect},
        {L"clean", {}, true, {{kOlderThanOption, L"<N>d", &kDays}, {kDryRunOption, nullptr, nullptr}},
         L"delete the log files last written more than N days ago (30 by default);\n"
         L"--dry-run: only name them",
         kCertainInstallation | kDataDirectory, nullptr, RunClean},
        {L"follow", {}, true, {{kForOption, L"<N>s|m|h", &kStretch}, {kFromStartOption, nullptr, nullptr},
          {kJsonOption, nullptr, nullptr}},
         L"every line any process appends to a log, as it arrives, with the\n"
         L"process it came from, until Ctrl+C (or for the time given with --for);\n"
         L"--from-start: what the logs hold already first; --json: one JSON\n"
         L"object a line",
         kCertainInstallation | kDataDirectory, nullptr, RunFollow},
        {L"version", {L"--version"}, true, {},
         L"the version of this upgradelogctl and of the upgradelog.dll next to it", kNeedsNothing, nullptr,
         RunVersion},
        {L"--help", {L"-h", L"/?", L"-?", L"help"}, false, {}, L"this text", kNeedsNothing, nullptr, RunHelp},
    };
    return commands;
}

}  // namespace upgradelogctl
