// upgradelogctl.exe: the sentences of the reasons facts/ gives as values:
// why logging is on or off, why the data directory or a file in it cannot
// be used, what the machine's policy decides, and how to switch logging on.
// One function for each kind of reason; a result code's own sentence stays
// in its row (results.h, result.h).
#include "ctl/escaping.h"
#include "ctl/facts/machine.h"
#include "ctl/keys_shown.h"
#include "ctl/near_miss.h"
#include "ctl/results.h"
#include "ctl/times.h"
#include "ctl/views/views.h"
#include "datadir/data_files.h"
#include "datadir/log_policy.h"

namespace upgradelogctl {

using upgradelog::LogKey;

namespace {

// Whether advice names the tool by its name: where that starts this very
// program, or where its path is unknown.
bool TypedByName(const ToolStart& start) { return start.byName || start.path.empty(); }

// A key's fix as said after its reason: the command line of on with the
// key's option, then what it writes.
std::wstring KeyFix(LogKey key, const ToolStart& start) {
    return ToolCommandQuoted(start, FixArguments(key)) + L" " + upgradelog::RowOf(key).fix;
}

}  // namespace

std::wstring ToolCommand(const ToolStart& start, const std::wstring& arguments) {
    if (TypedByName(start)) return L"upgradelogctl " + arguments;
    // cmd expands %name% and, with delayed expansion, !name! even inside
    // quotes: such a path, pasted there, could start another program. It
    // is given as PowerShell's call of a path in single quotes, which
    // nothing expands (a quote in it doubled), and which cmd refuses whole.
    if (start.path.find_first_of(L"%!") != std::wstring::npos) {
        std::wstring literal;
        for (const wchar_t c : start.path) literal += c == L'\'' ? std::wstring(L"''") : std::wstring(1, c);
        return L"& '" + literal + L"' " + arguments;
    }
    return L"\"" + start.path + L"\" " + arguments;
}

std::wstring ToolCommandQuoted(const ToolStart& start, const std::wstring& arguments) {
    if (TypedByName(start)) return L"\"" + ToolCommand(start, arguments) + L"\"";
    return ToolCommand(start, arguments);
}

const wchar_t kLinkedDataDirectory[] =
    L"it is a junction or symbolic link, which upgradelog.dll and upgradelogctl never write, read or delete "
    L"through: make ProgramData a real folder, or point AppPath at an installation directory on the drive where "
    L"the logs should go";

const wchar_t kFileAtDataDirectory[] =
    L"it is a file, not a folder: move or delete that file; the folder is then made again by the next program "
    L"that loads upgradelog.dll, or when logging is switched on";

std::wstring WhyDataDirectoryRefused(HRESULT result) {
    if (result == upgradelog::kRefusedReparsePoint) return kLinkedDataDirectory;
    if (result == upgradelog::kRefusedNotDirectory) return kFileAtDataDirectory;
    return ReasonForResult(result);
}

std::wstring WhyDataDirectoryHeld(HRESULT result) {
    return std::wstring(result == upgradelog::kHeldByOplock
                            ? L"another program holds the folder (an opportunistic lock) and did not let go of it "
                              L"within 50 ms"
                            : L"another program has the folder open and does not let others read it") +
           L", so it cannot be listed; close the program that has the folder open (an Explorer window, a search, "
           L"backup or antivirus program), then try again";
}

std::wstring WhyNotListed(const Report& report) {
    return upgradelog::IsHeld(report.notListed) ? WhyDataDirectoryHeld(report.notListed)
                                                : WhyDataDirectoryRefused(report.notListed);
}

std::wstring ReasonNotOpened(HRESULT result) {
    if (result == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION))
        return L"it is in use: a program holds it open and does not share it; close the program that holds it (an "
               L"editor, a viewer, a backup or antivirus program), or wait and run the command again";
    return ReasonForResult(result);
}

