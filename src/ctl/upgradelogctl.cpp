// upgradelogctl: switches logging on or off for the installation that
// upgradelog.dll uses on this machine, shows where the logs are, gathers
// them into one archive and clears old ones. It finds the data directory
// with the DLL's own code (the same registry value and view, and its own
// folder in place of the DLL's), so the answer cannot differ from the DLL's
// when the two are shipped side by side.
#include <windows.h>

#include <cwctype>
#include <string>
#include <vector>

#include "commands.h"
#include "console.h"
#include "report.h"

namespace {

using namespace upgradelogctl;

const wchar_t kUsageText[] =
    L"usage: upgradelogctl <command> [options]\r\n"
    L"\r\n"
    L"  status [--json]\r\n"
    L"      where upgradelog.dll keeps its data on this machine, whether logging\r\n"
    L"      is on and why, the keys of [log], and the log files, newest first.\r\n"
    L"      --json: the same as one JSON object, in UTF-8\r\n"
    L"  on [--for <N>h|<N>d] [--timestamps] [--max-size <MB>]\r\n"
    L"      make the data directory if it is missing and set [log] upgrade=1 in\r\n"
    L"      its logswitch.ini (other lines are kept). An option not given removes\r\n"
    L"      its key, so a bare \"on\" logs with no end, no time and no limit.\r\n"
    L"      --for 2d: programs that load the DLL 2 days from now on log nothing\r\n"
    L"      --timestamps: each line starts with the local time, process and thread\r\n"
    L"      --max-size 50: a log stops at 50 MB (1 to 4095) with a notice line\r\n"
    L"  off\r\n"
    L"      set [log] upgrade=0\r\n"
    L"  collect [--since <N>h|<N>d] [--output <file.zip>]\r\n"
    L"      one ZIP archive to send: the log files (those written in the last N\r\n"
    L"      hours or days, with --since), logswitch.ini, and status.txt. By default\r\n"
    L"      upgradelog-<computer>-<YYYYMMDD-HHMMSS>.zip in the current folder;\r\n"
    L"      an existing file is never overwritten\r\n"
    L"  clean [--older-than <N>d] [--dry-run]\r\n"
    L"      delete the log files last written more than N days ago (30 by default);\r\n"
    L"      --dry-run: only name them\r\n"
    L"  --help\r\n"
    L"      this text\r\n"
    L"\r\n"
    L"Commands and options may be written in any case. The installation directory\r\n"
    L"is the AppPath value under the key below when it is an absolute path, else\r\n"
    L"the folder this program is in: keep upgradelogctl.exe next to upgradelog.dll\r\n"
    L"of the same build (32-bit with 32-bit) and both find the same folder. The\r\n"
    L"data directory is its ProgramData. On and off take effect for programs\r\n"
    L"started from then on; a program already running keeps what it found when\r\n"
    L"it loaded the DLL.\r\n"
    L"Exit codes: 0 done, 1 the work failed, 2 the command line was not understood.";

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

int UsageError(const std::wstring& what) {
    Err(L"upgradelogctl: " + what + L" (upgradelogctl --help lists the commands and options)");
    return kUsage;
}

// The options after a command, one by one: "--name value" or "--name=value".
class Options {
public:
    Options(int argc, wchar_t** argv, const std::wstring& command) : command_(command) {
        for (int i = 2; i < argc; ++i) words_.push_back(argv[i]);
    }

    bool Done() const { return at_ >= words_.size(); }

    // The next option's name, in lower case, with any "=value" set aside.
    std::wstring Next() {
        std::wstring word = words_[at_++];
        inlineValue_.clear();
        hasInlineValue_ = false;
        const size_t equals = word.find(L'=');
        if (word.rfind(L"--", 0) == 0 && equals != std::wstring::npos) {
            inlineValue_ = word.substr(equals + 1);
            hasInlineValue_ = true;
            word = word.substr(0, equals);
        }
        current_ = word;
        return Lower(word);
    }

