// upgradelogctl.exe: the dispatch, the option parser and the usage text,
// all read from the command table.
#include "ctl/command_line.h"

#include <algorithm>
#include <cwctype>
#include <vector>

#include "ctl/console.h"
#include "ctl/escaping.h"
#include "ctl/near_miss.h"
#include "text/switch_text.h"

namespace upgradelogctl {
namespace {

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

// What was not understood, for the caller to say (ReadCommandLine).
int UsageError(std::wstring& problem, const std::wstring& what) {
    problem = what;
    return kUsage;
}

bool ParseHoursOrDays(const std::wstring& text, OptionValue& value, std::wstring&) {
    return ParseDuration(text, kTicksPerHour, false, value.ticks);
}
bool ParseDays(const std::wstring& text, OptionValue& value, std::wstring&) {
    return ParseDuration(text, 0, true, value.ticks);
}
bool ParseMegabytes(const std::wstring& text, OptionValue& value, std::wstring&) {
    return upgradelog::ParseMaxSize(text.c_str(), value.number);
}
bool ParseFileName(const std::wstring& text, OptionValue&, std::wstring&) { return !text.empty(); }
bool ParseStretchOption(const std::wstring& text, OptionValue& value, std::wstring&) { return ParseStretch(text, value.ticks); }

// "0", "00d", "0h": a number that is zero, with or without its unit.
bool IsZero(const std::wstring& text) {
    const size_t digits = text.find_first_not_of(L"0");
    return !text.empty() && text[0] == L'0' && (digits == std::wstring::npos || digits + 1 == text.size()) &&
           (digits == std::wstring::npos || std::iswalpha(text[digits]));
}

}  // namespace

namespace {

const Command* Find(const std::vector<Command>& commands, const std::wstring& word) {
    for (const Command& command : commands) {
        if (word == command.name) return &command;
        for (const wchar_t* alias : command.aliases)
            if (word == alias) return &command;
    }
    return nullptr;
}

// "status, on, off, collect and clean"
std::wstring ListedNames(const std::vector<Command>& commands) {
    std::vector<std::wstring> names;
    for (const Command& command : commands)
        if (command.listed) names.push_back(command.name);
    std::wstring text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? L"" : i + 1 == names.size() ? L" and " : L", ") + names[i];
    return text;
}

// The words after the command, read against its options.
int ReadOptions(const Command& command, const std::vector<std::wstring>& words, Arguments& arguments,
                std::wstring& problem) {
    for (size_t at = 0; at < words.size();) {
        std::wstring name = words[at++], inlineValue;
        bool hasInlineValue = false;
        const size_t equals = name.find(L'=');
        if (name.rfind(L"--", 0) == 0 && equals != std::wstring::npos) {
            inlineValue = name.substr(equals + 1);
            hasInlineValue = true;
            name = name.substr(0, equals);
        }
        const std::wstring lower = Lower(name);
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& option : command.options)
            if (lower == option.name) spec = &option;
        if (spec == nullptr) {
            std::vector<std::wstring> names;
            for (const OptionSpec& option : command.options) names.push_back(option.name);
            return UsageError(problem, L"\"" + std::wstring(command.name) + L"\" does not take \"" + Escaped(name) + L"\"" +
                              DidYouMean(lower, names));
        }

        OptionValue value;
        if (spec->kind == nullptr) {
            if (hasInlineValue) return UsageError(problem, L"\"" + Escaped(name) + L"\" takes no value");
        } else {
            if (hasInlineValue)
                value.text = inlineValue;
            else if (at < words.size())
                value.text = words[at++];
            else
                return UsageError(problem, lower + L" needs a value: " + spec->kind->takes);
            std::wstring why;
            if (!spec->kind->parse(value.text, value, why))
                return UsageError(problem, lower + L" takes " + spec->kind->takes + L", not " +
                                  (IsZero(value.text) ? L"zero (\"" + Escaped(value.text) + L"\")"
                                                      : L"\"" + Escaped(value.text) + L"\"") +
                                  (why.empty() ? L"" : L": " + why));
        }
        // Which of two would count is no guess to leave to the parser.
        if (arguments.Has(lower.c_str()))
            return UsageError(problem, lower + L" is given more than once; give it once");
        arguments.Set(lower, value);
    }
    return kDone;
}

}  // namespace

const ValueKind kHoursOrDays = {L"hours or days, like 12h or 2d", ParseHoursOrDays};
const ValueKind kDays = {L"a number of days, like 30d", ParseDays};
const ValueKind kMegabytes = {L"a whole number of megabytes from " +
                                   std::to_wstring(upgradelog::kMaxSizeMegabytes.least) + L" to " +
                                   std::to_wstring(upgradelog::kMaxSizeMegabytes.most),
                               ParseMegabytes};
const ValueKind kZipFileName = {L"the name of a .zip file or of a folder", ParseFileName};
const ValueKind kStretch = {L"seconds, minutes, hours or days, like 30s, 5m or 2h", ParseStretchOption};

const OptionValue& Arguments::Value(const wchar_t* name) const {
    static const OptionValue kNone;
    const auto found = given_.find(name);
    return found != given_.end() ? found->second : kNone;
}

int ReadCommandLine(const std::vector<Command>& commands, int argc, wchar_t** argv, const Command*& command,
                    Arguments& arguments, std::wstring& problem) {
    if (argc < 2) return UsageError(problem, L"no command given");
    command = Find(commands, Lower(argv[1]));
    if (command == nullptr) {
        std::vector<std::wstring> names;
        for (const Command& listed : commands)
            if (listed.listed) names.push_back(listed.name);
        const std::wstring guess = DidYouMean(Lower(argv[1]), names);
        return UsageError(problem, L"unknown command \"" + Escaped(argv[1]) + L"\"" +
                          (guess.empty() ? L"; the commands are " + ListedNames(commands) : guess));
    }
    return ReadOptions(*command, std::vector<std::wstring>(argv + 2, argv + argc), arguments, problem);
}

std::wstring UsageText(const std::vector<Command>& commands) {
    std::wstring text = L"usage: upgradelogctl <command> [options]\r\n\r\n";
    for (const Command& command : commands) {
        text += L"  " + std::wstring(command.name);
        for (const OptionSpec& option : command.options)
            text += L" [" + std::wstring(option.name) +
                    (option.placeholder ? L" " + std::wstring(option.placeholder) : L"") + L"]";
        text += L"\r\n";
        const std::wstring help = command.help;
        for (size_t start = 0; start <= help.size();) {
            const size_t end = std::min(help.find(L'\n', start), help.size());
            text += L"      " + help.substr(start, end - start) + L"\r\n";
            start = end + 1;
        }
    }
    return text +
           L"\r\n"
           L"Commands and options may be written in any case. The installation directory\r\n"
           L"is the AppPath value under the key below when it is an absolute path, else\r\n"
           L"the folder this program is in: keep upgradelogctl.exe next to upgradelog.dll\r\n"
           L"and both find the same folder, since the tool reads the registry view of\r\n"
           L"that DLL (32-bit or 64-bit), whichever build the tool is. With no DLL next\r\n"
           L"to it, it reads its own view, and changes nothing when AppPath differs\r\n"
           L"between the views. The data directory is its ProgramData. On and off take effect for programs\r\n"
           L"started from then on; a program already running keeps what it found when\r\n"
           L"it loaded the DLL.\r\n"
           L"Exit codes: 0 done, 1 the work failed, 2 the command line was not understood.";
}

}  // namespace upgradelogctl