std::wstring WhyReadOnly(const std::wstring& path) {
    return L"it has the read-only attribute, which keeps everyone from changing or deleting it, elevated or not; "
           L"clear it (attrib -r \"" + Escaped(path) + L"\"), then run the command again";
}

std::wstring WhyFileHeld(HRESULT result) {
    return std::wstring(result == upgradelog::kHeldByOplock
                            ? L"another program holds it (an opportunistic lock) and did not let go of it within 50 ms"
                            : L"another program has it open and does not share it") +
           L", so it cannot be read or changed now; close the program that holds it (an editor, a viewer, a backup "
           L"or antivirus program), or wait and run the command again";
}

std::wstring PolicyKeyShown() { return std::wstring(L"HKLM\\") + upgradelog::kPolicyKey; }

std::wstring PolicyValueShown(const upgradelog::PolicyValues& policy, size_t index) {
    return std::wstring(upgradelog::kLogKeys[index].name) + L"=" + std::to_wstring(policy.value[index]);
}

namespace {

// The numbers a Choice's policy value may have: "0 (plain) or 1 (cmtrace)".
std::wstring PolicyNumbersOf(size_t index) {
    std::wstring numbers;
    const wchar_t* words = upgradelog::kLogKeyWords[index];
    for (std::uint64_t n = 0; words != nullptr; ++n) {
        const std::wstring word = ChoiceWord(words, n + 1);
        if (word.empty()) break;
        const std::wstring next = ChoiceWord(words, n + 2);
        numbers += (n == 0 ? L"" : next.empty() ? L" or " : L", ") + std::to_wstring(n) + L" (" + word + L")";
    }
    return numbers;
}

}  // namespace

std::wstring RegistryTypeShown(DWORD type) {
    const wchar_t* const kTypes[] = {L"REG_NONE", L"REG_SZ", L"REG_EXPAND_SZ", L"REG_BINARY", L"REG_DWORD",
                                     L"REG_DWORD_BIG_ENDIAN", L"REG_LINK", L"REG_MULTI_SZ"};
    return type < 8 ? kTypes[type] : type == REG_QWORD ? L"REG_QWORD" : L"type " + std::to_wstring(type);
}

std::wstring IgnoredPolicyValueShown(const Report::IgnoredPolicyValue& value) {
    const std::wstring name = upgradelog::kLogKeys[value.key].name;
    if (value.why == Report::IgnoredPolicyValue::Why::NoMeaning)
        return L"the value " + name + L"=" + std::to_wstring(value.number) +
               L" is ignored, as if it were not there: upgradelog.dll reads " + PolicyNumbersOf(value.key) +
               L" for it";
    return L"the value " + name + L" (" + RegistryTypeShown(value.type) + L" of " + std::to_wstring(value.bytes) +
           L" bytes) is ignored, as if it were not there: upgradelog.dll reads only a REG_DWORD of 4 bytes";
}

namespace {

// How an administrator's change of the policy reaches this machine, by the
// way it came in.
const wchar_t kHowPolicyApplies[] =
    L"An administrator changes it in the policy \"Log update programs\". Under Group Policy, \"gpupdate /force\" "
    L"then applies it on this machine; under Intune, a device sync does: the user starts one in the Company Portal "
    L"app (Settings, Sync) or in Settings, Accounts, Access work or school, the work account, Info, Sync; an "
    L"administrator in the Microsoft Intune admin center (Devices, All devices, the device, Sync)";

// "upgrade=1 under HKLM\SOFTWARE\Policies\..."
std::wstring PolicyValueUnderKey(const upgradelog::PolicyValues& policy, LogKey key) {
    return PolicyValueShown(policy, static_cast<size_t>(key)) + L" under " + PolicyKeyShown();
}

}  // namespace

std::wstring DecidedByPolicy(const upgradelog::PolicyValues& policy, LogKey key) {
    if (!policy.Decides(key)) return std::wstring();
    return L"the machine's policy decides " + std::wstring(upgradelog::KeyInfo(key).name) + L" (" +
           PolicyValueUnderKey(policy, key) + L"), whatever logswitch.ini says. " + kHowPolicyApplies;
}

