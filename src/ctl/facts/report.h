// upgradelogctl.exe: what the tool knows about this machine's installation,
// gathered once, then shown by views/ as text (status), as JSON (status
// --json) or in status.txt (collect). Everything that comes from the
// registry or from files is kept as it was found; the views escape it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ctl/facts/machine.h"
#include "ctl/files/log_files.h"
#include "datadir/data_directory.h"
#include "text/log_keys.h"
#include "text/policy_values.h"
#include "text/switch_text.h"

namespace upgradelogctl {

struct Report {
    // The installation directory, or why there is none.
    bool found = false;
    HRESULT notFound = S_OK;  // why there is none (FindDataDirectory's result)
    std::wstring installDirectory;
    upgradelog::InstallSource source = upgradelog::InstallSource::ModuleFolder;
    std::wstring registryKeyShown;  // the key and view read (ChooseRegistryView)
    REGSAM view = 0;                // that view
    RegistryView registry;          // which view it is, and why that one (ChooseRegistryView)
    REGSAM otherView = 0;           // the view of the other pointer size, 0 when none
    // An AppPath value in a registry view, as written, and why the DLL
    // would not use it (its sentence: views/, WhyAppPathNotUsed).
    struct AppPathValue {
        enum class Problem {
            None, NotAString, TooLong, NoTerminator, Empty, EnvironmentReference, Quoted, DriveRelative, NoDrive,
            Relative,
        };
        bool present = false;
        std::wstring text;  // as written, for a string
        DWORD type = REG_NONE;
        Problem problem = Problem::None;
    };
    AppPathValue appPath, otherAppPath;  // in this build's view, in the other
    // Problems of placement, said before anything else (their sentences:
    // views/, PlacementWarnings): a value only in the other registry view,
    // an installation directory that AppPath names but is not there, the
    // DLL beside this program missing or of the other pointer size.
    enum class Warning { OnlyInOtherView, InstallDirectoryMissing, DllBeside };
    std::vector<Warning> warnings;
    DllBeside dllBeside;  // the DLL beside this program (LookAtDllBeside)
    ToolStart toolStart;  // this program's path, and whether its name alone starts it here (LookAtToolStart)
    // The installation directory is this program's folder and no
    // upgradelog.dll is beside it: no update program reads a switch there.
    bool toolAlone = false;
    // The installation the update programs use cannot be told from here
    // (AppPath differs between the registry views, and no DLL beside the
    // tool says which it reads): nothing may be changed (its sentence:
    // views/, WhyUncertain).
    bool uncertain = false;

    std::wstring dataDirectory;
    bool dataDirectoryExists = false;
    bool dataDirectoryLinked = false;  // a junction or symbolic link: refused
    bool dataDirectoryIsFile = false;  // a file under its name: refused
    bool dataDirectoryHeld = false;    // another program held it past the wait

