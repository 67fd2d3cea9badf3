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
// text is read: false when it is not such a value, with `why` set when
// there is more to say of this text than what the option takes.
struct ValueKind {
    std::wstring takes;
    std::function<bool(const std::wstring& text, OptionValue& value, std::wstring& why)> parse;
};
extern const ValueKind kHoursOrDays;  // 12h, 2d
extern const ValueKind kDays;         // 30d
extern const ValueKind kMegabytes;    // as maxsize= takes them (collect --last)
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

// What a command needs before it runs (git's RUN_SETUP and its
// companions), flags that combine: the runner (commands/reach.h,
// RunCommand) reaches them once, in this order, refuses the command when
// one does not hold (exit 1, saying why), and hands what it reached to the
// command. A command states its needs and handles none of their refusals.
enum Needs : std::uint8_t {
    kNeedsNothing = 0,
    // The installation and the problems of placement, gathered and not
    // said (setting.placement); each need below gathers it too.
    kPlacement = 1 << 0,
    // The installation the update programs use can be told (status says
    // Uncertain when not): work done elsewhere would be reported as done.
    kCertainInstallation = 1 << 1,
    // An update program reads a switch in this data directory: an
    // upgradelog.dll beside this program, or an AppPath value.
    kReadByTheDll = 1 << 2,
    // Placement said first (its warnings), then the data directory reached
    // as the DLL reaches it (setting.data), its handle empty when it is
    // missing; refused when there is no installation directory, or the data
    // directory is refused or held.
    kDataDirectory = 1 << 3,
    // The same, made when missing, as the DLL makes it; refused when it
    // cannot be made.
    kMadeDataDirectory = 1 << 4,
    // A need not met refuses nothing: the command runs with what was
    // gathered, says it in its own report, and exits 1 (status).
    kGently = 1 << 5,
};
constexpr Needs operator|(Needs a, Needs b) { return static_cast<Needs>(unsigned{a} | unsigned{b}); }

struct Setting;  // what the setup reached (commands/reach.h)

struct Command {
    const wchar_t* name;                   // in lower case
    std::vector<const wchar_t*> aliases;   // other words for it
    bool listed;                           // named in "the commands are ..."
    std::vector<OptionSpec> options;
    std::wstring help;                     // its lines in the usage text, '\n' between them
    Needs needs;
    // What must hold before the setup, which may make the data directory:
    // false after saying why (Fail). nullptr: nothing.
    bool (*check)(const Arguments& arguments, Setting& setting);
    int (*run)(const Arguments& arguments, Setting& setting);
};

// Finds argv[1] in `commands` and reads its options into `arguments`:
// kDone with `command` set, or kUsage with `problem` naming what was not
// understood ("unknown command \"stauts\"; did you mean status?"), for
// the caller to say.
int ReadCommandLine(const std::vector<Command>& commands, int argc, wchar_t** argv, const Command*& command,
                    Arguments& arguments, std::wstring& problem);

// The usage text: every command with its options and help, then how the
// tool finds the installation, and the exit codes.
std::wstring UsageText(const std::vector<Command>& commands);

}  // namespace upgradelogctl
