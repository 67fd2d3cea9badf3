// upgradelogctl.exe: GatherReport: the registry in both views, the data
// directory, logswitch.ini as the DLL reads it, and the logs.
#include "ctl/facts/report.h"

#include <algorithm>
#include <utility>

#include "ctl/command_line.h"
#include "ctl/facts/machine.h"
#include "ctl/files/switch_file.h"
#include "ctl/keys_shown.h"
#include "ctl/results.h"
#include "ctl/times.h"
#include "datadir/log_policy.h"
#include "datadir/log_switch.h"
#include "handles.h"
#include "result.h"

namespace upgradelogctl {
namespace {

using upgradelog::InstallSource;
using upgradelog::LogDecision;
using upgradelog::LogKey;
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
}

// The data directory reached as the DLL reaches it, never made: the handle
// for reading the switch, or why there is none.
void GatherDataDirectory(Report& report, HRESULT& why, upgradelog::UniqueFile& handle) {
    using State = upgradelog::DataDirectoryState;
    upgradelog::ReachedDataDirectory reached;
    const State state =
        upgradelog::ReachDataDirectory(GetModuleHandleW(nullptr), upgradelog::Making::MayBeMissing, reached, nullptr,
                                       report.view);
    why = reached.result;
    report.dataDirectoryExists = state != State::Missing && reached.result != upgradelog::kRefusedNotDirectory;
    report.dataDirectoryLinked = reached.result == upgradelog::kRefusedReparsePoint;
    report.dataDirectoryIsFile = reached.result == upgradelog::kRefusedNotDirectory;
    report.dataDirectoryHeld = state == State::Held;
    handle.reset(reached.handle.release());
}

// `directory` is the data directory's handle, or empty when `reached` says
// why there is none.
void GatherSwitch(Report& report, HANDLE directory, HRESULT reached) {
    report.switchFile = report.dataDirectory + L"\\" + upgradelog::kSwitchFileName;
    // Read as the DLL reads it, through the data directory's handle.
    upgradelog::SwitchFileKeys written;
    const bool open = directory != INVALID_HANDLE_VALUE;
    const HRESULT read = open                             ? upgradelog::ReadLogSettings(directory, report.settings, &written)
                         : upgradelog::IsNotFound(reached) ? S_FALSE
                                                           : reached;
    if (!open) report.settings = upgradelog::LogSettings();
    report.switchRead = read;
    report.switchFileExists = read != S_FALSE;
    if (read == upgradelog::kRefusedNotText) {
        // The tool's own look at the bytes tells UTF-16 without a mark, and
        // big-endian, apart.
        std::string bytes;
        const HRESULT problem = SUCCEEDED(ReadSwitchFile(directory, bytes)) ? SwitchFileTextProblem(bytes) : read;
        report.switchFileProblem = ReasonForResult(FAILED(problem) ? problem : read);
    } else if (FAILED(read) && !report.dataDirectoryLinked && !report.dataDirectoryIsFile) {  // named as such
        report.switchFileProblem = L"neither upgradelog.dll nor upgradelogctl reads it: " + ReasonForResult(read);
    }
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k) {
        wchar_t value[64];
        upgradelog::KeyText(written.values[k], value, 64);
        report.keyTexts[k] = value;
    }
    const std::wstring& upgradeText = report.Text(LogKey::Upgrade);
    const std::wstring& untilText = report.Text(LogKey::Until);

    // The policy, read as the DLL reads it, decides where the DLL reads a
    // switch at all: in a data directory it opens, or makes.
    report.policyRead = upgradelog::ReadLogPolicy(report.policy);
    if (open || upgradelog::IsNotFound(reached)) upgradelog::ApplyPolicy(report.policy, report.settings);
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k)
        report.sources[k] = report.policy.present[k] || (k == static_cast<size_t>(LogKey::Until) &&
                                                         report.policy.Decides(LogKey::Upgrade))
                                ? Report::Source::Policy
                            : read == S_OK && !report.keyTexts[k].empty() ? Report::Source::File
                                                                           : Report::Source::Default;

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
    else if (report.policy.Decides(LogKey::Upgrade))
        report.reason = L"the machine's policy: " +
                        PolicyValueShown(report.policy, static_cast<size_t>(LogKey::Upgrade)) + L" under " +
                        PolicyKeyShown() + L", whatever logswitch.ini says";
    else if (!report.switchFileExists)
        report.reason = L"no logswitch.ini";
    else if (FAILED(read))
        report.reason = L"logswitch.ini is not read";
    else if (report.decision == LogDecision::SwitchOff && upgradeText.empty())
        report.reason = L"no [log] upgrade= in logswitch.ini";
    else if (report.decision == LogDecision::SwitchOff &&
             !upgradelog::ParseLeadingNumber(upgradeText.c_str(), number))
        report.reason = L"[log] upgrade=" + upgradeText +
                        L" is not a number, which the system's reader reads as 0: \"upgradelogctl on\" writes "
                        L"upgrade=1";
    else if (report.decision == LogDecision::SwitchOff)
        report.reason = L"[log] upgrade=" + upgradeText;
    else if (report.decision == LogDecision::Expired)
        report.reason = L"expired at " + LocalMinutes(keys.untilTime) + L" (local time; until=" + untilText + L")";
    else if (report.decision == LogDecision::UntilMalformed)
        report.reason = L"until=" + untilText +
                        L" is not a time of the form YYYY-MM-DDTHH:MM:SSZ, and an end was asked for";
    else
        report.reason = L"[log] upgrade=" + upgradeText;
}

