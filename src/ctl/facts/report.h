// upgradelogctl.exe: what the tool knows about this machine's installation,
// gathered once, then shown by views/ as text (status), as JSON (status
// --json) or in status.txt (collect). Everything that comes from the
// registry or from files is kept as it was found; the views escape it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ctl/files/log_files.h"
#include "datadir/data_directory.h"
#include "text/log_keys.h"
#include "text/policy_values.h"
#include "text/switch_text.h"

namespace upgradelogctl {

struct Report {
    // The installation directory, or why there is none.
    bool found = false;
    std::wstring whyNotFound;
    std::wstring installDirectory;
    upgradelog::InstallSource source = upgradelog::InstallSource::ModuleFolder;
    std::wstring registryKeyShown;  // the key and view read (ChooseRegistryView)
    REGSAM view = 0;                // that view
    std::wstring viewWhy;           // which view it is, and why that one
    // An AppPath value that is there in this build's view but not used.
    std::wstring rejectedValue, rejectedWhy;
    // Problems of placement, said before anything else: an installation
    // directory that AppPath names but is not there, a value only in the
    // other registry view, the DLL beside this program missing or of the
    // other pointer size.
    std::vector<std::wstring> warnings;
    // The installation directory is this program's folder and no
    // upgradelog.dll is beside it: no update program reads a switch there.
    bool toolAlone = false;
    // Why the installation the update programs use cannot be told from here
    // (AppPath differs between the registry views, and no DLL beside the
    // tool says which it reads): nothing may be changed. Empty when it can.
    std::wstring uncertain;

    std::wstring dataDirectory;
    bool dataDirectoryExists = false;
    bool dataDirectoryLinked = false;  // a junction or symbolic link: refused
    bool dataDirectoryIsFile = false;  // a file under its name: refused
    bool dataDirectoryHeld = false;    // another program held it past the wait

    std::wstring switchFile;
    HRESULT switchRead = S_FALSE;  // what reading it as the DLL does gave (ReadLogSettings)
    bool switchFileExists = false;
    std::wstring switchFileProblem;  // it is there but cannot be read as text
    // The keys of [log] as written (empty when absent), in the order of
    // log_keys.h's table, and as read.
    std::wstring keyTexts[upgradelog::kLogKeyCount];
    const std::wstring& Text(upgradelog::LogKey key) const { return keyTexts[static_cast<size_t>(key)]; }
    // What the DLL goes by: the file's keys, with the policy's in their
    // place.
    upgradelog::LogSettings settings;
    // The machine's policy (datadir/log_policy.h): its values, and whether
    // it could be read (S_FALSE: there is no policy key; a failure: the
    // DLL goes by the file alone).
    upgradelog::PolicyValues policy;
    HRESULT policyRead = S_FALSE;
    // Values under the policy key named as a key that the DLL ignores, and
    // why: of another type or size than REG_DWORD ("timestamps (REG_SZ of 4
    // bytes)"), or a number that means nothing for the key ("format=2").
    struct IgnoredPolicyValue {
        std::wstring value;
        std::wstring why;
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
        size_t number;       // the line's, counted from 1
        std::wstring text;   // as written, blanks around it dropped
        std::wstring why;    // "is not a key ...", with what to do
    };
    std::vector<UnusedLine> unusedLines;
    upgradelog::LogDecision decision = upgradelog::LogDecision::SwitchOff;
    bool logging = false;
    std::wstring reason;  // why logging is on or off, one phrase

    std::vector<LogFileFacts> logs;  // newest first
    // Whether the data directory could be listed, and if not why: then
    // `logs` is empty, which says nothing about the logs that are there.
    bool logsListed = true;
    std::wstring whyNotListed;
    // Names the pattern upgrade_*.log matches that upgradelog.dll never
    // gives a log (folders too): shown apart, never counted as logs, never
    // deleted or collected. Sorted.
    std::vector<std::wstring> otherFiles;
};

// The policy key as status names it: HKLM\SOFTWARE\Policies\...
std::wstring PolicyKeyShown();

// The policy's value of the key at `index` of the keys' table as written
// there: "upgrade=1".
std::wstring PolicyValueShown(const upgradelog::PolicyValues& policy, size_t index);

// Why on and off change nothing when `policy` decides `key`, with what to
// do instead; empty when it does not decide it.
std::wstring DecidedByPolicy(const upgradelog::PolicyValues& policy, upgradelog::LogKey key);

// How logging gets switched on from where the support engineer is, as the
// end of a sentence: "switch it on with \"upgradelogctl on\"" when that
// command would work, else what stands in its way and what to do about it.
std::wstring HowToSwitchOn(const Report& report);

// Looks at the registry, the files and the folder as they are now; changes
// nothing.
Report GatherReport();

// The first part of GatherReport alone: the installation directory and the
// problems of placement, from the registry and this program's folder.
Report GatherPlacement();

}  // namespace upgradelogctl
