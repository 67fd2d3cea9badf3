// upgradelogctl.exe: GatherReport: the registry in both views, the data
// directory, logswitch.ini as the DLL reads it, and the logs.
#include "ctl/facts/report.h"

#include <algorithm>
#include <utility>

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

// The AppPath value in a registry view as written, and, when the DLL would
// not use it, why not.
Report::AppPathValue ReadAppPath(REGSAM view) {
    using Problem = Report::AppPathValue::Problem;
    Report::AppPathValue value;
    upgradelog::UniqueRegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, upgradelog::kInstallKey, 0, KEY_READ | view, key.put()) != ERROR_SUCCESS)
        return value;
    DWORD type = REG_NONE, bytes = 0;
    if (RegQueryValueExW(key.get(), upgradelog::kInstallValue, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS)
        return value;
    value.present = true;
    value.type = type;
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        value.problem = Problem::NotAString;
        return value;
    }
    std::wstring raw(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD read = static_cast<DWORD>(raw.size() * sizeof(wchar_t));
    RegQueryValueExW(key.get(), upgradelog::kInstallValue, nullptr, &type, reinterpret_cast<BYTE*>(&raw[0]), &read);
    const std::wstring text = raw.c_str();
    value.text = text;
    // Read as the DLL reads it, so that the answer is the DLL's.
    wchar_t buffer[upgradelog::kPathCharacters + 1] = {};
    DWORD count = upgradelog::kPathCharacters;
    const LONG status = upgradelog::ReadRegistryString(key.get(), upgradelog::kInstallValue, buffer, count);
    upgradelog::SlashesAsSeparators(buffer);
    value.problem = status == ERROR_MORE_DATA                                    ? Problem::TooLong
                    : status != ERROR_SUCCESS                                    ? Problem::NoTerminator
                    : upgradelog::IsAbsolutePath(buffer)                         ? Problem::None
                    : text.empty()                                               ? Problem::Empty
                    : text[0] == L'%'                                            ? Problem::EnvironmentReference
                    : text[0] == L'"' || text[0] == L'\''                        ? Problem::Quoted
                    : text.size() >= 2 && text[1] == L':'                        ? Problem::DriveRelative
                    : text[0] == L'\\' || text[0] == L'/'                        ? Problem::NoDrive
                                                                                 : Problem::Relative;
    return value;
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
    using Problem = Report::AppPathValue::Problem;
    const RegistryView view = ChooseRegistryView();
    report.view = view.flag;
    report.registry = view;
    report.registryKeyShown = KeyShown(view.flag);
    Path data;
    const HRESULT found =
        upgradelog::FindDataDirectory(GetModuleHandleW(nullptr), data, &report.source, view.flag);
    const Report::AppPathValue& own = report.appPath = ReadAppPath(view.flag);
    report.otherView = OtherViewThan(view.flag);
    const Report::AppPathValue& other = report.otherAppPath =
        report.otherView != 0 ? ReadAppPath(report.otherView) : Report::AppPathValue();
    // A value only in the other view is read by a DLL of the other build.
    if (other.present && (!own.present || own.problem != Problem::None))
        report.warnings.push_back(Report::Warning::OnlyInOtherView);
    report.uncertain = !view.fromDll && own.present && own.problem == Problem::None && other.present &&
                       other.problem == Problem::None && !SameFolder(own.text, other.text);
    report.dllBeside = LookAtDllBeside();
    report.toolStart = LookAtToolStart();
    const bool dllMissing = report.dllBeside.state == DllBeside::State::Missing ||
                            report.dllBeside.state == DllBeside::State::PathTooLong;
    const bool dllProblem = report.dllBeside.state != DllBeside::State::Usable;

    if (FAILED(found)) {
        if (dllProblem) report.warnings.push_back(Report::Warning::DllBeside);
        report.notFound = found;
        return;
    }
    report.found = true;
    report.dataDirectory = data.c_str();
    Path install = data;
    upgradelog::RemoveFileSpec(install);
    report.installDirectory = install.c_str();
    if (report.source == InstallSource::Registry && GetFileAttributesW(install.c_str()) == INVALID_FILE_ATTRIBUTES)
        report.warnings.push_back(Report::Warning::InstallDirectoryMissing);
    report.toolAlone = report.source == InstallSource::ModuleFolder && dllMissing;
    if (dllProblem) report.warnings.push_back(Report::Warning::DllBeside);
}

// What reaching the data directory found (never made): whether it is
// there, and why it cannot be used.
void GatherDataDirectory(Report& report, upgradelog::DataDirectoryState state, HRESULT result) {
    using State = upgradelog::DataDirectoryState;
    report.dataDirectoryExists = state != State::Missing && result != upgradelog::kRefusedNotDirectory;
    report.dataDirectoryLinked = result == upgradelog::kRefusedReparsePoint;
    report.dataDirectoryIsFile = result == upgradelog::kRefusedNotDirectory;
    report.dataDirectoryHeld = state == State::Held;
}

