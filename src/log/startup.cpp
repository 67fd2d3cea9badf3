// The library's entry routine and the attach work that decides, once per
// process, whether logging is on and where this process's log file lives.
#include <windows.h>

#include <cwchar>
#include <string>

#include "../datadir/data_directory.h"
#include "log_state.h"

namespace upgradelog {

std::uint32_t LogSwitch = 0;
wchar_t LogFilePath[MAX_PATH] = {};
CRITICAL_SECTION LogLock;

namespace {

bool logLockReady = false;

const wchar_t kSettingsFileName[] = L"\\logswitch.ini";

void Attach() {
    std::wstring directory;
    GetDataDirectory(directory);  // also makes the directory; failures only show in what follows
    if (directory.empty()) return;  // no installation directory: logging stays off

    const std::wstring settings = directory + kSettingsFileName;
    const std::uint32_t logSwitch = ::GetPrivateProfileIntW(L"log", L"upgrade", 0, settings.c_str());

    // Asked again so that a directory the first call could not make is tried once more.
    std::wstring logDirectory;
    GetDataDirectory(logDirectory);
    if (logDirectory.empty()) return;

    // msvcrt's own formatter: std::to_wstring would link MinGW's printf.
    wchar_t fileName[32];
    if (::_snwprintf(fileName, 32, L"\\upgrade_%d.log", static_cast<int>(::GetCurrentProcessId())) < 0) return;
    const std::wstring logFile = logDirectory + fileName;
    // A cut path would name another file, possibly another process's log.
    if (logFile.size() >= MAX_PATH) return;

    logFile.copy(LogFilePath, logFile.size());
    LogFilePath[logFile.size()] = L'\0';
    LogSwitch = logSwitch;
}

}  // namespace
}  // namespace upgradelog

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    using namespace upgradelog;
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        // Without the lock appends could interleave, so logging then stays off.
        if (!::InitializeCriticalSectionAndSpinCount(&LogLock, 1000)) break;
        logLockReady = true;
        // An exception leaving the entry routine would end the host process.
        try {
            Attach();
        } catch (...) {
        }
        break;
    case DLL_PROCESS_DETACH:
        // Only on FreeLibrary: at process exit another thread may have died holding it.
        if (reserved == nullptr && logLockReady) ::DeleteCriticalSection(&LogLock);
        break;
    default:
        break;
    }
    return TRUE;
}