std::wstring PolicyGivesNoEnd(const upgradelog::PolicyValues& policy, const ToolStart& start) {
    return L"the machine's policy keeps logging on with no end (" + PolicyValueUnderKey(policy, LogKey::Upgrade) +
           L"), so --for cannot end it; " + ToolCommandQuoted(start, L"on") + L" without --for asks for what holds. " +
           kHowPolicyApplies;
}

std::wstring PolicyGives(const upgradelog::PolicyValues& policy, LogKey key) {
    return L"the machine's policy gives " + PolicyValueUnderKey(policy, key) + L", whatever logswitch.ini says";
}

std::wstring WhyLogging(const Report& report) {
    if (!report.found) return L"no installation directory: " + WhyNotFound(report);
    const std::wstring& upgrade = report.Text(LogKey::Upgrade);
    const std::wstring& until = report.Text(LogKey::Until);
    using Reason = Report::Reason;
    switch (report.reason) {
    case Reason::DataDirectoryIsFile:
        return L"the data directory is a file, not a folder, so upgradelog.dll reads no switch there";
    case Reason::DataDirectoryLinked:
        return L"the data directory is a junction or symbolic link, which upgradelog.dll reads no switch and writes "
               L"no log through";
    case Reason::Policy:
        return L"the machine's policy: " + PolicyValueShown(report.policy, static_cast<size_t>(LogKey::Upgrade)) +
               L" under " + PolicyKeyShown() + L", whatever logswitch.ini says";
    case Reason::NoSwitchFile:
        return L"no logswitch.ini";
    case Reason::SwitchFileNotRead:
        return L"logswitch.ini is not read";
    case Reason::NoUpgrade:
        return L"no [log] upgrade= in logswitch.ini";
    case Reason::UpgradeNotANumber:
        return L"[log] upgrade=" + upgrade + L" is not a number, which the system's reader reads as 0: " +
               KeyFix(LogKey::Upgrade, report.toolStart);
    case Reason::Expired:
        // Said inside status's parentheses: no second pair in them.
        return L"expired at " + LocalMinutes(report.settings.untilTime) + L" local time, until=" + until;
    case Reason::UntilMalformed:
        return L"until=" + until + L" is not a time of the form YYYY-MM-DDTHH:MM:SSZ, and an end was asked for";
    case Reason::UpgradeOff:
    case Reason::UpgradeOn:
        break;
    }
    return L"[log] upgrade=" + upgrade;
}

std::wstring HowToSwitchOn(const Report& report) {
    if (report.uncertain) return L"first tell which installation is meant: " + WhyUncertain(report);
    if (!report.found) return L"there is no installation directory: " + WhyNotFound(report);
    if (report.policy.Decides(LogKey::Upgrade))
        return L"upgradelogctl cannot switch it: " + DecidedByPolicy(report.policy, LogKey::Upgrade);
    if (report.toolAlone)
        return L"no update program reads a switch here: run the upgradelogctl.exe that is next to the "
               L"upgradelog.dll the update programs load, or set AppPath under " +
               report.registryKeyShown + L" to their installation directory";
    if (report.dataDirectoryIsFile) return L"the data directory " + std::wstring(kFileAtDataDirectory);
    if (report.dataDirectoryLinked) return L"the data directory " + std::wstring(kLinkedDataDirectory);
    if (!SwitchFileProblem(report).empty())
        return L"logswitch.ini stands in the way: " + SwitchFileProblem(report);
    return L"switch it on with " + ToolCommandQuoted(report.toolStart, L"on");
}

