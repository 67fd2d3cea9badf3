// upgradelogctl.exe: a change notification for the data directory, which
// wakes follow when a file there is made, grows or goes. The folder is
// opened again through the handle the command already holds (no name is
// looked up, no link followed), for listing, without waiting for an
// oplock's holder; where the system gives no notification (a share that
// has none, an oplock being broken) follow polls alone.
#pragma once

#include <windows.h>

#include <winternl.h>

#include "handles.h"

namespace upgradelogctl {

class FolderWatch {
public:
    FolderWatch() = default;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    // Cancels the notification asked for and waits a bounded time for it to
    // be let go, so that nothing is written into it afterwards.
    ~FolderWatch();

    // Starts watching the folder of `directory`.
    //   S_OK     event() is signalled at the next change;
    //   failure  the open's or the request's reason: event() is null.
    HRESULT Start(HANDLE directory);

    // Signalled when something changed since Start or the last Again; null
    // when there is no watch.
    HANDLE event() const { return event_.get(); }

    // After event() was signalled: asks for the next change.
    //   S_OK     event() is signalled at the next change;
    //   failure  the request's reason: the watch is over, event() is null.
    HRESULT Again();

private:
    void Stop();
    upgradelog::UniqueFile folder_;
    upgradelog::UniqueEvent event_;
    IO_STATUS_BLOCK io_ = {};
    bool pending_ = false;
    alignas(8) unsigned char changes_[4096] = {};  // what changed: not read, only waited for
};

}  // namespace upgradelogctl
