// upgradelogctl.exe: GatherReport: the registry in both views, the data
// directory, logswitch.ini as the DLL reads it, and the logs.
#include "ctl/facts/report.h"

#include <algorithm>

#include "ctl/facts/machine.h"
#include "ctl/files/switch_file.h"
#include "ctl/results.h"
#include "ctl/times.h"
#include "datadir/log_switch.h"
#include "handles.h"
#include "result.h"

namespace upgradelogctl {
namespace {

using upgradelog::InstallSource;
using upgradelog::LogDecision;
using upgradelog::Path;
using upgradelog::UntilKey;

// The AppPath value in a registry view: missing (false), or its text and,
// when the DLL would not use it, why not.
bool ReadAppPath(REGSAM view, std::wstring& text, std::wstring& why) {
    upgradelog::UniqueRegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, upgradelog::kInstallKey, 0, KEY_READ | view, key.put()) != ERROR_SUCCESS)
        return false;
    DWORD type = REG_NONE, bytes = 0;
    if (RegQueryValueExW(key.get(), upgradelog::kInstallValue, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS)
        return false;
    text.clear();
    why.clear();
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        text = L"(a value of type " + std::to_wstring(type) + L")";
        why = L"it is not a string";
        return true;
    }
    std::wstring raw(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD read = static_cast<DWORD>(raw.size() * sizeof(wchar_t));
    RegQueryValueExW(key.get(), upgradelog::kInstallValue, nullptr, &type, reinterpret_cast<BYTE*>(&raw[0]), &read);
    text = raw.c_str();
    // Read as the DLL reads it, so that the answer is the DLL's.
    wchar_t buffer[upgradelog::kPathCharacters + 1] = {};
    DWORD count = upgradelog::kPathCharacters;
    const LONG status = upgradelog::ReadRegistryString(key.get(), upgradelog::kInstallValue, buffer, count);
    upgradelog::SlashesAsSeparators(buffer);
    if (status == ERROR_MORE_DATA)
        why = L"it is longer than " + std::to_wstring(upgradelog::kPathCharacters - 1) + L" characters";
    else if (status != ERROR_SUCCESS)
        why = L"it does not end in a terminating zero";
    else if (upgradelog::IsAbsolutePath(buffer))
        return true;
    else if (text.empty())
        why = L"it is empty";
    else if (text[0] == L'%')
        why = L"it starts with an environment reference, which is not expanded";
    else if (text[0] == L'"' || text[0] == L'\'')
        why = L"it is in quotes, which belong only on a command line";
    else if (text.size() >= 2 && text[1] == L':')
        why = L"it is relative to a drive's current folder (no backslash after the colon)";
    else if (text[0] == L'\\' || text[0] == L'/')
        why = L"it has no drive letter, so it names a folder on whatever drive is current";
    else
        why = L"it is a relative path";
    if (!why.empty() && status == ERROR_SUCCESS)
        why += L": it must start with a drive letter, a colon and a backslash (C:\\...), or with \\\\ (forward "
               L"slashes count as backslashes)";
    return true;
}

// Whether two AppPath values name the same folder as the DLL reads them.
bool SameFolder(std::wstring a, std::wstring b) {
    for (std::wstring* text : {&a, &b}) {
        upgradelog::SlashesAsSeparators(&(*text)[0]);
        while (text->size() > 3 && text->back() == L'\\') text->pop_back();
    }
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

void GatherInstallation(Report& report) {
    const RegistryView view = ChooseRegistryView();
    report.view = view.flag;
    report.viewWhy = view.why;
    report.registryKeyShown = KeyShown(view.flag);
    Path data;
    const HRESULT found =
        upgradelog::FindDataDirectory(GetModuleHandleW(nullptr), data, &report.source, view.flag);
    std::wstring text, why;
    const bool present = ReadAppPath(view.flag, text, why);
    if (present && !why.empty()) {
        report.rejectedValue = text;
        report.rejectedWhy = why;
    }
    const REGSAM other = OtherViewThan(view.flag);
    std::wstring otherText, otherWhy;
    const bool otherPresent = other != 0 && ReadAppPath(other, otherText, otherWhy);
    const std::wstring otherBits = other == KEY_WOW64_64KEY ? L"64" : L"32";
    if (otherPresent && (!present || !why.empty())) {
        // A value only in the other view is read by a DLL of the other build.
        if (view.fromDll)
            report.warnings.push_back(
                L"AppPath is set in " + KeyShown(other) + L" to \"" + otherText + L"\", which a " + otherBits +
                L"-bit upgradelog.dll reads, but the " + std::to_wstring(view.dllBits) +
                L"-bit upgradelog.dll next to this program reads " + report.registryKeyShown +
                L" and uses its own folder. If the update programs load a " + otherBits +
                L"-bit upgradelog.dll, run the upgradelogctl.exe next to that DLL; else set AppPath under " +
                report.registryKeyShown);
        else
            report.warnings.push_back(L"AppPath is set in " + KeyShown(other) + L" to \"" + otherText +
                                      L"\", which a " + otherBits + L"-bit upgradelog.dll reads; with no "
                                      L"upgradelog.dll next to it, this upgradelogctl reads " +
                                      report.registryKeyShown +
                                      L". Run the upgradelogctl.exe that is next to the upgradelog.dll the update "
                                      L"programs load");
    }
    if (!view.fromDll && present && why.empty() && otherPresent && otherWhy.empty() && !SameFolder(text, otherText))
        report.uncertain = L"AppPath is \"" + text + L"\" under " + report.registryKeyShown + L" but \"" + otherText +
                           L"\" under " + KeyShown(other) +
                           L", and with no upgradelog.dll next to this program there is no telling which the update "
                           L"programs' DLL reads (a 32-bit DLL reads the 32-bit view, a 64-bit one the 64-bit view). "
                           L"Copy this upgradelogctl.exe next to the upgradelog.dll the update programs load and run "
                           L"it there, or set AppPath to the same folder in both views";
    bool dllMissing = false;
    const std::wstring dll = CheckDllBeside(&dllMissing);

    if (FAILED(found)) {
        if (!dll.empty()) report.warnings.push_back(dll);
        report.whyNotFound = ReasonForResult(found);
        return;
    }
    report.found = true;
    report.dataDirectory = data.c_str();
    Path install = data;
    upgradelog::RemoveFileSpec(install);
    report.installDirectory = install.c_str();
    if (report.source == InstallSource::Registry && GetFileAttributesW(install.c_str()) == INVALID_FILE_ATTRIBUTES)
        report.warnings.push_back(L"the installation directory " + report.installDirectory +
                                  L" that AppPath names is not there: if AppPath has a typo, correct it under " +
                                  report.registryKeyShown +
                                  L"; else \"upgradelogctl on\" makes the folder, as the next program that loads the "
                                  L"DLL would");
    report.toolAlone = report.source == InstallSource::ModuleFolder && dllMissing;
    if (!dll.empty()) report.warnings.push_back(dll);
    const DWORD attributes = GetFileAttributesW(data.c_str());
    report.dataDirectoryExists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    report.dataDirectoryLinked = report.dataDirectoryExists && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    report.dataDirectoryIsFile = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void GatherSwitch(Report& report) {
    Path data, settings;
    data.Assign(report.dataDirectory.c_str());
    upgradelog::SwitchFilePath(data, settings);
    report.switchFile = settings.c_str();
    // Read as the DLL reads it, through a handle of the data directory.
    upgradelog::SwitchFileKeys written;
    const HRESULT read = upgradelog::ReadLogSettings(data, report.settings, &written);
    report.switchRead = read;
    report.switchFileExists = read != S_FALSE;
    if (read == upgradelog::kRefusedNotText) {
        // The tool's own look at the bytes tells UTF-16 without a mark, and
        // big-endian, apart.
        std::string bytes;
        upgradelog::UniqueFile directory;
        std::wstring why;
        const HRESULT problem = SUCCEEDED(UseDataDirectory(report.dataDirectory, directory, why)) &&
                                        SUCCEEDED(ReadSwitchFile(directory.get(), bytes))
                                    ? SwitchFileTextProblem(bytes)
                                    : read;
        report.switchFileProblem = ReasonForResult(FAILED(problem) ? problem : read);
    } else if (FAILED(read) && !report.dataDirectoryLinked && !report.dataDirectoryIsFile) {  // named as such
        report.switchFileProblem = L"neither upgradelog.dll nor upgradelogctl reads it: " + ReasonForResult(read);
    }
    const auto text = [](const upgradelog::SwitchKeyValue& key) {
        wchar_t value[64];
        upgradelog::KeyText(key, value, 64);
        return std::wstring(value);
    };
    report.upgradeText = text(written.upgrade);
    report.timestampsText = text(written.timestamps);
    report.maxSizeText = text(written.maxSize);
    report.untilText = text(written.until);

    const upgradelog::LogSettings& keys = report.settings;
    std::uint32_t number = 0;
    report.decision = upgradelog::DecideLogging(keys, Now());
    report.logging = report.decision == LogDecision::On && !report.dataDirectoryLinked;
    // Through a linked data directory the DLL reads no switch either.
    if (report.dataDirectoryIsFile)
        report.reason = L"the data directory is a file, not a folder, so upgradelog.dll reads no switch there";
    else if (report.dataDirectoryLinked)
        report.reason = L"the data directory is a junction or symbolic link, which upgradelog.dll reads no switch "
                        L"and writes no log through";
    else if (!report.switchFileExists)
        report.reason = L"no logswitch.ini";
    else if (FAILED(read))
        report.reason = L"logswitch.ini is not read";
    else if (report.decision == LogDecision::SwitchOff && report.upgradeText.empty())
        report.reason = L"no [log] upgrade= in logswitch.ini";
    else if (report.decision == LogDecision::SwitchOff &&
             !upgradelog::ParseLeadingNumber(report.upgradeText.c_str(), number))
        report.reason = L"[log] upgrade=" + report.upgradeText +
                        L" is not a number, which the system's reader reads as 0: \"upgradelogctl on\" writes "
                        L"upgrade=1";
    else if (report.decision == LogDecision::SwitchOff)
        report.reason = L"[log] upgrade=" + report.upgradeText;
    else if (report.decision == LogDecision::Expired)
        report.reason = L"expired at " + LocalMinutes(keys.untilTime) + L" (local time; until=" + report.untilText + L")";
    else if (report.decision == LogDecision::UntilMalformed)
        report.reason = L"until=" + report.untilText +
                        L" is not a time of the form YYYY-MM-DDTHH:MM:SSZ, and an end was asked for";
    else
        report.reason = L"[log] upgrade=" + report.upgradeText;
}

void GatherLogs(Report& report) {
    if (!report.dataDirectoryExists || report.dataDirectoryLinked) return;
    report.logs = ListLogs(report.dataDirectory);
    std::sort(report.logs.begin(), report.logs.end(), [](const LogFileFacts& a, const LogFileFacts& b) {
        const LONG order = CompareFileTime(&a.lastWrite, &b.lastWrite);
        return order != 0 ? order > 0 : a.name < b.name;
    });
}

}  // namespace

std::wstring HowToSwitchOn(const Report& report) {
    if (!report.uncertain.empty()) return L"first tell which installation is meant: " + report.uncertain;
    if (!report.found) return L"there is no installation directory: " + report.whyNotFound;
    if (report.toolAlone)
        return L"no update program reads a switch here: run the upgradelogctl.exe that is next to the "
               L"upgradelog.dll the update programs load, or set AppPath under " +
               report.registryKeyShown + L" to their installation directory";
    if (report.dataDirectoryIsFile) return L"the data directory " + std::wstring(kFileAtDataDirectory);
    if (report.dataDirectoryLinked) return L"the data directory " + std::wstring(kLinkedDataDirectory);
    if (!report.switchFileProblem.empty())
        return L"logswitch.ini stands in the way: " + report.switchFileProblem;
    return L"switch it on with \"upgradelogctl on\"";
}

Report GatherPlacement() {
    Report report;
    GatherInstallation(report);
    return report;
}

Report GatherReport() {
    Report report;
    GatherInstallation(report);
    if (!report.found) return report;
    GatherSwitch(report);
    GatherLogs(report);
    return report;
}

}  // namespace upgradelogctl
