// upgradelogctl: switches logging on or off for the installation that
// upgradelog.dll uses on this machine, and shows where the logs are. It
// finds the data directory with the DLL's own code (the same registry value
// and view, and its own folder in place of the DLL's), so the answer cannot
// differ from the DLL's when the two are shipped side by side.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "datadir/data_directory.h"
#include "datadir/data_files.h"
#include "datadir/log_switch.h"
#include "handles.h"
#include "result.h"
#include "switch_file.h"

namespace {

using namespace upgradelogctl;
using upgradelog::InstallSource;
using upgradelog::Path;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

std::wstring Join(const wchar_t* directory, const wchar_t* name) { return std::wstring(directory) + L"\\" + name; }

bool IsWow64() {
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    // Not on every system before version 6: looked up, not imported.
    const auto isWow64Process = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64Process != nullptr && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The key as the registry editor shows it, in the view this build reads.
std::wstring RegistryKeyShown() {
    if (sizeof(void*) == 8) return L"HKLM\\SOFTWARE\\Vorq (64-bit view)";
    if (IsWow64()) return L"HKLM\\SOFTWARE\\WOW6432Node\\Vorq (32-bit view)";
    return L"HKLM\\SOFTWARE\\Vorq";
}

void Usage() {
    Err(L"usage: upgradelogctl status | on | off | --help\r\n"
        L"\r\n"
        L"  status  where upgradelog.dll keeps its data on this machine, whether\r\n"
        L"          logging is on, and the log files there, newest first\r\n"
        L"  on      make the data directory if it is missing, set [log] upgrade=1\r\n"
        L"          in its logswitch.ini (other lines are kept)\r\n"
        L"  off     set [log] upgrade=0\r\n"
        L"\r\n"
        L"The installation directory is the AppPath value under " + RegistryKeyShown() + L"\r\n"
        L"when it is an absolute path, else the folder this program is in: keep\r\n"
        L"upgradelogctl.exe next to upgradelog.dll of the same build (32-bit with\r\n"
        L"32-bit) and both find the same folder. The data directory is its\r\n"
        L"ProgramData. On and off take effect for programs started from then on;\r\n"
        L"a program already running keeps what it found when it loaded the DLL.\r\n"
        L"Exit codes: 0 done, 1 the work failed, 2 usage error.");
}

// What a data directory that is a link means for the support engineer.
const wchar_t kLinkedDataDirectory[] =
    L"it is a junction or symbolic link, and upgradelog.dll writes no log through one: make ProgramData a real "
    L"folder, or point AppPath at an installation directory on the drive where the logs should go";

struct LogFile {
    std::wstring name;
    ULONGLONG size;
    FILETIME written;
};

std::vector<LogFile> LogFiles(const wchar_t* dataDirectory) {
    std::vector<LogFile> files;
    WIN32_FIND_DATAW found;
    const upgradelog::UniqueFindHandle search(
        FindFirstFileW(Join(dataDirectory, upgradelog::kLogFilePattern).c_str(), &found));
    if (!search.valid()) return files;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        files.push_back({found.cFileName, (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow,
                         found.ftLastWriteTime});
    } while (FindNextFileW(search.get(), &found));
    std::sort(files.begin(), files.end(), [](const LogFile& a, const LogFile& b) {
        const LONG order = CompareFileTime(&a.written, &b.written);
        return order != 0 ? order > 0 : a.name < b.name;
    });
    return files;
}

std::wstring LocalTime(const FILETIME& time) {
    FILETIME local;
    SYSTEMTIME t;
    FileTimeToLocalFileTime(&time, &local);
    FileTimeToSystemTime(&local, &t);
    wchar_t text[32];
    swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return text;
}

int Status() {
    Path data;
    InstallSource source;
    const HRESULT found = upgradelog::FindDataDirectory(GetModuleHandleW(nullptr), data, &source);
    if (FAILED(found)) {
        Err(L"upgradelogctl: no installation directory: " + ReasonForResult(found));
        return kFailed;
    }
    Path install = data;
    upgradelog::RemoveFileSpec(install);

    Out(L"Installation directory: " + Escaped(install.c_str()));
    Out(source == InstallSource::Registry
            ? L"  from the AppPath value under " + RegistryKeyShown()
            : L"  this program's folder: no usable (absolute) AppPath value under " + RegistryKeyShown());
    const DWORD attributes = GetFileAttributesW(data.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    const bool linked = exists && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    Out(L"Data directory: " + Escaped(data.c_str()) +
        (!exists  ? L" (missing: \"upgradelogctl on\" makes it, and so does the next program that loads the DLL)"
         : linked ? std::wstring(L" (refused: ") + kLinkedDataDirectory + L")"
                  : L""));

    // Read as the DLL reads it.
    Path settingsPath;
    upgradelog::SwitchFilePath(data, settingsPath);
    const std::wstring settings = Escaped(settingsPath.c_str());
    if (GetFileAttributesW(settingsPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Out(L"Logging: off (no " + settings + L")");
    } else {
        const UINT value = upgradelog::ReadLogSwitch(settingsPath);
        wchar_t text[64] = {};
        GetPrivateProfileStringW(upgradelog::kSwitchSection, upgradelog::kSwitchKey, L"", text, 64,
                                 settingsPath.c_str());
        Out(std::wstring(L"Logging: ") + (value != 0 && !linked ? L"on" : L"off") +
            (text[0] ? L" ([log] upgrade=" + Escaped(text) : std::wstring(L" (no [log] upgrade=")) + L" in " +
            settings + L")");
    }

    const std::vector<LogFile> files = exists ? LogFiles(data.c_str()) : std::vector<LogFile>();
    Out(files.empty() ? L"Log files: none" : L"Log files, newest first:");
    for (const LogFile& file : files)
        Out(L"  " + LocalTime(file.written) + L"  " + std::to_wstring(file.size) + L" bytes  " +
            Escaped(Join(data.c_str(), file.name.c_str())));
    return kDone;
}

int Switch(bool on) {
    // Made exactly as the DLL makes it, access list on old systems included.
    Path made;
    const HRESULT result = upgradelog::GetDataDirectory(made);
    if (FAILED(result)) {
        // The path is only filled in once an installation directory was found.
        Err(made.empty() ? L"upgradelogctl: no installation directory: " + ReasonForResult(result)
                         : L"upgradelogctl: cannot make " + Escaped(made.c_str()) + L": " + ReasonForResult(result));
        return kFailed;
    }
    Path settingsPath;
    upgradelog::SwitchFilePath(made, settingsPath);
    const std::wstring settings = Escaped(settingsPath.c_str());
    const wchar_t* value = on ? L"1" : L"0";

    const HRESULT edited = EditSwitchFile(made, {{upgradelog::kSwitchKey, value}});
    if (edited == upgradelog::kRefusedReparsePoint || edited == upgradelog::kRefusedNotDirectory) {
        // Said of the data directory: the switch file's own refusals are below.
        upgradelog::UniqueFile directory;
        const HRESULT directoryOpened = upgradelog::OpenDataDirectory(made.c_str(), directory);
        if (FAILED(directoryOpened)) {
            Err(L"upgradelogctl: cannot use " + Escaped(made.c_str()) + L": " +
                (directoryOpened == upgradelog::kRefusedReparsePoint ? kLinkedDataDirectory
                                                                     : ReasonForResult(directoryOpened)));
            return kFailed;
        }
    }
    if (edited == kSwitchFileNotText) {
        std::string bytes;
        ReadSwitchFile(made, bytes);
        Err(L"upgradelogctl: left " + settings + L" untouched: " +
            (DetectSwitchFileEncoding(bytes) == SwitchFileEncoding::Utf16NoMark
                 ? L"it looks like UTF-16 text without a byte-order mark, which the system's reader cannot read; "
                   L"save it as ANSI, UTF-8 or UTF-16 with a byte-order mark (Notepad: \"Unicode\"), or delete it"
                 : L"it holds bytes that the system's reader cannot read as text; delete it, or save it as ANSI, "
                   L"UTF-8 or UTF-16 with a byte-order mark"));
        return kFailed;
    }
    if (FAILED(edited)) {
        Err(L"upgradelogctl: cannot write " + settings + L": " + ReasonForResult(edited));
        return kFailed;
    }
    // What the DLL will read: the system's reader, by the file's name.
    const UINT read = upgradelog::ReadLogSwitch(settingsPath);
    if ((read != 0) != on) {
        Err(L"upgradelogctl: wrote [log] upgrade=" + std::wstring(value) + L" in " + settings +
            L", but the system's reader reads " + std::to_wstring(read));
        return kFailed;
    }
    Out(std::wstring(L"Logging is ") + (on ? L"on" : L"off") + L": [log] upgrade=" + value + L" in " + settings);
    Out(std::wstring(L"Programs that load upgradelog.dll from now on ") +
        (on ? L"write upgrade_<pid>.log in " + Escaped(made.c_str()) : std::wstring(L"log nothing")) +
        L"; a program that is already running keeps what it found when it started.");
    return kDone;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc == 2 ? argv[1] : L"";
    if (command == L"status") return Status();
    if (command == L"on") return Switch(true);
    if (command == L"off") return Switch(false);
    Usage();
    return command == L"--help" || command == L"-h" || command == L"/?" ? kDone : kUsage;
}
