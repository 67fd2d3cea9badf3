// upgradelogctl.exe: the data directory reached, listed, and its files
// opened and deleted through its handle.
#include "ctl/files/log_files.h"

#include <winternl.h>

#include <cwchar>

#include "datadir/data_files.h"
#include "datadir/log_switch.h"
#include "result.h"

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID context,
                                               PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS kind, BOOLEAN single, PUNICODE_STRING pattern,
                                               BOOLEAN restart);

namespace upgradelogctl {
namespace {

constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);  // STATUS_NO_MORE_FILES
constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000FL);   // STATUS_NO_SUCH_FILE

}  // namespace

HRESULT ListDataDirectory(const std::wstring& path, Listing& listing) {
    listing = Listing();
    upgradelog::UniqueFile folder;
    const HRESULT opened = upgradelog::OpenDataDirectory(path.c_str(), folder, upgradelog::DirectoryUse::Listing);
    if (FAILED(opened)) return opened;
    UNICODE_STRING pattern = {static_cast<USHORT>(wcslen(upgradelog::kLogFilePattern) * sizeof(wchar_t)), 0,
                              const_cast<PWSTR>(upgradelog::kLogFilePattern)};
    pattern.MaximumLength = pattern.Length;
    std::vector<ULONGLONG> buffer(64 * 1024 / sizeof(ULONGLONG));  // aligned for the entries
    for (bool first = true;; first = false) {
        IO_STATUS_BLOCK io = {};
        const NTSTATUS status =
            NtQueryDirectoryFile(folder.get(), nullptr, nullptr, nullptr, &io, buffer.data(),
                                 static_cast<ULONG>(buffer.size() * sizeof(ULONGLONG)), FileDirectoryInformation,
                                 FALSE, first ? &pattern : nullptr, first ? TRUE : FALSE);
        if (status == kNoMoreFiles || (first && status == kNoSuchFile)) break;
        if (!NT_SUCCESS(status)) {
            listing = Listing();
            return upgradelog::HresultFromStatus(status);
        }
        const BYTE* at = reinterpret_cast<const BYTE*>(buffer.data());
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(at);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (!(entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) && upgradelog::IsLogFileName(name.c_str())) {
                FILETIME written = {entry->LastWriteTime.LowPart, static_cast<DWORD>(entry->LastWriteTime.HighPart)};
                listing.logs.push_back({name, static_cast<ULONGLONG>(entry->EndOfFile.QuadPart), written});
            } else {
                listing.others.push_back(name);
            }
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
    return S_OK;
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

HRESULT DeleteThroughHandle(HANDLE file) {
    FILE_DISPOSITION_INFORMATION disposition = {TRUE};
    IO_STATUS_BLOCK io = {};
    const NTSTATUS status =
        NtSetInformationFile(file, &io, &disposition, sizeof(disposition), FileDispositionInformation);
    return NT_SUCCESS(status) ? S_OK : upgradelog::HresultFromStatus(status);
}

}  // namespace upgradelogctl