// logswitch.ini read as the DLL reads it, through the data directory's
// handle `directory` (empty when `reached` says why there is none): what it
// says, what stands in its way, and each key as written.
void GatherSwitch(Report& report, HANDLE directory, HRESULT reached) {
    report.switchFile = report.dataDirectory + L"\\" + upgradelog::kSwitchFileName;
    upgradelog::SwitchFileKeys written;
    const bool open = directory != INVALID_HANDLE_VALUE;
    const HRESULT read = open                             ? upgradelog::ReadLogSettings(directory, report.settings, &written)
                         : upgradelog::IsNotFound(reached) ? upgradelog::kNoSwitchFile
                                                           : reached;
    if (!open) report.settings = upgradelog::LogSettings();
    report.switchRead = read;
    report.switchFileExists = read != upgradelog::kNoSwitchFile;
    if (read == upgradelog::kRefusedNotText) {
        // The tool's own look at the bytes tells UTF-16 without a mark, and
        // big-endian, apart.
        std::string bytes;
        const HRESULT problem = SUCCEEDED(ReadSwitchFile(directory, bytes)) ? SwitchFileTextProblem(bytes) : read;
        report.switchProblem = FAILED(problem) ? problem : read;
        report.switchProblemOfText = true;
    } else if (FAILED(read) && !report.dataDirectoryLinked && !report.dataDirectoryIsFile) {  // named as such
        report.switchProblem = read;
    }
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k) {
        wchar_t value[64];
        upgradelog::KeyText(written.values[k], value, 64);
        report.keyTexts[k] = value;
    }
}

// The machine's policy, read as the DLL reads it, in its keys' places, and
// where each key's value comes from. It decides where the DLL reads a
// switch at all: in a data directory it opens, or makes.
void GatherPolicy(Report& report, bool switchRead) {
    report.policyRead = upgradelog::ReadLogPolicy(report.policy);
    if (switchRead) upgradelog::ApplyPolicy(report.policy, report.settings);
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k)
        report.sources[k] = report.policy.present[k] || (k == static_cast<size_t>(LogKey::Until) &&
                                                         report.policy.Decides(LogKey::Upgrade))
                                ? Report::Source::Policy
                            : report.switchRead == S_OK && !report.keyTexts[k].empty() ? Report::Source::File
                                                                                        : Report::Source::Default;
}

// Whether logging is on, and why: the first reason that holds.
void GatherDecision(Report& report) {
    const std::wstring& upgradeText = report.Text(LogKey::Upgrade);
    std::uint32_t number = 0;
    report.decision = upgradelog::DecideLogging(report.settings, Now());
    // Through a linked data directory the DLL reads no switch either.
    report.logging = report.decision == LogDecision::On && !report.dataDirectoryLinked;
    using Reason = Report::Reason;
    report.reason = report.dataDirectoryIsFile                      ? Reason::DataDirectoryIsFile
                    : report.dataDirectoryLinked                    ? Reason::DataDirectoryLinked
                    : report.policy.Decides(LogKey::Upgrade)        ? Reason::Policy
                    : !report.switchFileExists                      ? Reason::NoSwitchFile
                    : FAILED(report.switchRead)                     ? Reason::SwitchFileNotRead
                    : report.decision == LogDecision::SwitchOff && upgradeText.empty() ? Reason::NoUpgrade
                    : report.decision == LogDecision::SwitchOff &&
                            !upgradelog::ParseLeadingNumber(upgradeText.c_str(), number)
                        ? Reason::UpgradeNotANumber
                    : report.decision == LogDecision::SwitchOff      ? Reason::UpgradeOff
                    : report.decision == LogDecision::Expired        ? Reason::Expired
                    : report.decision == LogDecision::UntilMalformed ? Reason::UntilMalformed
                                                                     : Reason::UpgradeOn;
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
                report.policyIgnored.push_back({Report::IgnoredPolicyValue::Why::NoMeaning, k, type, bytes, number});
            continue;
        }
        report.policyIgnored.push_back({Report::IgnoredPolicyValue::Why::NotADword, k, type, bytes, 0});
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
    using Why = Report::UnusedLine::Why;
    bool seen[upgradelog::kLogKeyCount] = {};
    for (const SectionLine& line : ListSectionLines(Decoded(bytes), upgradelog::kSwitchSection)) {
        std::wstring lower = line.name;
        for (wchar_t& c : lower) c = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
        LogKey key = LogKey::Upgrade;
        const auto note = [&](Why why) { report.unusedLines.push_back({line.number, line.text, why, lower, key}); };
        if (line.header) {
            if (line.section > 1) note(Why::SecondSection);
            continue;
        }
        if (line.section > 1) continue;  // said of its header
        if (!upgradelog::FindLogKey(line.name.c_str(), line.name.size(), key)) {
            note(Why::UnknownKey);
            continue;
        }
        const size_t k = static_cast<size_t>(key);
        const upgradelog::LogKeyInfo& info = upgradelog::KeyInfo(key);
        if (seen[k]) {
            note(Why::NotFirst);
            continue;
        }
        if (!line.hasValue) {
            // The section's entries skip the line; upgrade's reader stops at it.
            if (info.source == upgradelog::LogKeySource::Number) seen[k] = true;
            note(Why::NoEquals);
            continue;
        }
        seen[k] = true;
        if (upgradelog::RowOf(key).why == nullptr || info.read == nullptr) continue;
        const upgradelog::ValueRange range =
            upgradelog::WithoutQuotes(line.value.size(), line.value.empty() ? L'\0' : line.value.front(),
                                      line.value.empty() ? L'\0' : line.value.back());
        const std::wstring value = line.value.substr(range.begin, range.end - range.begin);
        upgradelog::LogSettings scratch;
        if (!info.read(value.size() < upgradelog::kLogValueCapacity ? value.c_str() : nullptr, scratch))
            note(Why::NotAValue);
    }
}

