// upgradelogctl.exe: the sentences of the reasons facts/ gives as values:
// why logging is on or off, why the data directory or a file in it cannot
// be used, what the machine's policy decides, and how to switch logging on.
// One function for each kind of reason; a result code's own sentence stays
// in its row (results.h, result.h).
#include "ctl/keys_shown.h"
#include "ctl/near_miss.h"
#include "ctl/results.h"
#include "ctl/times.h"
#include "ctl/views/views.h"
#include "datadir/data_files.h"
#include "datadir/log_policy.h"

namespace upgradelogctl {

using upgradelog::LogKey;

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
        return L"it is in use: a program holds it open and does not share it";
    return ReasonForResult(result);
}

std::wstring PolicyKeyShown() { return std::wstring(L"HKLM\\") + upgradelog::kPolicyKey; }

std::wstring PolicyValueShown(const upgradelog::PolicyValues& policy, size_t index) {
    return std::wstring(upgradelog::kLogKeys[index].name) + L"=" + std::to_wstring(policy.value[index]);
}

std::wstring DecidedByPolicy(const upgradelog::PolicyValues& policy, LogKey key) {
    if (!policy.Decides(key)) return std::wstring();
    return L"the machine's policy decides " + std::wstring(upgradelog::KeyInfo(key).name) + L" (" +
           PolicyValueShown(policy, static_cast<size_t>(key)) + L" under " + PolicyKeyShown() +
           L"), whatever logswitch.ini says. An administrator changes it in the policy \"Log update programs\" "
           L"(Group Policy or Intune); \"gpupdate /force\" then applies it on this machine";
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
        return L"[log] upgrade=" + upgrade +
               L" is not a number, which the system's reader reads as 0: \"upgradelogctl on\" writes upgrade=1";
    case Reason::Expired:
        return L"expired at " + LocalMinutes(report.settings.untilTime) + L" (local time; until=" + until + L")";
    case Reason::UntilMalformed:
        return L"until=" + until + L" is not a time of the form YYYY-MM-DDTHH:MM:SSZ, and an end was asked for";
    case Reason::UpgradeOff:
    case Reason::UpgradeOn:
        break;
    }
    return L"[log] upgrade=" + upgrade;
}

std::wstring HowToSwitchOn(const Report& report) {
    if (!report.uncertain.empty()) return L"first tell which installation is meant: " + report.uncertain;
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
    return L"switch it on with \"upgradelogctl on\"";
}

std::wstring WhyNotFound(const Report& report) { return ReasonForResult(report.notFound); }

std::wstring SwitchFileProblem(const Report& report) {
    if (report.switchProblem == S_OK) return std::wstring();
    if (report.switchProblemOfText) return ReasonForResult(report.switchProblem);
    return L"neither upgradelog.dll nor upgradelogctl reads it: " + ReasonForResult(report.switchProblem);
}

std::wstring WhyUnused(const Report::UnusedLine& line) {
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
    case Why::NotAValue:
        break;
    }
    return std::wstring(TextsOf(line.key).why) + L"; " + TextsOf(line.key).fix;
}

}  // namespace upgradelogctl
