// upgradelog.dll: DllMain and the attach work.
//
// The library's entry routine and the attach work that decides, once per
// process, whether logging is on and where this process's log file lives.
#include <windows.h>

#include "datadir/data_directory.h"
#include "datadir/data_files.h"
#include "datadir/log_policy.h"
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
bool LogFlush = false;
bool LogRecords = false;
char LogComponent[kComponentMaxBytes + 1] = {};
CRITICAL_SECTION LogLock;

namespace {

bool logLockReady = false;

// Room for the executable's path: a longer one, cut by the system, names no
// file, and the records then say "upgradelog".
constexpr DWORD kExecutablePathCharacters = 512;

// LogComponent: this process's executable's name. In a frame of its own, so
// that its buffer never sits on the stack beside the attach work's paths.
__attribute__((noinline)) void FixComponent() {
    wchar_t path[kExecutablePathCharacters];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, kExecutablePathCharacters);
    ComponentFromPath(length == 0 || length >= kExecutablePathCharacters ? nullptr : path, LogComponent);
}

// Every path below that would not fit, or a log path of MAX_PATH characters
// or more, leaves logging off: a cut path would name another file, possibly
// another process's log.
void Attach(HMODULE module) {
    // One budget for every wait of the load: the folder's open and the
    // switch's. A folder that is refused, held or cannot be made leaves
    // logging off; so does no installation directory.
    WaitBudget wait;
    ReachedDataDirectory reached;
    const DataDirectoryState state = ReachDataDirectory(module, Making::MakeIfMissing, reached, &wait);
    if (reached.path.empty()) return;
    const Path& directory = reached.path;
    LogSettings keys;
    if (state == DataDirectoryState::Opened || state == DataDirectoryState::Made) {
        ReadLogSettings(reached.handle.get(), keys, nullptr, &wait);
        // The machine's policy decides the keys it has, whatever the file
        // says; a policy that cannot be read decides nothing.
        PolicyValues policy;
        ReadLogPolicy(policy);
        ApplyPolicy(policy, keys);
    }
    reached.handle.reset();
    // The clock decides only an end that until= asks for.
    FILETIME now = {};
    if (keys.until == UntilKey::Valid) ::GetSystemTimeAsFileTime(&now);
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
        LogRecords = keys.format == kFormatCmtrace;
        if (LogRecords) FixComponent();
        LogTimestamps = keys.timestamps && !LogRecords;
        // Without a zone, times are UTC and say so (+00:00).
        if (LogTimestamps && ::GetTimeZoneInformation(&LogTimeZone) == TIME_ZONE_ID_INVALID) LogTimeZone = {};
        LogProcessId = ::GetCurrentProcessId();
        LogMaxBytes = static_cast<ULONGLONG>(keys.maxSizeMB) << 20;
        FormatSizeNotice(LogSizeNotice, keys.maxSizeMB);
        LogFlush = keys.flush;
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
