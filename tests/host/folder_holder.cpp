// Another user's program that holds a folder open for listing, sharing
// only writing and deleting, until it is told to let go: every later open
// that asks to read or list the folder then fails with a sharing violation.
//   folder_holder <folder> <event: held> <event: let go>
// Sets the first event once the folder is held; exits 0 when the second is
// set, 1 when the folder cannot be opened.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 2;
    HANDLE folder = CreateFileW(argv[1], FILE_LIST_DIRECTORY | SYNCHRONIZE, FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return 1;
    HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    HANDLE letGo = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
    if (held == nullptr || letGo == nullptr) return 1;
    SetEvent(held);
    WaitForSingleObject(letGo, 120000);
    CloseHandle(folder);
    return 0;
}