namespace {

// Whether a section's name, in lower case and trimmed, is near log but not
// it: holding it ([logs], [mylog]), or one letter off ([lgg], [lag]).
bool NearLogSection(const std::wstring& name) {
    if (name == L"log") return false;
    if (name.find(L"log") != std::wstring::npos) return name.size() <= 8;
    if (name.size() != 3) return false;
    int differ = 0;
    for (size_t i = 0; i < 3; ++i) differ += name[i] != L"log"[i];
    return differ == 1;
}

}  // namespace

// The lines outside any [log] that were meant for it: a section whose name
// is near log, and a key of the table before any section. The reader reads
// neither.
void GatherMisplacedLines(Report& report, HANDLE directory) {
    std::string bytes;
    if (FAILED(ReadSwitchFile(directory, bytes))) return;
    using Why = Report::UnusedLine::Why;
    const std::wstring text = Decoded(bytes);
    bool inSection = false;
    size_t number = 0;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        const size_t first = line.find_first_not_of(L" \t\r");
        if (first == std::wstring::npos) continue;
        line = line.substr(first, line.find_last_not_of(L" \t\r") - first + 1);
        std::wstring lower = line;
        for (wchar_t& c : lower) c = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
        if (line[0] == L'[') {
            inSection = true;
            std::wstring name = lower.substr(1, lower.find(L']') == std::wstring::npos ? std::wstring::npos
                                                                                       : lower.find(L']') - 1);
            const size_t a = name.find_first_not_of(L" \t"), b = name.find_last_not_of(L" \t");
            name = a == std::wstring::npos ? std::wstring() : name.substr(a, b - a + 1);
            if (NearLogSection(name)) report.unusedLines.push_back({number, line, Why::NearSection, name});
            continue;
        }
        if (inSection || line[0] == L';') continue;
        std::wstring name = lower.substr(0, lower.find(L'='));
        name = name.substr(0, name.find_last_not_of(L" \t") + 1);
        LogKey key = LogKey::Upgrade;
        if (upgradelog::FindLogKey(name.c_str(), name.size(), key))
            report.unusedLines.push_back({number, line, Why::NoSection, name, key});
    }
    std::stable_sort(report.unusedLines.begin(), report.unusedLines.end(),
                     [](const Report::UnusedLine& a, const Report::UnusedLine& b) { return a.number < b.number; });
}

void GatherLogs(Report& report, HRESULT reached) {
    if (!report.dataDirectoryExists || report.dataDirectoryLinked) return;
    Listing listing;
    const HRESULT listed = report.dataDirectoryHeld ? reached : ListDataDirectory(report.dataDirectory, listing);
    if (FAILED(listed)) {
        report.logsListed = false;
        report.notListed = listed;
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

Report GatherPlacement() {
    Report report;
    GatherInstallation(report);
    return report;
}

Report GatherReport(Report placement) {
    if (!placement.found) return placement;
    upgradelog::ReachedDataDirectory reached;
    const upgradelog::DataDirectoryState state = upgradelog::ReachDataDirectory(
        GetModuleHandleW(nullptr), upgradelog::Making::MayBeMissing, reached, nullptr, placement.view);
    return GatherReport(std::move(placement), state, reached.result, reached.handle.get());
}

Report GatherReport(Report placement, upgradelog::DataDirectoryState state, HRESULT reached, HANDLE directory) {
    Report report = std::move(placement);
    if (!report.found) return report;
    GatherDataDirectory(report, state, reached);
    GatherSwitch(report, directory, reached);
    GatherPolicy(report, directory != INVALID_HANDLE_VALUE || upgradelog::IsNotFound(reached));
    GatherDecision(report);
    GatherIgnoredPolicyValues(report);
    if (report.switchRead == S_OK) {
        GatherUnusedLines(report, directory);
        GatherMisplacedLines(report, directory);
    }
    GatherLogs(report, reached);
    return report;
}

}  // namespace upgradelogctl
