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

#include "datadir/data_directory.h"
#include "datadir/log_switch.h"
#include "handles.h"

namespace {

using upgradelog::InstallSource;
using upgradelog::Path;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Text for the console as it is; for a file or pipe as UTF-8.
void Write(DWORD stream, const std::wstring& text) {
    const HANDLE out = GetStdHandle(stream);
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
void Out(const std::wstring& text) { Write(STD_OUTPUT_HANDLE, text + L"\r\n"); }
void Err(const std::wstring& text) { Write(STD_ERROR_HANDLE, text + L"\r\n"); }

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

// The reason for a Win32 error code, as a sentence part.
std::wstring ReasonForError(DWORD error) {
    if (error == ERROR_ACCESS_DENIED) return L"access is denied: run it from an elevated command prompt";
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason = length ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L'.'))
        reason.pop_back();
    return reason;
}
// The reason for a failed result of the library's routines.
std::wstring ReasonForResult(HRESULT result) {
    return HRESULT_FACILITY(result) == FACILITY_WIN32 ? ReasonForError(static_cast<DWORD>(HRESULT_CODE(result)))
                                                      : ReasonForError(static_cast<DWORD>(result));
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

struct LogFile {
    std::wstring name;
    ULONGLONG size;
    FILETIME written;
};

std::vector<LogFile> LogFiles(const wchar_t* dataDirectory) {
    std::vector<LogFile> files;
    WIN32_FIND_DATAW found;
    const upgradelog::UniqueFindHandle search(FindFirstFileW(Join(dataDirectory, upgradelog::kLogFilePattern).c_str(), &found));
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

    Out(L"Installation directory: " + std::wstring(install.c_str()));
    Out(source == InstallSource::Registry
            ? L"  from the AppPath value under " + RegistryKeyShown()
            : L"  this program's folder: no usable (absolute) AppPath value under " + RegistryKeyShown());
    const DWORD attributes = GetFileAttributesW(data.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    Out(L"Data directory: " + std::wstring(data.c_str()) +
        (exists ? L"" : L" (missing: \"upgradelogctl on\" makes it, and so does the next program that loads the DLL)"));

    // Read as the DLL reads it.
    Path settingsPath;
    upgradelog::SwitchFilePath(data, settingsPath);
    const std::wstring settings = settingsPath.c_str();
    if (GetFileAttributesW(settings.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Out(L"Logging: off (no " + settings + L")");
    } else {
        const UINT value = upgradelog::ReadLogSwitch(settingsPath);
        wchar_t text[64] = {};
        GetPrivateProfileStringW(upgradelog::kSwitchSection, upgradelog::kSwitchKey, L"", text, 64, settings.c_str());
        Out(std::wstring(L"Logging: ") + (value != 0 ? L"on" : L"off") +
            (text[0] ? L" ([log] upgrade=" + std::wstring(text) : std::wstring(L" (no [log] upgrade=")) + L" in " +
            settings + L")");
    }

    const std::vector<LogFile> files = exists ? LogFiles(data.c_str()) : std::vector<LogFile>();
    Out(files.empty() ? L"Log files: none" : L"Log files, newest first:");
    for (const LogFile& file : files)
        Out(L"  " + LocalTime(file.written) + L"  " + std::to_wstring(file.size) + L" bytes  " +
            Join(data.c_str(), file.name.c_str()));
    return kDone;
}

int Switch(bool on) {
    // Made exactly as the DLL makes it, access list on old systems included.
    Path made;
    const HRESULT result = upgradelog::GetDataDirectory(made);
    if (FAILED(result)) {
        // The path is only filled in once an installation directory was found.
        Err(made.empty() ? L"upgradelogctl: no installation directory: " + ReasonForResult(result)
                         : L"upgradelogctl: cannot make " + std::wstring(made.c_str()) + L": " + ReasonForResult(result));
        return kFailed;
    }
    Path settingsPath;
    upgradelog::SwitchFilePath(made, settingsPath);
    const std::wstring settings = settingsPath.c_str();
    // Other sections, keys and comments of the file stay as they are.
    if (!WritePrivateProfileStringW(upgradelog::kSwitchSection, upgradelog::kSwitchKey, on ? L"1" : L"0", settings.c_str())) {
        const DWORD error = GetLastError();
        Err(L"upgradelogctl: cannot write " + settings + L": " + ReasonForError(error != 0 ? error : ERROR_WRITE_FAULT));
        return kFailed;
    }
    // Writes out what the system may hold back (this form always returns FALSE).
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, settings.c_str());
    Out(std::wstring(L"Logging is ") + (on ? L"on" : L"off") + L": [log] upgrade=" + (on ? L"1" : L"0") + L" in " +
        settings);
    Out(std::wstring(L"Programs that load upgradelog.dll from now on ") +
        (on ? L"write upgrade_<pid>.log in " + std::wstring(made.c_str()) : std::wstring(L"log nothing")) +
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