    bool Value(std::wstring& value) {
        if (hasInlineValue_) {
            value = inlineValue_;
            return true;
        }
        if (Done()) return false;
        value = words_[at_++];
        return true;
    }

    int Unknown() const {
        return UsageError(L"\"" + command_ + L"\" does not take \"" + Escaped(current_) + L"\"");
    }
    int Flag() const {
        return hasInlineValue_ ? UsageError(L"\"" + Escaped(current_) + L"\" takes no value") : 0;
    }

private:
    std::wstring command_;
    std::vector<std::wstring> words_;
    size_t at_ = 0;
    std::wstring current_, inlineValue_;
    bool hasInlineValue_ = false;
};

int DurationError(const std::wstring& option, const std::wstring& value, bool daysOnly) {
    return UsageError(option + L" takes " + (daysOnly ? L"a number of days, like 30d" : L"hours or days, like 12h or 2d") +
                      L", not \"" + Escaped(value) + L"\"");
}

int RunOn(Options& options) {
    OnOptions on;
    while (!options.Done()) {
        const std::wstring name = options.Next();
        std::wstring value;
        if (name == L"--for") {
            if (!options.Value(value) || !ParseDuration(value, kTicksPerHour, false, on.duration))
                return DurationError(L"--for", value, false);
        } else if (name == L"--timestamps") {
            if (const int error = options.Flag()) return error;
            on.timestamps = true;
        } else if (name == L"--max-size") {
            std::uint32_t megabytes = 0;
            if (!options.Value(value) || !upgradelog::ParseMaxSize(value.c_str(), megabytes))
                return UsageError(L"--max-size takes a whole number of megabytes from 1 to 4095, not \"" + Escaped(value) +
                                  L"\"");
            on.maxSizeMB = megabytes;
        } else {
            return options.Unknown();
        }
    }
    return SwitchOn(on);
}

int RunCollect(Options& options) {
    CollectOptions collect;
    while (!options.Done()) {
        const std::wstring name = options.Next();
        std::wstring value;
        if (name == L"--since") {
            if (!options.Value(value) || !ParseDuration(value, kTicksPerHour, false, collect.since))
                return DurationError(L"--since", value, false);
        } else if (name == L"--output") {
            if (!options.Value(value) || value.empty()) return UsageError(L"--output takes the name of a .zip file");
            collect.output = value;
        } else {
            return options.Unknown();
        }
    }
    return Collect(collect);
}

int RunClean(Options& options) {
    CleanOptions clean;
    while (!options.Done()) {
        const std::wstring name = options.Next();
        std::wstring value;
        if (name == L"--older-than") {
            if (!options.Value(value) || !ParseDuration(value, 0, true, clean.olderThan))
                return DurationError(L"--older-than", value, true);
        } else if (name == L"--dry-run") {
            if (const int error = options.Flag()) return error;
            clean.dryRun = true;
        } else {
            return options.Unknown();
        }
    }
    return Clean(clean);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return UsageError(L"no command given");
    const std::wstring command = Lower(argv[1]);
    Options options(argc, argv, command);
    if (command == L"--help" || command == L"-h" || command == L"/?" || command == L"help") {
        Out(kUsageText);
        Out(L"The key this build reads: " + RegistryKeyShown());
        return kDone;
    }
    if (command == L"status") {
        bool json = false;
        while (!options.Done()) {
            if (options.Next() != L"--json") return options.Unknown();
            if (const int error = options.Flag()) return error;
            json = true;
        }
        return Status(json);
    }
    if (command == L"on") return RunOn(options);
    if (command == L"off") {
        if (!options.Done()) {
            options.Next();
            return options.Unknown();
        }
        return SwitchOff();
    }
    if (command == L"collect") return RunCollect(options);
    if (command == L"clean") return RunClean(options);
    return UsageError(L"unknown command \"" + Escaped(argv[1]) + L"\"; the commands are status, on, off, collect and clean");
}
