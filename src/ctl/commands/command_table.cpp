// upgradelogctl.exe: the command table. Each entry drives the dispatch, the
// usage text and the list of commands (command_line.h).
#include "ctl/commands/commands.h"
#include "ctl/keys_shown.h"

namespace upgradelogctl {
namespace {

using upgradelog::LogKey;

// The option of on that writes a key of [log].
const wchar_t* OptionOf(LogKey key) { return TextsOf(key).option; }

}  // namespace

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {L"status", {}, true, {{kJsonOption, nullptr, nullptr}},
         L"where upgradelog.dll keeps its data on this machine, whether logging\n"
         L"is on and why, the keys of [log], and the log files, newest first.\n"
         L"--json: the same as one JSON object, in UTF-8",
         RunStatus},
        {L"on", {}, true,
         {{OptionOf(LogKey::Until), L"<N>h|<N>d", &kHoursOrDays}, {OptionOf(LogKey::Timestamps), nullptr, nullptr},
          {OptionOf(LogKey::MaxSize), L"<MB>", &kMegabytes}, {OptionOf(LogKey::Flush), nullptr, nullptr}},
         L"make the data directory if it is missing and set [log] upgrade=1 in\n"
         L"its logswitch.ini (other lines are kept). An option not given removes\n"
         L"its key, so a bare \"on\" logs with no end, no time and no limit.\n"
         L"--for 2d: programs that load the DLL 2 days from now on log nothing\n"
         L"--timestamps: each line starts with the local time, process and thread\n"
         L"--max-size 50: a log stops at 50 MB (1 to 4095) with a notice line\n"
         L"--flush: each line is on the disk before the program goes on, so a\n"
         L"crash of the machine loses none (slower: for drivers and restarts)",
         RunOn},
        {L"off", {}, true, {}, L"set [log] upgrade=0", RunOff},
        {L"collect", {}, true,
         {{kSinceOption, L"<N>h|<N>d", &kHoursOrDays}, {kOutputOption, L"<file.zip>", &kZipFileName},
          {kLastOption, L"<MB>", &kMegabytes}},
         L"one ZIP archive to send: the log files (those written in the last N\n"
         L"hours or days, with --since), logswitch.ini, and status.txt. By default\n"
         L"upgradelog-<computer>-<YYYYMMDD-HHMMSS>.zip in the current folder;\n"
         L"an existing file is never overwritten. Of each log the last 64 MB\n"
         L"(--last <MB> to change it), 1024 MB in all; what is left out is named",
         RunCollect},
        {L"clean", {}, true, {{kOlderThanOption, L"<N>d", &kDays}, {kDryRunOption, nullptr, nullptr}},
         L"delete the log files last written more than N days ago (30 by default);\n"
         L"--dry-run: only name them",
         RunClean},
        {L"version", {L"--version"}, false, {},
         L"the version of this upgradelogctl and of the upgradelog.dll next to it", RunVersion},
        {L"--help", {L"-h", L"/?", L"-?", L"help"}, false, {}, L"this text", RunHelp},
    };
    return commands;
}

}  // namespace upgradelogctl
