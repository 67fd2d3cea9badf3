// upgradelog.dll: DllMain and the attach work.
//
// The library's entry routine and the attach work that decides, once per
// process, whether logging is on and where this process's log file lives.
#include <windows.h>

#include "datadir/data_directory.h"
#include "datadir/data_files.h"
#include "datadir/log_switch.h"
#include "result.h"
#include "log/log_state.h"

namespace upgradelog {

std::uint32_t LogSwitch = 0;
wchar_t LogDirectory[MAX_PATH] = {};
wchar_t LogFileName[MAX_PATH] = {};
bool LogTimestamps = false;
TIME_ZONE_INFORMATION LogTimeZone = {};
DWORD LogProcessId = 0;
ULONGLONG LogMaxBytes = 0;
char LogSizeNotice[kSizeNoticeCapacity] = {};
bool LogSizeLimitReached = false;
CRITICAL_SECTION LogLock;

namespace {

bool logLockReady = false;

// Reads the switch in the data directory `directory`, making the directory
// first only when it is not there. One that opens is there with all its
// parents, so the walk that makes it would make nothing and give no access
// list: it is skipped, and the switch read through that same handle. A
// link or a file at its name is refused as it stands, and nothing is made.
// A directory that could not be made is tried once more, for the next load;
// logging stays off in this one.
void ReadSwitch(const Path& directory, LogSettings& keys) {
    UniqueFile folder;
    HRESULT opened = OpenDataDirectory(directory.c_str(), folder);
    if (FAILED(opened) && opened != kRefusedReparsePoint && opened != kRefusedNotDirectory) {
        const HRESULT made = MakeDataDirectory(directory);
        opened = OpenDataDirectory(directory.c_str(), folder);
        if (FAILED(made) && FAILED(opened)) MakeDataDirectory(directory);
    }
    // Anything refused or missing leaves logging off.
    if (SUCCEEDED(opened)) ReadLogSettings(folder.get(), keys);
}

// Every path below that would not fit, or a log path of MAX_PATH characters
// or more, leaves logging off: a cut path would name another file, possibly
// another process's log.
void Attach(HMODULE module) {
    Path directory;
    if (FAILED(FindDataDirectory(module, directory))) return;  // no installation directory: logging stays off
    LogSettings keys;
    ReadSwitch(directory, keys);
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    const FileTimeTicks nowTicks = (static_cast<FileTimeTicks>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    const std::uint32_t logSwitch = DecideLogging(keys, nowTicks) == LogDecision::On ? keys.upgrade : 0;

    Path logFile = directory;
    const std::size_t directoryLength = logFile.size();
    if (!AppendLogFileName(logFile, ::GetCurrentProcessId())) return;
    if (logFile.size() >= MAX_PATH) return;

    // The file is opened relative to the directory, by its name alone.
    for (std::size_t i = 0; i < directoryLength; ++i) LogDirectory[i] = logFile[i];
    LogDirectory[directoryLength] = L'\0';
    for (std::size_t i = directoryLength + 1; i <= logFile.size(); ++i) LogFileName[i - directoryLength - 1] = logFile[i];
    if (logSwitch != 0) {
        LogTimestamps = keys.timestamps;
        // Without a zone, times are UTC and say so (+00:00).
        if (LogTimestamps && ::GetTimeZoneInformation(&LogTimeZone) == TIME_ZONE_ID_INVALID) LogTimeZone = {};
        LogProcessId = ::GetCurrentProcessId();
        LogMaxBytes = static_cast<ULONGLONG>(keys.maxSizeMB) << 20;
        FormatSizeNotice(LogSizeNotice, keys.maxSizeMB);
    }
    LogSwitch = logSwitch;
}

}  // namespace
}  // namespace upgradelog

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    using namespace upgradelog;
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        // Without the lock appends could interleave, so logging then stays off.
        if (!::InitializeCriticalSectionAndSpinCount(&LogLock, 1000)) break;
        logLockReady = true;
        Attach(instance);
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