// The numbers a Choice's policy value may have: "0 (plain) or 1 (cmtrace)".
std::wstring PolicyNumbersOf(LogKey key) {
    std::wstring numbers;
    const wchar_t* words = upgradelog::kLogKeys[static_cast<size_t>(key)].policy == upgradelog::LogKeyPolicy::Policy
                               ? upgradelog::kLogKeyWords[static_cast<size_t>(key)]
                               : nullptr;
    for (std::uint64_t n = 0; words != nullptr; ++n) {
        const std::wstring word = ChoiceWord(words, n + 1);
        if (word.empty()) break;
        const std::wstring next = ChoiceWord(words, n + 2);
        numbers += (n == 0 ? L"" : next.empty() ? L" or " : L", ") + std::to_wstring(n) + L" (" + word + L")";
    }
    return numbers;
}

// Values of the policy key that the DLL ignores: named as a key, but not a
// REG_DWORD of four bytes, or a number its key has no meaning for.
void GatherIgnoredPolicyValues(Report& report) {
    if (report.policyRead != S_OK) return;
    upgradelog::UniqueRegistryKey key;
    const REGSAM access = KEY_QUERY_VALUE | upgradelog::kPolicyView;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, upgradelog::kPolicyKey, 0, access, key.put()) != ERROR_SUCCESS) return;
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k) {
        const upgradelog::LogKeyInfo& info = upgradelog::kLogKeys[k];
        DWORD type = REG_NONE, bytes = sizeof(DWORD), number = 0;
        if (info.policy != upgradelog::LogKeyPolicy::Policy) continue;
        const LONG read =
            RegQueryValueExW(key.get(), info.name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &bytes);
        if (read != ERROR_SUCCESS && read != ERROR_MORE_DATA) continue;
        if (type == REG_DWORD && bytes == sizeof(DWORD)) {
            if (!upgradelog::PolicyValueUsable(upgradelog::KeyAt(k), number))
                report.policyIgnored.push_back({std::wstring(info.name) + L"=" + std::to_wstring(number),
                                                L"upgradelog.dll reads " + PolicyNumbersOf(upgradelog::KeyAt(k)) +
                                                    L" for it"});
            continue;
        }
        const wchar_t* const kTypes[] = {L"REG_NONE", L"REG_SZ", L"REG_EXPAND_SZ", L"REG_BINARY", L"REG_DWORD",
                                         L"REG_DWORD_BIG_ENDIAN", L"REG_LINK", L"REG_MULTI_SZ"};
        const std::wstring typeName = type < 8 ? kTypes[type] : type == REG_QWORD ? L"REG_QWORD"
                                                                                  : L"type " + std::to_wstring(type);
        report.policyIgnored.push_back({std::wstring(info.name) + L" (" + typeName + L" of " +
                                            std::to_wstring(bytes) + L" bytes)",
                                        L"upgradelog.dll reads only a REG_DWORD"});
    }
}

// The file's text as the reader decodes it, for listing its lines.
std::wstring Decoded(const std::string& bytes) {
    const auto widen = [](UINT codePage, const std::string& from) {
        if (from.empty()) return std::wstring();
        std::wstring text(from.size(), L'\0');
        const int length = MultiByteToWideChar(codePage, 0, from.data(), static_cast<int>(from.size()), &text[0],
                                               static_cast<int>(text.size()));
        text.resize(length > 0 ? static_cast<size_t>(length) : 0);
        return text;
    };
    switch (DetectSwitchFileEncoding(bytes)) {
    case SwitchFileEncoding::Utf8:
        return widen(CP_UTF8, bytes.substr(3));
    case SwitchFileEncoding::Utf16: {
        std::wstring text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8);
        return text;
    }
    case SwitchFileEncoding::SingleByte:
        return widen(CP_ACP, bytes);
    default:
        return std::wstring();
    }
}

