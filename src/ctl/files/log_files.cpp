// upgradelogctl.exe: the data directory reached, listed, and its files
// opened and deleted through its handle.
#include "ctl/files/log_files.h"

#include <winternl.h>

#include "ctl/results.h"
#include "datadir/data_files.h"
#include "datadir/log_switch.h"
#include "result.h"

namespace upgradelogctl {

HRESULT UseDataDirectory(const std::wstring& path, upgradelog::UniqueFile& directory, std::wstring& why) {
    const HRESULT result = upgradelog::OpenDataDirectory(path.c_str(), directory);
    if (result == upgradelog::kRefusedReparsePoint)
        why = kLinkedDataDirectory;
    else if (result == upgradelog::kRefusedNotDirectory)
        why = kFileAtDataDirectory;
    else if (FAILED(result))
        why = ReasonForResult(result);
    return result;
}

std::vector<LogFileFacts> ListLogs(const std::wstring& path) {
    std::vector<LogFileFacts> logs;
    WIN32_FIND_DATAW found;
    const upgradelog::UniqueFindHandle search(
        FindFirstFileW((path + L"\\" + upgradelog::kLogFilePattern).c_str(), &found));
    if (!search.valid()) return logs;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        logs.push_back({found.cFileName, (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow,
                        found.ftLastWriteTime});
    } while (FindNextFileW(search.get(), &found));
    return logs;
}

HRESULT OpenInDataDirectory(HANDLE directory, const std::wstring& name, ACCESS_MASK access, ULONG share,
                            upgradelog::UniqueFile& file, LogFileFacts& facts) {
    LONGLONG size = 0;
    const HRESULT result = upgradelog::OpenDataFile(directory, name.c_str(), {access, share, FILE_OPEN}, file, &size);
    if (FAILED(result)) return result;
    facts.name = name;
    facts.size = static_cast<ULONGLONG>(size);
    // The time of the file that was opened, not of whatever the listing saw.
    if (!GetFileTime(file.get(), nullptr, nullptr, &facts.lastWrite)) {
        const HRESULT failed = upgradelog::HresultFromLastErrorOrFail();
        file.reset();
        return failed;
    }
    return S_OK;
}

std::wstring ReasonNotOpened(HRESULT result) {
    if (result == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION))
        return L"it is in use: a program holds it open and does not share it";
    return ReasonForResult(result);
}

HRESULT DeleteThroughHandle(HANDLE file) {
    FILE_DISPOSITION_INFORMATION disposition = {TRUE};
    IO_STATUS_BLOCK io = {};
    const NTSTATUS status =
        NtSetInformationFile(file, &io, &disposition, sizeof(disposition), FileDispositionInformation);
    return NT_SUCCESS(status) ? S_OK : upgradelog::HresultFromStatus(status);
}

}  // namespace upgradelogctl