std::wstring WhyThisView(const RegistryView& view) {
    const auto bits = [](REGSAM flag) { return flag == KEY_WOW64_64KEY ? L"64-bit" : L"32-bit"; };
    if (view.flag == 0) return L"the only one on this system (" + KeyShown(0) + L")";
    if (view.fromDll)
        return std::wstring(bits(view.flag)) + L" (" + KeyShown(view.flag) + L"), which the " + bits(view.flag) +
               L" upgradelog.dll next to this program reads";
    return std::wstring(bits(view.flag)) + L" (" + KeyShown(view.flag) + L"), this " + bits(view.flag) +
           L" upgradelogctl's own, since there is " +
           (view.dllMissing ? L"no upgradelog.dll next to it" : L"no usable upgradelog.dll next to it");
}

std::wstring DllBesideProblem(const DllBeside& beside) {
    using State = DllBeside::State;
    const std::wstring copy = L": copy upgradelogctl.exe next to the upgradelog.dll the update programs load";
    switch (beside.state) {
    case State::Usable:
        break;
    case State::PathTooLong:
        return L"the path of this upgradelogctl.exe is too long to find the upgradelog.dll next to it: copy both "
               L"to a shorter path";
    case State::Missing:
        return std::wstring(L"there is no upgradelog.dll next to this program, so what it reports is what a ") +
               (Is64Bit() ? L"64" : L"32") + L"-bit upgradelog.dll in " + beside.path.substr(0, beside.path.rfind(L'\\')) +
               L" would use" + copy;
    case State::NotWindowsDll:
        return L"the upgradelog.dll next to this program is not a Windows DLL" + copy;
    case State::OtherProcessor:
        return L"the upgradelog.dll next to this program is for another kind of processor" + copy;
    }
    return std::wstring();
}

std::wstring DllBesideShown(const DllBeside& beside, const std::wstring& version) {
    using State = DllBeside::State;
    if (beside.state == State::Missing || beside.state == State::PathTooLong) return L"none";
    if (beside.state != State::Usable) return L"none usable (" + DllBesideProblem(beside) + L")";
    return version + L", " + std::to_wstring(beside.bits) + L"-bit";
}

std::wstring AppPathShown(const Report::AppPathValue& value) {
    if (value.problem == Report::AppPathValue::Problem::NotAString)
        return L"(a value of type " + std::to_wstring(value.type) + L")";
    return value.text;
}

std::wstring WhyAppPathNotUsed(const Report::AppPathValue& value) {
    using Problem = Report::AppPathValue::Problem;
    std::wstring why;
    switch (value.problem) {
    case Problem::None:
        return std::wstring();
    case Problem::NotAString:
        return L"it is not a string";
    case Problem::TooLong:
        return L"it is longer than " + std::to_wstring(upgradelog::kPathCharacters - 1) + L" characters";
    case Problem::NoTerminator:
        return L"it does not end in a terminating zero";
    case Problem::Empty:
        why = L"it is empty";
        break;
    case Problem::EnvironmentReference:
        why = L"it starts with an environment reference, which is not expanded";
        break;
    case Problem::Quoted:
        why = L"it is in quotes, which belong only on a command line";
        break;
    case Problem::DriveRelative:
        why = L"it is relative to a drive's current folder (no backslash after the colon)";
        break;
    case Problem::NoDrive:
        why = L"it has no drive letter, so it names a folder on whatever drive is current";
        break;
    case Problem::Relative:
        why = L"it is a relative path";
        break;
    }
    return why + L": it must start with a drive letter, a colon and a backslash (C:\\...), or with \\\\ (forward "
                 L"slashes count as backslashes)";
}

std::wstring WhyUncertain(const Report& report) {
    if (!report.uncertain) return std::wstring();
    return L"AppPath is \"" + report.appPath.text + L"\" under " + report.registryKeyShown + L" but \"" +
           report.otherAppPath.text + L"\" under " + KeyShown(report.otherView) +
           L", and with no upgradelog.dll next to this program there is no telling which the update "
           L"programs' DLL reads (a 32-bit DLL reads the 32-bit view, a 64-bit one the 64-bit view). "
           L"Copy this upgradelogctl.exe next to the upgradelog.dll the update programs load and run "
           L"it there, or set AppPath to the same folder in both views";
}

