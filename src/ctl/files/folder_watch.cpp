// upgradelogctl.exe: FolderWatch: NtNotifyChangeDirectoryFile on the data
// directory, opened again relative to its own handle.
#include "ctl/files/folder_watch.h"

#include "result.h"

extern "C" NTSTATUS NTAPI NtNotifyChangeDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID context,
                                                      PIO_STATUS_BLOCK io, PVOID buffer, ULONG length, ULONG filter,
                                                      BOOLEAN subtree);

namespace upgradelogctl {
namespace {

constexpr NTSTATUS kSuccess = 0;                                                   // STATUS_SUCCESS
constexpr NTSTATUS kPending = 0x00000103L;                                         // STATUS_PENDING
constexpr NTSTATUS kOplockBreakInProgress = 0x00000108L;                           // STATUS_OPLOCK_BREAK_IN_PROGRESS
constexpr ULONG kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
constexpr DWORD kCancelWaitMilliseconds = 1000;

}  // namespace

FolderWatch::~FolderWatch() { Stop(); }

void FolderWatch::Stop() {
    if (pending_ && folder_.valid()) {
        // This thread asked for it: CancelIo, which every system has, ends it.
        CancelIo(folder_.get());
        // The system writes io_ when the request ends, cancelled or not.
        if (WaitForSingleObject(event_.get(), kCancelWaitMilliseconds) != WAIT_OBJECT_0) {
            // Not let go in time: the buffer is left to the process, never
            // reused (the program ends soon after).
            folder_.release();
        }
    }
    pending_ = false;
    folder_.reset();
    event_.reset();
}

HRESULT FolderWatch::Start(HANDLE directory) {
    Stop();
    // The folder itself, by an empty name relative to its handle: no name
    // is looked up again. Without FILE_SYNCHRONOUS_IO_*, so that the
    // request returns at once and is waited for with a bound.
    UNICODE_STRING none = {0, 0, nullptr};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &none, OBJ_CASE_INSENSITIVE, directory, nullptr);
    IO_STATUS_BLOCK io = {};
    HANDLE opened = nullptr;
    const NTSTATUS status = NtCreateFile(
        &opened, FILE_LIST_DIRECTORY | SYNCHRONIZE, &attributes, &io, nullptr, 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
        FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_COMPLETE_IF_OPLOCKED, nullptr, 0);
    if (!NT_SUCCESS(status)) return upgradelog::HresultFromStatus(status);
    folder_.reset(opened);
    if (status == kOplockBreakInProgress) {
        // Anything asked through it would wait for the oplock's holder.
        folder_.reset();
        return upgradelog::kHeldByOplock;
    }
    event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event_.valid()) {
        const HRESULT failed = upgradelog::HresultFromLastErrorOrFail();
        folder_.reset();
        return failed;
    }
    return Again();
}

HRESULT FolderWatch::Again() {
    pending_ = false;
    ResetEvent(event_.get());
    io_ = {};
    const NTSTATUS status = NtNotifyChangeDirectoryFile(folder_.get(), event_.get(), nullptr, nullptr, &io_, changes_,
                                                        sizeof(changes_), kChanges, FALSE);
    if (status == kPending || status == kSuccess) {
        pending_ = status == kPending;
        if (status == kSuccess) SetEvent(event_.get());
        return S_OK;
    }
    Stop();
    return upgradelog::HresultFromStatus(status);
}

}  // namespace upgradelogctl