    std::wstring switchFile;
    HRESULT switchRead = upgradelog::kNoSwitchFile;  // what reading it as the DLL does gave (ReadLogSettings)
    bool switchFileExists = false;
    // It is there but cannot be read (S_OK: it can): the reason, and
    // whether it is one of its text (kRefusedNotText, or the tool's own
    // look at the bytes), else why neither the DLL nor the tool reads it.
    // Its sentence: views/, SwitchFileProblem.
    HRESULT switchProblem = S_OK;
    bool switchProblemOfText = false;
    // The keys of [log] as written (empty when absent), in the order of
    // log_keys.h's table, and as read.
    std::wstring keyTexts[upgradelog::kLogKeyCount];
    const std::wstring& Text(upgradelog::LogKey key) const { return keyTexts[static_cast<size_t>(key)]; }
    // What the DLL goes by: the file's keys, with the policy's in their
    // place.
    upgradelog::LogSettings settings;
    // The machine's policy (datadir/log_policy.h): its values, and whether
    // it could be read (kNoPolicyKey: there is none; a failure: the
    // DLL goes by the file alone).
    upgradelog::PolicyValues policy;
    HRESULT policyRead = upgradelog::kNoPolicyKey;
    // A value under the policy key named as a key that the DLL ignores: of
    // another type or size than a REG_DWORD of four bytes, or a number that
    // means nothing for its key (format=2).
    struct IgnoredPolicyValue {
        enum class Why { NotADword, NoMeaning };
        Why why;
        size_t key;    // its place in the keys' table
        DWORD type;    // NotADword: the value's type and size in bytes
        DWORD bytes;
        DWORD number;  // NoMeaning: the number
    };
    std::vector<IgnoredPolicyValue> policyIgnored;
    // Where each key's value comes from, in the order of the keys' table.
    enum class Source { Default, File, Policy };
    Source sources[upgradelog::kLogKeyCount] = {};
    Source SourceOf(upgradelog::LogKey key) const { return sources[static_cast<size_t>(key)]; }
    // Each line of [log] that upgradelog.dll does not use, with why and what
    // to do: an unknown key, a value that reads as nothing, a key's line
    // without '=' or after its first, a second [log] section. Only of a file
    // read as text.
    struct UnusedLine {
        enum class Why {
            SecondSection,  // a second [log], which the reader never reads
            UnknownKey,     // `name` is no key of the table
            NotFirst,       // a later line of `key`
            NoEquals,       // a line of `key` without '='
            NotAValue,      // `key`'s text is no value
            NearSection,    // a section whose name is near log ([logs], [lgo]), never read
            NoSection,      // a line of a key before any section, never read
        };
        size_t number;       // the line's, counted from 1
        std::wstring text;   // as written, blanks around it dropped
        Why why;             // its sentence: views/, WhyUnused
        std::wstring name;   // the name as written, in lower case
        upgradelog::LogKey key = upgradelog::LogKey::Upgrade;
    };
    std::vector<UnusedLine> unusedLines;
    upgradelog::LogDecision decision = upgradelog::LogDecision::SwitchOff;
    bool logging = false;
    // Why logging is on or off, the first that holds (its sentence:
    // views/, WhyLogging).
    enum class Reason {
        DataDirectoryIsFile,  // the DLL reads no switch there
        DataDirectoryLinked,  // nor through a link
        Policy,               // the policy's upgrade decides
        NoSwitchFile,
        SwitchFileNotRead,    // switchRead says why
        NoUpgrade,            // no upgrade= in [log]
        UpgradeNotANumber,    // read as 0
        UpgradeOff,           // upgrade=0
        Expired,              // until= is past
        UntilMalformed,       // until= is no time, and an end was asked for
        UpgradeOn,
    };
    Reason reason = Reason::NoSwitchFile;

    std::vector<LogFileFacts> logs;  // newest first
    // Whether the data directory could be listed, and if not why (held:
    // upgradelog::IsHeld; else OpenDataDirectory's reason): then `logs` is
    // empty, which says nothing about the logs that are there.
    bool logsListed = true;
    HRESULT notListed = S_OK;
    // Names the pattern upgrade_*.log matches that upgradelog.dll never
    // gives a log (folders too): shown apart, never counted as logs, never
    // deleted or collected. Sorted.
    std::vector<std::wstring> otherFiles;
};

// The first part of a report: the installation directory and the problems
// of placement, from the registry and this program's folder.
Report GatherPlacement();

// `placement` (GatherPlacement) completed: the data directory reached as
// the DLL reaches it, never made, then the files in it as they are now;
// changes nothing.
Report GatherReport(Report placement);

// The same for a data directory already reached (`state` and `result` of
// upgradelog::ReachDataDirectory, with Making::MayBeMissing), `directory`
// its handle or empty: the setup of a command that works there.
Report GatherReport(Report placement, upgradelog::DataDirectoryState state, HRESULT result, HANDLE directory);

}  // namespace upgradelogctl