std::vector<std::wstring> PlacementWarnings(const Report& report) {
    std::vector<std::wstring> warnings;
    const std::wstring otherBits = report.otherView == KEY_WOW64_64KEY ? L"64" : L"32";
    const std::wstring otherText = AppPathShown(report.otherAppPath);
    for (const Report::Warning warning : report.warnings) {
        switch (warning) {
        case Report::Warning::OnlyInOtherView:
            if (report.registry.fromDll)
                warnings.push_back(
                    L"AppPath is set in " + KeyShown(report.otherView) + L" to \"" + otherText + L"\", which a " +
                    otherBits + L"-bit upgradelog.dll reads, but the " + std::to_wstring(report.registry.dllBits) +
                    L"-bit upgradelog.dll next to this program reads " + report.registryKeyShown +
                    L" and uses its own folder. If the update programs load a " + otherBits +
                    L"-bit upgradelog.dll, run the upgradelogctl.exe next to that DLL; else set AppPath under " +
                    report.registryKeyShown);
            else
                warnings.push_back(L"AppPath is set in " + KeyShown(report.otherView) + L" to \"" + otherText +
                                   L"\", which a " + otherBits + L"-bit upgradelog.dll reads; with no "
                                   L"upgradelog.dll next to it, this upgradelogctl reads " +
                                   report.registryKeyShown +
                                   L". Run the upgradelogctl.exe that is next to the upgradelog.dll the update "
                                   L"programs load");
            break;
        case Report::Warning::InstallDirectoryMissing:
            warnings.push_back(L"the installation directory " + report.installDirectory +
                               L" that AppPath names is not there: if AppPath has a typo, correct it under " +
                               report.registryKeyShown +
                               L"; else " + ToolCommandQuoted(report.toolStart, L"on") +
                               L" makes the folder, as the next program that loads the DLL would");
            break;
        case Report::Warning::DllBeside:
            warnings.push_back(DllBesideProblem(report.dllBeside));
            break;
        }
    }
    return warnings;
}

std::wstring InstallDirectoryMade(const Report& report) {
    return L"The installation directory " + report.installDirectory +
           L" that AppPath names was not there and has been made, as the next program that loads upgradelog.dll "
           L"would make it: if AppPath has a typo, correct it under " + report.registryKeyShown + L".";
}

std::wstring WhyNotFound(const Report& report) { return ReasonForResult(report.notFound); }

std::wstring SwitchFileProblem(const Report& report) {
    if (report.switchProblem == S_OK) return std::wstring();
    if (report.switchProblemOfText) return ReasonForResult(report.switchProblem);
    if (upgradelog::IsHeld(report.switchProblem))
        return L"it is held: " + WhyFileHeld(report.switchProblem) +
               L"; until then, a program that loads upgradelog.dll reads no switch and logs nothing";
    return L"neither upgradelog.dll nor upgradelogctl reads it: " + ReasonForResult(report.switchProblem);
}

std::wstring WhySwitchNotWritten(HRESULT result, const ToolStart& start) {
    if (result != kSwitchFileHalfWritten) return ReasonForResult(result);
    return ReasonForResult(result) + L" and run " + ToolCommand(start, L"on or off") + L" again";
}

