// upgradelogctl.exe: the command line. A command is one entry of the table
// in commands/command_table.cpp (git's commands[]): its name, its options,
// its help and the function that runs it. The dispatch, the usage text, the
// list of commands and every command-line error come from that table, and
// options are parsed here, once for all commands.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ctl/times.h"

namespace upgradelogctl {

// An option's value as read.
struct OptionValue {
    std::wstring text;         // as given
    FileTimeTicks ticks = 0;   // kHoursOrDays, kDays
    std::uint32_t number = 0;  // a key's Number, a Choice's place from 1
};

// What an option takes, said as the end of "--for takes ...", and how its
// text is read (false: not such a value).
struct ValueKind {
    std::wstring takes;
    std::function<bool(const std::wstring& text, OptionValue& value)> parse;
};
extern const ValueKind kHoursOrDays;  // 12h, 2d
extern const ValueKind kDays;         // 30d
extern const ValueKind kMegabytes;    // 1 to 4095 (collect --last)
extern const ValueKind kZipFileName;  // any text but empty
extern const ValueKind kStretch;      // 30s, 5m, 2h, 1d (follow --for)

struct OptionSpec {
    const wchar_t* name;         // "--for", in lower case
    const wchar_t* placeholder;  // "<N>h|<N>d" in the usage text; nullptr for a flag
    const ValueKind* kind;       // nullptr for a flag
};

// The options given to a command, by their names in lower case; the last
// of one name counts.
class Arguments {
public:
    bool Has(const wchar_t* name) const { return given_.count(name) != 0; }
    // The value of an option given, else an empty one.
    const OptionValue& Value(const wchar_t* name) const;
    void Set(const std::wstring& name, const OptionValue& value) { given_[name] = value; }

private:
    std::map<std::wstring, OptionValue> given_;
};

// What a command needs before it runs (git's RUN_SETUP): the runner
// (commands/reach.h, RunCommand) reaches it once, refuses when it cannot,
// and hands it to the command.
enum class Setup : std::uint8_t {
    Nothing,            // help, version
    Placement,          // status: the installation and the problems of placement, gathered, not said
    DataDirectory,      // clean, collect: placement said, then the data directory reached; none when missing
    MadeDataDirectory,  // on, off: the same, made when missing, as the DLL makes it
};

struct Setting;  // what the setup reached (commands/reach.h)

struct Command {
    const wchar_t* name;                   // in lower case
    std::vector<const wchar_t*> aliases;   // other words for it
    bool listed;                           // named in "the commands are ..."
    std::vector<OptionSpec> options;
    std::wstring help;                     // its lines in the usage text, '\n' between them
    Setup setup;
    // What must hold before the setup, which may make the data directory:
    // false after saying why (Fail). nullptr: nothing.
    bool (*check)(const Arguments& arguments, Setting& setting);
    int (*run)(const Arguments& arguments, Setting& setting);
};

// Finds argv[1] in `commands` and reads its options into `arguments`:
// kDone with `command` set, or kUsage after naming what was not
// understood.
int ReadCommandLine(const std::vector<Command>& commands, int argc, wchar_t** argv, const Command*& command,
                    Arguments& arguments);

// The usage text: every command with its options and help, then how the
// tool finds the installation, and the exit codes.
std::wstring UsageText(const std::vector<Command>& commands);

}  // namespace upgradelogctl
