// upgradelogctl.exe: the data directory reached, listed, and its files
// opened and deleted through its handle.
#include "ctl/files/log_files.h"

#include <winternl.h>

#include "ctl/console.h"
#include "ctl/escaping.h"
#include "ctl/results.h"
#include "datadir/data_directory.h"
#include "datadir/data_files.h"
#include "datadir/log_switch.h"
#include "result.h"

namespace upgradelogctl {

bool ReachDataDirectory(Reach how, DataDirectory& data) {
    upgradelog::Path found;
    const HRESULT located = upgradelog::FindDataDirectory(GetModuleHandleW(nullptr), found);
    if (how != Reach::MakeIfMissing) {
        if (FAILED(located)) {
            Fail(L"no installation directory: " + ReasonForResult(located));
            return false;
        }
        data.path = found.c_str();
    } else {
        upgradelog::Path install = found;
        if (FAILED(located)) install.Clear();
        upgradelog::RemoveFileSpec(install);
        const bool installMissing =
            !install.empty() && GetFileAttributesW(install.c_str()) == INVALID_FILE_ATTRIBUTES;
        upgradelog::Path made;
        const HRESULT result = upgradelog::GetDataDirectory(made);
        if (FAILED(result)) {
            // The path is only filled in once an installation directory was found.
            Fail(made.empty() ? L"no installation directory: " + ReasonForResult(result)
                              : L"cannot make " + Escaped(made.c_str()) + L": " + ReasonForResult(result));
            return false;
        }
        data.path = made.c_str();
        data.installMade = installMissing && GetFileAttributesW(install.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    std::wstring why;
    const HRESULT opened = UseDataDirectory(data.path, data.handle, why);
    const bool missing =
        opened == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || opened == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    if (FAILED(opened) && !(missing && how == Reach::MayBeMissing)) {
        Fail(L"cannot use " + Escaped(data.path) + L": " + why);
        return false;
    }
    return true;
}

HRESULT UseDataDirectory(const std::wstring& path, upgradelog::UniqueFile& directory, std::wstring& why) {
    const HRESULT result = upgradelog::OpenDataDirectory(path.c_str(), directory);
    if (result == upgradelog::kRefusedReparsePoint)
        why = kLinkedDataDirectory;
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
