// upgradelogctl.exe: follow [--for <N>s|m|h|d] [--from-start] [--json]:
// every line that any process appends to a log of the data directory,
// shown as it arrives, until Ctrl+C or the time given.
#include <windows.h>

#include <string>

#include "ctl/commands/commands.h"
#include "ctl/commands/reach.h"
#include "ctl/console.h"
#include "ctl/escaping.h"
#include "ctl/files/folder_watch.h"
#include "ctl/files/log_follower.h"
#include "ctl/views/follow_view.h"
#include "ctl/views/views.h"
#include "datadir/data_files.h"

namespace upgradelogctl {
namespace {

// The poll behind the change notification: a log that grew without one
// (a share without notifications, a notification lost) is seen this late.
constexpr DWORD kPollMilliseconds = 500;
// Looks are at least this far apart, however fast the logs grow: a writer
// that appends thousands of lines a second wakes follow at most ten times a
// second, and its lines come in batches.
constexpr DWORD kLeastBetweenLooks = 100;

// Signalled by Ctrl+C, Ctrl+Break or the console's closing.
HANDLE stopEvent = nullptr;

BOOL WINAPI OnConsoleControl(DWORD) {
    SetEvent(stopEvent);
    return TRUE;
}

}  // namespace

int RunFollow(const Arguments& arguments, Setting& setting) {
    const DataDirectory& reached = setting.data;
    if (!reached.handle.valid())
        return Fail(L"followed nothing: there is no data directory " + Escaped(reached.path) + L" yet: " +
                    ToolCommandQuoted(setting.placement.toolStart, L"on") +
                    L" makes it, and so does the next program that loads the DLL");
    const bool timed = arguments.Has(kForOption);
    const ULONGLONG lasting = arguments.Value(kForOption).ticks / (kTicksPerSecond / 1000);  // milliseconds
    // The time since the start by the performance counter, which every
    // system has, never wraps and does not move with the clock.
    LARGE_INTEGER frequency = {}, started = {};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);

    upgradelog::UniqueEvent stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop.valid()) return Fail(L"followed nothing: " + ReasonNotOpened(upgradelog::HresultFromLastErrorOrFail()));
    stopEvent = stop.get();
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);

    FollowView view(arguments.Has(kJsonOption));
    LogFollower follower(reached.path, reached.handle.get(), arguments.Has(kFromStartOption));
    FolderWatch watch;
    watch.Start(reached.handle.get());

    int result = kDone;
    bool heldSaid = false;
    for (bool first = true;; first = false) {
        bool more = false;
        const HRESULT looked = follower.Look(view, more);
        // Said once the logs there are known, so that whoever waits for it
        // knows that every line written from now on is shown.
        if (first)
            Err(L"Following the logs in " + Escaped(reached.path) + (timed ? L"" : L"; Ctrl+C ends it") + L".");
        if (upgradelog::IsHeld(looked)) {
            // Another program keeps the folder from being listed: said once,
            // and looked at again at the next poll.
            if (!heldSaid)
                Err(L"Warning: the data directory " + Escaped(reached.path) + L" is held: " +
                    WhyDataDirectoryHeld(looked));
            heldSaid = true;
        } else if (FAILED(looked)) {
            result = Fail(L"stopped following: cannot list " + Escaped(reached.path) + L": " +
                          WhyDataDirectoryRefused(looked));
            break;
        } else {
            heldSaid = false;
        }
        LARGE_INTEGER counted = {};
        QueryPerformanceCounter(&counted);
        // In whole seconds and the rest, so that no product passes 64 bits
        // however long --for is.
        const auto counts = static_cast<ULONGLONG>(counted.QuadPart - started.QuadPart);
        const auto perSecond = static_cast<ULONGLONG>(frequency.QuadPart);
        const ULONGLONG elapsed = counts / perSecond * 1000 + counts % perSecond * 1000 / perSecond;
        if (WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0 || (timed && elapsed >= lasting)) break;
        const DWORD left = timed && lasting - elapsed < INFINITE ? static_cast<DWORD>(lasting - elapsed) : INFINITE;
        if (!more) {
            // The least time between looks, then a change or the poll.
            WaitForSingleObject(stop.get(), left < kLeastBetweenLooks ? left : kLeastBetweenLooks);
            const HANDLE waits[] = {stop.get(), watch.event()};
            const DWORD poll = left < kPollMilliseconds ? left : kPollMilliseconds;
            const DWORD woke = WaitForMultipleObjects(watch.event() ? 2 : 1, waits, FALSE, poll);
            if (woke == WAIT_OBJECT_0 + 1) watch.Again();
        }
    }
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    stopEvent = nullptr;
    return result;
}

}  // namespace upgradelogctl
