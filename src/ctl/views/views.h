// upgradelogctl.exe: the gathered facts shown: as the lines of status, as
// the JSON of status --json, and as status.txt in collect's archive. Text
// from outside is escaped here, where it is shown.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ctl/facts/machine.h"
#include "ctl/facts/report.h"
#include "ctl/times.h"

namespace upgradelogctl {

// A command line of this program with `arguments`, as the user would type
// it where they are: "upgradelogctl on --for 2d" when that name alone
// starts this very program from the current folder (or its path is
// unknown), else its full path in quotes, "\"C:\\x\\upgradelogctl.exe\" on
// --for 2d". Every sentence that tells the user to run the tool names it
// through this.
std::wstring ToolCommand(const ToolStart& start, const std::wstring& arguments);
// The same, set off from the sentence around it: the name's form in quotes
// ("\"upgradelogctl on\""); the path's form as ToolCommand gives it, whose
// own quotes end at the path, and which quotes around it would break.
std::wstring ToolCommandQuoted(const ToolStart& start, const std::wstring& arguments);

// What the command line did not say right (ReadCommandLine's problem),
// with the command line that lists the commands and options.
std::wstring CommandLineProblem(const std::wstring& problem, const ToolStart& start);

// The sentences of the reasons the facts give as values (reasons.cpp), each
// as the end of a sentence.
//
// Why logging is on or off (Report::reason), one phrase.
std::wstring WhyLogging(const Report& report);
// Why the data directory could not be listed (Report::notListed).
std::wstring WhyNotListed(const Report& report);
// Why the data directory cannot be used (OpenDataDirectory's result), as
// the end of "cannot use <path>: ".
std::wstring WhyDataDirectoryRefused(HRESULT result);
// Why another program keeps the data directory from being opened or
// listed (upgradelog::IsHeld), with what to do next.
std::wstring WhyDataDirectoryHeld(HRESULT result);
// Why a file in it could not be opened.
std::wstring ReasonNotOpened(HRESULT result);
// Why the file at `path` cannot be changed or deleted when the cause is its
// read-only attribute (HasReadOnlyAttribute), which elevation does not
// change: the attribute named, with the attrib -r that clears it.
std::wstring WhyReadOnly(const std::wstring& path);
// Why a file in it that another program holds (upgradelog::IsHeld) cannot
// be used now, with what to do next.
std::wstring WhyFileHeld(HRESULT result);
// Why a data directory that is a junction or symbolic link, or a file, is
// refused, and what to do instead.
extern const wchar_t kLinkedDataDirectory[];
extern const wchar_t kFileAtDataDirectory[];
// The policy key as status names it: HKLM\SOFTWARE\Policies\...
std::wstring PolicyKeyShown();
// The policy's value of the key at `index` of the keys' table as written
// there: "upgrade=1".
std::wstring PolicyValueShown(const upgradelog::PolicyValues& policy, size_t index);
// A value of the policy key that the DLL ignores, and why: "the value
// timestamps (REG_SZ of 4 bytes) is ignored, as if it were not there: ...".
std::wstring IgnoredPolicyValueShown(const Report::IgnoredPolicyValue& value);
// A registry value's type by its name: "REG_SZ", "REG_QWORD", "type 12".
std::wstring RegistryTypeShown(DWORD type);
// Why on and off change nothing when `policy` decides `key`, with what to
// do instead; empty when it does not decide it.
std::wstring DecidedByPolicy(const upgradelog::PolicyValues& policy, upgradelog::LogKey key);
// Why on --for changes nothing where the policy switches logging on, with
// what to do instead (the command line as `start` says to type it).
std::wstring PolicyGivesNoEnd(const upgradelog::PolicyValues& policy, const ToolStart& start);
// Why on or off changes nothing where the policy decides `key` otherwise
// (DecidedByPolicy), or, for until, where it switches logging on with no
// end (PolicyGivesNoEnd): "changed nothing: ...".
std::wstring RefusedByPolicy(const upgradelog::PolicyValues& policy, upgradelog::LogKey key, const ToolStart& start);
// What the policy gives for `key`, which it decides, as on and off say it:
// "the machine's policy gives upgrade=0 under HKLM\..., whatever
// logswitch.ini says".
std::wstring PolicyGives(const upgradelog::PolicyValues& policy, upgradelog::LogKey key);
// How logging gets switched on from where the support engineer is:
// "switch it on with \"upgradelogctl on\"" (ToolCommandQuoted) when that
// command would work, else what stands in its way and what to do about it.
std::wstring HowToSwitchOn(const Report& report);

// What stands in the way of reading logswitch.ini (Report::switchProblem);
// empty when nothing does.
std::wstring SwitchFileProblem(const Report& report);
// Why a line of [log] is not used, with what to do (the command line as
// `start` says to type it).
std::wstring WhyUnused(const Report::UnusedLine& line, const ToolStart& start);
// Why writing logswitch.ini failed (a result of EditSwitchFile), with what
// to do: a result's own sentence, and after one that leaves the file half
// written, the command line that writes it again.
std::wstring WhySwitchNotWritten(HRESULT result, const ToolStart& start);
// Why logswitch.ini was not written (`edited`, a failure of
// EditSwitchFile), as on and off say it: left untouched, held, refused by
// its read-only attribute (`readOnly`), or not written and why
// (WhySwitchNotWritten).
std::wstring SwitchNotWritten(HRESULT edited, const std::wstring& switchFile, bool readOnly, const ToolStart& start);
// Why logswitch.ini, just written, cannot be read back (`result`).
std::wstring SwitchNotReadBack(HRESULT result, const std::wstring& switchFile);
// A command refused for a need not met (RunCommand): `refusal` is
// PlacementRefusal's or ReachNeeds' code, `dataDirectory` and `reached`
// what reaching the data directory found, and `changes` whether the command
// would have changed something ("changed nothing: " rather than "did
// nothing: "). With what to do.
std::wstring SetupRefused(HRESULT refusal, const Report& placement, const std::wstring& dataDirectory,
                          HRESULT reached, bool changes);
// Why there is no installation directory (Report::notFound).
std::wstring WhyNotFound(const Report& report);

// Which registry view is read, and why that one: "32-bit (HKLM\\...), which
// the 32-bit upgradelog.dll next to this program reads".
std::wstring WhyThisView(const RegistryView& view);
// What is wrong with the upgradelog.dll beside this program, with what to
// do; empty when it is usable.
std::wstring DllBesideProblem(const DllBeside& beside);
// The DLL beside, for version: "6.1.0.0, 32-bit", "none", or "none usable
// (...)"; `version` is its file version (DllVersion).
std::wstring DllBesideShown(const DllBeside& beside, const std::wstring& version);

// The problems of placement (Report::warnings), each a sentence, in order.
std::vector<std::wstring> PlacementWarnings(const Report& report);
// What on and off say of an installation directory that AppPath names and
// they made, in place of the warning that it is missing.
std::wstring InstallDirectoryMade(const Report& report);
// Why the installation the update programs use cannot be told
// (Report::uncertain), with what to do; empty when it can.
std::wstring WhyUncertain(const Report& report);
// An AppPath value as status shows it: its text, or its type.
std::wstring AppPathShown(const Report::AppPathValue& value);
// Why the DLL does not use an AppPath value; empty when it does.
std::wstring WhyAppPathNotUsed(const Report::AppPathValue& value);

// The lines `status` prints; with `problems`, each line of them that names
// something wrong is added there too, without its indent: the placement's
// warnings (their sentences alone), uncertain, no installation directory, a
// data directory refused or held, what keeps logswitch.ini from being read,
// timestamps with format=cmtrace, every line of logswitch.ini not used
// ("logswitch.ini, line 3: ..."), the policy key unreadable or a value of it
// ignored (its sentence alone), a listing that could not be made.
std::vector<std::wstring> ReportLines(const Report& report, std::vector<std::wstring>* problems = nullptr);

// One JSON object with the members installDirectory, installSource,
// registryView, uncertain, dataDirectory, dataDirectoryExists, logging,
// reason, then each key's member of the keys' table (until, timestamps,
// maxSizeMB, flush) as upgradelog.dll goes by it, policyKey, policy (the
// machine's policy values by key name, {} when its key sets none, null
// when there is no policy key or it cannot be read), sources (for each key
// name of [log]: "policy", "file" or "default"), logs [{name, size,
// lastWrite}], logsListed (false when the data directory could not be
// listed: logs then says nothing), whyLogsNotListed (null or the reason),
// otherFiles (names the pattern matches that are no log of the library's,
// in printable ASCII with \u escapes) and warnings (every problem status
// names, as ReportLines gives them), in printable ASCII (JsonString).
std::string ReportJson(const Report& report);

// A file collect did not put into its archive, and why.
struct LeftOut {
    std::wstring name, why;
    bool tellNow;  // on the console too (those only too old are counted there)
};

// status.txt: UTF-8 lines ending in CR LF: when and where it was made, the
// versions, the lines of status, and what was left out.
std::string StatusText(const Report& report, const MachineFacts& machine, const FILETIME& made, FileTimeTicks since,
                       const std::vector<LeftOut>& leftOut);

}  // namespace upgradelogctl
