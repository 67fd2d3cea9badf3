// upgradelogctl.exe: the data directory reached, listed, and its files
// opened and deleted through its handle.
#include "ctl/files/log_files.h"

#include <winternl.h>

#include <cwchar>

#include "ctl/results.h"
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

HRESULT FileIndexOf(HANDLE file, LONGLONG& index) {
    FILE_INTERNAL_INFORMATION internal = {};
    IO_STATUS_BLOCK io = {};
    const NTSTATUS status = NtQueryInformationFile(file, &io, &internal, sizeof(internal), FileInternalInformation);
    if (!NT_SUCCESS(status)) return upgradelog::HresultFromStatus(status);
    index = internal.IndexNumber.QuadPart;
    return S_OK;
}

HRESULT DeleteInDataDirectory(HANDLE directory, const std::wstring& name, LONGLONG index) {
    upgradelog::UniqueFile file;
    // Sharing only reading: no one writes it meanwhile.
    const HRESULT opened =
        upgradelog::OpenDataFile(directory, name.c_str(), {DELETE, FILE_SHARE_READ, FILE_OPEN, FILE_DELETE_ON_CLOSE}, file);
    if (FAILED(opened)) return opened;
    LONGLONG now = 0;
    const HRESULT identified = FileIndexOf(file.get(), now);
    if (FAILED(identified) || now != index) {
        // FILE_DELETE_ON_CLOSE cleared (FileDispositionInformationEx,
        // FILE_DISPOSITION_FLAG_ON_CLOSE without FILE_DISPOSITION_FLAG_DELETE):
        // no deletion is asked for, so no oplock is broken. Systems before
        // Windows 10 1709 lack the class and delete it all the same: a file
        // someone put under a log's name in the data directory, opened
        // itself, never a file a link leads to.
        constexpr auto kFileDispositionInformationEx = static_cast<FILE_INFORMATION_CLASS>(64);
        ULONG keep = 0x8;  // FILE_DISPOSITION_FLAG_ON_CLOSE
        IO_STATUS_BLOCK io = {};
        NtSetInformationFile(file.get(), &io, &keep, sizeof(keep), kFileDispositionInformationEx);
        return FAILED(identified) ? identified : kReplacedMeanwhile;
    }
    return S_OK;
}

bool HasReadOnlyAttribute(HANDLE directory, const std::wstring& name) {
    upgradelog::UniqueFile file;
    if (FAILED(upgradelog::OpenDataFile(directory, name.c_str(),
                                        {FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         FILE_OPEN},
                                        file)))
        return false;
    BY_HANDLE_FILE_INFORMATION information = {};
    return GetFileInformationByHandle(file.get(), &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

HRESULT PartToCollect(HANDLE file, ULONGLONG size, ULONGLONG most, LogPart& part) {
    FILE_STANDARD_INFORMATION standard = {};
    IO_STATUS_BLOCK io = {};
    const NTSTATUS status = NtQueryInformationFile(file, &io, &standard, sizeof(standard), FileStandardInformation);
    if (!NT_SUCCESS(status)) return upgradelog::HresultFromStatus(status);
    part.allocated = static_cast<ULONGLONG>(standard.AllocationSize.QuadPart);
    part.length = size < most ? size : most;
    part.offset = size - part.length;
    LARGE_INTEGER at = {};
    at.QuadPart = static_cast<LONGLONG>(part.offset);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return upgradelog::HresultFromLastErrorOrFail();
    return S_OK;
}

}  // namespace upgradelogctl
