#include "report.h"

#include <algorithm>

#include "console.h"
#include "datadir/log_switch.h"
#include "handles.h"
#include "log_files.h"
#include "result.h"
#include "switch_file.h"
#include "times.h"

namespace upgradelogctl {
namespace {

using upgradelog::InstallSource;
using upgradelog::LogDecision;
using upgradelog::Path;
using upgradelog::UntilKey;

bool IsWow64() {
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    // Not on every system before version 6: looked up, not imported.
    const auto isWow64Process = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64Process != nullptr && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

bool Is64Bit() { return sizeof(void*) == 8; }

// The other registry view on a 64-bit system (0 on a 32-bit one), and how
// the registry editor shows it.
REGSAM OtherView() { return Is64Bit() ? KEY_WOW64_32KEY : IsWow64() ? KEY_WOW64_64KEY : 0; }
std::wstring KeyShown(REGSAM view) {
    if (view == KEY_WOW64_32KEY) return L"HKLM\\SOFTWARE\\WOW6432Node\\Vorq (32-bit view)";
    if (view == KEY_WOW64_64KEY) return L"HKLM\\SOFTWARE\\Vorq (64-bit view)";
    return L"HKLM\\SOFTWARE\\Vorq";
}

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
        why = L"it is relative to a drive's current folder";
    else
        why = L"it is a relative path";
    if (!why.empty() && status == ERROR_SUCCESS)
        why += L": it must start with a drive letter, a colon and a backslash (C:\\...), or with \\\\";
    return true;
}

void GatherInstallation(Report& report) {
    Path data;
    const HRESULT found = upgradelog::FindDataDirectory(GetModuleHandleW(nullptr), data, &report.source);
    report.registryKeyShown = RegistryKeyShown();
    std::wstring text, why;
    const bool present = ReadAppPath(0, text, why);
    if (present && !why.empty()) {
        report.rejectedValue = text;
        report.rejectedWhy = why;
    }
    // A value only in the other view is read by the DLL of the other build.
    const REGSAM other = OtherView();
    std::wstring otherText, otherWhy;
    if ((!present || !why.empty()) && other != 0 && ReadAppPath(other, otherText, otherWhy))
        report.warnings.push_back(L"AppPath is set in " + KeyShown(other) + L" to \"" + Escaped(otherText) +
                                  L"\", which the " + (Is64Bit() ? L"32" : L"64") +
                                  L"-bit upgradelog.dll reads; this " + (Is64Bit() ? L"64" : L"32") +
                                  L"-bit upgradelogctl reads " + KeyShown(Is64Bit() ? KEY_WOW64_64KEY : KEY_WOW64_32KEY) +
                                  L". Run the " + (Is64Bit() ? L"32" : L"64") +
                                  L"-bit upgradelogctl.exe, from the same archive as the DLL the update programs load");
    const std::wstring dll = CheckDllBeside();
    if (!dll.empty()) report.warnings.push_back(dll);

    if (FAILED(found)) {
        report.whyNotFound = ReasonForResult(found);
        return;
    }
    report.found = true;
    report.dataDirectory = data.c_str();
    Path install = data;
    upgradelog::RemoveFileSpec(install);
    report.installDirectory = install.c_str();
    const DWORD attributes = GetFileAttributesW(data.c_str());
    report.dataDirectoryExists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    report.dataDirectoryLinked = report.dataDirectoryExists && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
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
        std::string bytes;
        upgradelog::UniqueFile directory;
        std::wstring why;
        if (SUCCEEDED(UseDataDirectory(report.dataDirectory, directory, why))) ReadSwitchFile(directory.get(), bytes);
        report.switchFileProblem =
            DetectSwitchFileEncoding(bytes) == SwitchFileEncoding::Utf16NoMark
                ? L"it looks like UTF-16 text without a byte-order mark, which the system's reader cannot read: save "
                  L"it as ANSI, UTF-8 or UTF-16 with a byte-order mark"
                : L"it holds bytes that the system's reader cannot read as text";
    } else if (FAILED(read) && !report.dataDirectoryLinked) {  // a linked data directory is named as such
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
    report.decision = upgradelog::DecideLogging(keys, Now());
    report.logging = report.decision == LogDecision::On && !report.dataDirectoryLinked;
    // Through a linked data directory the DLL reads no switch either.
    if (report.dataDirectoryLinked)
        report.reason = L"the data directory is a junction or symbolic link, which upgradelog.dll reads no switch "
                        L"and writes no log through";
    else if (!report.switchFileExists)
        report.reason = L"no logswitch.ini";
    else if (FAILED(read))
        report.reason = L"logswitch.ini is not read";
    else if (report.decision == LogDecision::SwitchOff)
        report.reason = report.upgradeText.empty() ? L"no [log] upgrade= in logswitch.ini"
                                                   : L"[log] upgrade=" + report.upgradeText;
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

std::wstring RegistryKeyShown() { return KeyShown(Is64Bit() ? KEY_WOW64_64KEY : IsWow64() ? KEY_WOW64_32KEY : 0); }

std::wstring DllBesideThisProgram() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring path = self;
    return path.substr(0, path.rfind(L'\\') + 1) + L"upgradelog.dll";
}

std::wstring CheckDllBeside() {
    const std::wstring dll = DllBesideThisProgram();
    const wchar_t* ours = Is64Bit() ? L"64" : L"32";
    const upgradelog::UniqueFile file(
        CreateFileW(dll.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return std::wstring(L"there is no upgradelog.dll next to this program, so what it reports is what a ") + ours +
               L"-bit upgradelog.dll in " + Escaped(dll.substr(0, dll.rfind(L'\\'))) +
               L" would use: copy upgradelogctl.exe next to the upgradelog.dll the update programs load";
    IMAGE_DOS_HEADER dos = {};
    IMAGE_NT_HEADERS32 nt = {};
    DWORD read = 0;
    LARGE_INTEGER at = {};
    bool readable = ReadFile(file.get(), &dos, sizeof(dos), &read, nullptr) && read == sizeof(dos) &&
                    dos.e_magic == IMAGE_DOS_SIGNATURE;
    at.QuadPart = dos.e_lfanew;
    readable = readable && SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) &&
               ReadFile(file.get(), &nt, sizeof(nt), &read, nullptr) && read == sizeof(nt) &&
               nt.Signature == IMAGE_NT_SIGNATURE;
    if (!readable) return L"the upgradelog.dll next to this program is not a Windows DLL";
    const WORD machine = nt.FileHeader.Machine;
    const bool dll64 = machine == IMAGE_FILE_MACHINE_AMD64;
    if (machine != IMAGE_FILE_MACHINE_I386 && !dll64)
        return L"the upgradelog.dll next to this program is for another kind of processor";
    if (dll64 == Is64Bit()) return L"";
    return std::wstring(L"the upgradelog.dll next to this program is the ") + (dll64 ? L"64" : L"32") +
           L"-bit build, and this upgradelogctl.exe is " + ours +
           L"-bit: they read different registry views. Use the upgradelogctl.exe from the same archive as the DLL";
}

Report GatherReport() {
    Report report;
    GatherInstallation(report);
    if (!report.found) return report;
    GatherSwitch(report);
    GatherLogs(report);
    return report;
}

std::vector<std::wstring> ReportLines(const Report& report) {
    std::vector<std::wstring> lines;
    if (!report.found) {
        lines.push_back(L"Installation directory: none (" + report.whyNotFound + L")");
    } else {
        lines.push_back(L"Installation directory: " + Escaped(report.installDirectory));
        if (report.source == InstallSource::Registry)
            lines.push_back(L"  from the AppPath value under " + report.registryKeyShown);
        else if (!report.rejectedWhy.empty())
            lines.push_back(L"  this program's folder: the AppPath value \"" + Escaped(report.rejectedValue) +
                            L"\" under " + report.registryKeyShown + L" is not used, since " + report.rejectedWhy);
        else
            lines.push_back(L"  this program's folder: no AppPath value under " + report.registryKeyShown);
        lines.push_back(
            L"Data directory: " + Escaped(report.dataDirectory) +
            (!report.dataDirectoryExists ? L" (missing: \"upgradelogctl on\" makes it, and so does the next program "
                                           L"that loads the DLL)"
             : report.dataDirectoryLinked ? L" (refused: " + std::wstring(kLinkedDataDirectory) + L")"
                                          : L""));

        const upgradelog::LogSettings& keys = report.settings;
        if (report.logging && keys.until == UntilKey::Valid)
            lines.push_back(L"Logging: on until " + LocalMinutes(keys.untilTime) + L" (local time, in " +
                            Duration(keys.untilTime - Now()) + L")");
        else
            lines.push_back(std::wstring(L"Logging: ") + (report.logging ? L"on" : L"off") + L" (" +
                            Escaped(report.reason) + L")");
        if (report.switchFileExists) {
            lines.push_back(L"  in " + Escaped(report.switchFile) +
                            (report.upgradeText.empty() ? L"" : L": [log] upgrade=" + Escaped(report.upgradeText)));
            if (!report.switchFileProblem.empty()) lines.push_back(L"  logswitch.ini: " + report.switchFileProblem);
        } else {
            lines.push_back(L"  no " + Escaped(report.switchFile));
        }
        if (!report.timestampsText.empty())
            lines.push_back(keys.timestamps ? L"  lines carry a time (timestamps=" + Escaped(report.timestampsText) + L")"
                                            : L"  lines carry no time (timestamps=" + Escaped(report.timestampsText) + L")");
        if (!report.maxSizeText.empty())
            lines.push_back(keys.maxSizeMB != 0
                                ? L"  size limit " + std::to_wstring(keys.maxSizeMB) + L" MB (maxsize=" +
                                      Escaped(report.maxSizeText) + L")"
                                : L"  no size limit: maxsize=" + Escaped(report.maxSizeText) +
                                      L" is not a whole number of megabytes from 1 to 4095");
    }

    lines.push_back(report.logs.empty() ? L"Log files: none" : L"Log files, newest first:");
    for (const LogFileFacts& file : report.logs)
        lines.push_back(L"  " + LocalSeconds(file.lastWrite) + L"  " + std::to_wstring(file.size) + L" bytes  " +
                        Escaped(report.dataDirectory + L"\\" + file.name));
    for (const std::wstring& warning : report.warnings) lines.push_back(L"Warning: " + warning);
    return lines;
}

std::string ReportJson(const Report& report) {
    const auto text = [](const std::wstring& value) { return JsonString(value); };
    const auto textOrNull = [&](bool present, const std::wstring& value) { return present ? text(value) : "null"; };
    const upgradelog::LogSettings& keys = report.settings;
    std::string json = "{";
    json += "\"installDirectory\": " + textOrNull(report.found, report.installDirectory);
    json += ", \"installSource\": " + std::string(!report.found                             ? "null"
                                                  : report.source == InstallSource::Registry ? "\"registry\""
                                                                                             : "\"toolFolder\"");
    json += ", \"dataDirectory\": " + textOrNull(report.found, report.dataDirectory);
    json += ", \"dataDirectoryExists\": " + std::string(report.dataDirectoryExists ? "true" : "false");
    json += ", \"logging\": " + std::string(report.logging ? "true" : "false");
    json += ", \"reason\": " + text(report.found ? report.reason : L"no installation directory: " + report.whyNotFound);
    json += ", \"until\": " + textOrNull(keys.until == UntilKey::Valid, UntilText(keys.untilTime));
    json += ", \"timestamps\": " + std::string(keys.timestamps ? "true" : "false");
    json += ", \"maxSizeMB\": " + (keys.maxSizeMB != 0 ? std::to_string(keys.maxSizeMB) : std::string("null"));
    json += ", \"logs\": [";
    for (size_t i = 0; i < report.logs.size(); ++i) {
        const LogFileFacts& file = report.logs[i];
        json += std::string(i ? ", " : "") + "{\"name\": " + text(file.name) + ", \"size\": " +
                std::to_string(file.size) + ", \"lastWrite\": " + text(IsoUtc(file.lastWrite)) + "}";
    }
    json += "], \"warnings\": [";
    for (size_t i = 0; i < report.warnings.size(); ++i) json += (i ? ", " : "") + text(report.warnings[i]);
    return json + "]}\n";
}

}  // namespace upgradelogctl