// Every line of [log] that the DLL does not use (Report::unusedLines), by
// the keys' table: the DLL reads the first line of each key in the first
// [log], and of upgrade only a first line with '='.
void GatherUnusedLines(Report& report, HANDLE directory) {
    std::string bytes;
    if (FAILED(ReadSwitchFile(directory, bytes))) return;
    std::vector<std::wstring> names;
    for (const upgradelog::LogKeyInfo& key : upgradelog::kLogKeys) names.push_back(key.name);
    std::wstring known;
    for (size_t k = 0; k < names.size(); ++k)
        known += (k == 0 ? L"" : k + 1 == names.size() ? L" and " : L", ") + names[k];
    bool seen[upgradelog::kLogKeyCount] = {};
    for (const SectionLine& line : ListSectionLines(Decoded(bytes), upgradelog::kSwitchSection)) {
        const auto note = [&](const std::wstring& reason) { report.unusedLines.push_back({line.number, line.text, reason}); };
        if (line.header) {
            if (line.section > 1)
                note(L"starts a second [log] section, which the system's reader never reads: move its lines into the "
                     L"first one");
            continue;
        }
        if (line.section > 1) continue;  // said of its header
        LogKey key;
        if (!upgradelog::FindLogKey(line.name.c_str(), line.name.size(), key)) {
            std::wstring lower = line.name;
            for (wchar_t& c : lower) c = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
            const std::wstring guess = DidYouMean(lower, names);
            note(L"is not a key upgradelog.dll reads" + (guess.empty() ? L"; the keys are " + known : guess));
            continue;
        }
        const size_t k = static_cast<size_t>(key);
        const upgradelog::LogKeyInfo& info = upgradelog::KeyInfo(key);
        if (seen[k]) {
            note(L"is not read: the first " + std::wstring(info.name) + L" line of [log] counts");
            continue;
        }
        if (!line.hasValue) {
            // The section's entries skip the line; upgrade's reader stops at it.
            if (info.source == upgradelog::LogKeySource::Number) seen[k] = true;
            note(L"has no '=', so it is not read");
            continue;
        }
        seen[k] = true;
        const KeyTexts& texts = TextsOf(key);
        if (texts.why == nullptr) continue;
        const upgradelog::ValueRange range =
            upgradelog::WithoutQuotes(line.value.size(), line.value.empty() ? L'\0' : line.value.front(),
                                      line.value.empty() ? L'\0' : line.value.back());
        const std::wstring value = line.value.substr(range.begin, range.end - range.begin);
        upgradelog::LogSettings scratch;
        if (!info.read(value.size() < upgradelog::kLogValueCapacity ? value.c_str() : nullptr, scratch))
            note(std::wstring(texts.why) + L"; " + texts.fix);
    }
}

void GatherLogs(Report& report, HRESULT reached) {
    if (!report.dataDirectoryExists || report.dataDirectoryLinked) return;
    Listing listing;
    const HRESULT listed = report.dataDirectoryHeld ? reached : ListDataDirectory(report.dataDirectory, listing);
    if (FAILED(listed)) {
        report.logsListed = false;
        report.whyNotListed = upgradelog::IsHeld(listed) ? WhyDataDirectoryHeld(listed) : WhyDataDirectoryRefused(listed);
        return;
    }
    report.logs = std::move(listing.logs);
    report.otherFiles = std::move(listing.others);
    std::sort(report.otherFiles.begin(), report.otherFiles.end());
    std::sort(report.logs.begin(), report.logs.end(), [](const LogFileFacts& a, const LogFileFacts& b) {
        const LONG order = CompareFileTime(&a.lastWrite, &b.lastWrite);
        return order != 0 ? order > 0 : a.name < b.name;
    });
}

}  // namespace

std::wstring PolicyKeyShown() { return std::wstring(L"HKLM\\") + upgradelog::kPolicyKey; }

std::wstring PolicyValueShown(const upgradelog::PolicyValues& policy, size_t index) {
    return std::wstring(upgradelog::kLogKeys[index].name) + L"=" + std::to_wstring(policy.value[index]);
}

std::wstring DecidedByPolicy(const upgradelog::PolicyValues& policy, LogKey key) {
    if (!policy.Decides(key)) return std::wstring();
    return L"the machine's policy decides " + std::wstring(upgradelog::KeyInfo(key).name) + L" (" +
           PolicyValueShown(policy, static_cast<size_t>(key)) + L" under " + PolicyKeyShown() + L"), whatever logswitch.ini says. An administrator changes it in the policy \"Log update programs\" "
           L"(Group Policy or Intune); \"gpupdate /force\" then applies it on this machine";
}

std::wstring HowToSwitchOn(const Report& report) {
    if (!report.uncertain.empty()) return L"first tell which installation is meant: " + report.uncertain;
    if (!report.found) return L"there is no installation directory: " + report.whyNotFound;
    if (report.policy.Decides(LogKey::Upgrade))
        return L"upgradelogctl cannot switch it: " + DecidedByPolicy(report.policy, LogKey::Upgrade);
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
    HRESULT reached = S_OK;
    upgradelog::UniqueFile directory;
    GatherDataDirectory(report, reached, directory);
    GatherSwitch(report, directory.get(), reached);
    GatherIgnoredPolicyValues(report);
    if (report.switchRead == S_OK) GatherUnusedLines(report, directory.get());
    GatherLogs(report, reached);
    return report;
}

}  // namespace upgradelogctl