std::wstring WhyUnused(const Report::UnusedLine& line, const ToolStart& start) {
    using Why = Report::UnusedLine::Why;
    switch (line.why) {
    case Why::SecondSection:
        return L"starts a second [log] section, which the system's reader never reads: move its lines into the "
               L"first one";
    case Why::UnknownKey: {
        std::vector<std::wstring> names;
        for (const upgradelog::LogKeyInfo& key : upgradelog::kLogKeys) names.push_back(key.name);
        std::wstring known;
        for (size_t k = 0; k < names.size(); ++k)
            known += (k == 0 ? L"" : k + 1 == names.size() ? L" and " : L", ") + names[k];
        const std::wstring guess = DidYouMean(line.name, names);
        return L"is not a key upgradelog.dll reads" + (guess.empty() ? L"; the keys are " + known : guess);
    }
    case Why::NotFirst:
        return L"is not read: the first " + std::wstring(upgradelog::KeyInfo(line.key).name) + L" line of [log] counts";
    case Why::NoEquals:
        return L"has no '=', so it is not read";
    case Why::NearSection:
        return L"is not the section upgradelog.dll reads, so none of its lines is read; did you mean [log]?";
    case Why::NoSection:
        return L"comes before any section, so it is not read; did you mean it under [log]? Put a [log] line above it";
    case Why::NotAValue:
        break;
    }
    const upgradelog::LogKeyRow& row = upgradelog::RowOf(line.key);
    return RowText(row, row.why) + L"; " + KeyFix(line.key, start);
}

std::wstring RefusedByPolicy(const upgradelog::PolicyValues& policy, upgradelog::LogKey key, const ToolStart& start) {
    if (key == upgradelog::LogKey::Until) return L"changed nothing: " + PolicyGivesNoEnd(policy, start);
    return L"changed nothing: " + DecidedByPolicy(policy, key);
}

std::wstring CommandLineProblem(const std::wstring& problem, const ToolStart& start) {
    return problem + L" (" + ToolCommand(start, L"--help") + L" lists the commands and options)";
}

std::wstring SwitchNotWritten(HRESULT edited, const std::wstring& switchFile, bool readOnly, const ToolStart& start) {
    const std::wstring shown = Escaped(switchFile);
    if (readOnly) return L"cannot write " + shown + L": " + WhyReadOnly(switchFile);
    if (edited == kSwitchFileUtf16NoMark || edited == kSwitchFileUtf16BigEndian ||
        edited == upgradelog::kRefusedNotText || edited == upgradelog::kRefusedTooLarge)
        return L"left " + shown + L" untouched: " + ReasonForResult(edited);
    if (upgradelog::IsHeld(edited)) return L"changed nothing: " + shown + L" is held: " + WhyFileHeld(edited);
    return L"cannot write " + shown + L": " + WhySwitchNotWritten(edited, start);
}

std::wstring SwitchNotReadBack(HRESULT result, const std::wstring& switchFile) {
    if (upgradelog::IsHeld(result))
        return L"wrote " + Escaped(switchFile) + L", but cannot read it back: it is held: " + WhyFileHeld(result);
    return L"cannot read back " + Escaped(switchFile) + L": " + ReasonForResult(result);
}

std::wstring SetupRefused(HRESULT refusal, const Report& placement, const std::wstring& dataDirectory,
                          HRESULT reached, bool changes) {
    const std::wstring nothing = changes ? L"changed nothing: " : L"did nothing: ";
    const std::wstring shown = Escaped(dataDirectory);
    if (refusal == kInstallationUncertain) return nothing + Escaped(WhyUncertain(placement));
    if (refusal == kNoProgramReadsTheSwitch)
        return nothing + L"with no upgradelog.dll next to this program and no AppPath value under " +
               placement.registryKeyShown + L", no update program reads a switch in " +
               Escaped(placement.dataDirectory) +
               L". Run the upgradelogctl.exe that is next to the upgradelog.dll the update programs load, or set "
               L"AppPath to their installation directory";
    if (refusal == kNoInstallationDirectory) return L"no installation directory: " + ReasonForResult(reached);
    if (refusal == kDataDirectoryNotMade) return L"cannot make " + shown + L": " + ReasonForResult(reached);
    if (refusal == kDataDirectoryHeld)
        return L"the data directory " + shown + L" is held: " + WhyDataDirectoryHeld(reached);
    if (refusal == kDataDirectoryRefused)
        return L"cannot use " + shown + L": " + WhyDataDirectoryRefused(reached);
    return nothing + ReasonForResult(refusal);
}

}  // namespace upgradelogctl
