// upgradelog.dll and upgradelogctl.exe: OpenDataDirectory and OpenDataFile, and the checks of what they open.
#include "data_files.h"

#include <winternl.h>

#include "../result.h"
#include "path_text.h"

namespace upgradelog {
namespace {

constexpr NTSTATUS kFileIsADirectory = static_cast<NTSTATUS>(0xC00000BAL);  // STATUS_FILE_IS_A_DIRECTORY
// A success: the handle is open, but an oplock on the file is being broken.
constexpr NTSTATUS kOplockBreakInProgress = static_cast<NTSTATUS>(0x00000108L);
constexpr NTSTATUS kSharingViolation = static_cast<NTSTATUS>(0xC0000043L);   // STATUS_SHARING_VIOLATION
constexpr NTSTATUS kNotADirectory = static_cast<NTSTATUS>(0xC0000103L);      // STATUS_NOT_A_DIRECTORY

constexpr DWORD kWaitMilliseconds = 50;
constexpr int kWaitNaps = 50;

template <typename Information>
bool QueryFile(HANDLE file, FILE_INFORMATION_CLASS kind, Information& information) {
    IO_STATUS_BLOCK status = {};
    return NT_SUCCESS(::NtQueryInformationFile(file, &status, &information, sizeof(information), kind));
}

// `path` (absolute) as the object manager names it, as CreateFileW would
// name it: made whole first (".", "..", "/", trailing dots and blanks), then
// \??\C:\..., \??\UNC\server\share\..., or \\?\ and \\.\ paths as \??\....
// On the stack: the load and every line call it, and nothing here may need
// the heap. False when it does not fit `capacity` units.
bool NtPathOf(const wchar_t* path, wchar_t* out, std::size_t capacity) {
    wchar_t full[Path::kCapacity + 1];
    const DWORD length = ::GetFullPathNameW(path, Path::kCapacity + 1, full, nullptr);
    if (length == 0 || length > Path::kCapacity) return false;
    const wchar_t* rest = full;
    const wchar_t* prefix = L"\\??\\";
    if (full[0] == L'\\' && full[1] == L'\\') {
        if ((full[2] == L'?' || full[2] == L'.') && full[3] == L'\\') {
            rest = full + 4;
        } else {
            prefix = L"\\??\\UNC\\";
            rest = full + 2;
        }
    }
    std::size_t n = 0;
    for (const wchar_t* p = prefix; *p != L'\0'; ++p) {
        if (n + 1 >= capacity) return false;
        out[n++] = *p;
    }
    for (const wchar_t* p = rest; *p != L'\0'; ++p) {
        if (n + 1 >= capacity) return false;
        out[n++] = *p;
    }
    out[n] = L'\0';
    return true;
}

}  // namespace

HRESULT OpenDataDirectory(const wchar_t* path, UniqueFile& directory, DirectoryUse use, WaitBudget* wait) {
    wchar_t ntPath[Path::kCapacity + 16];
    if (!NtPathOf(path, ntPath, sizeof(ntPath) / sizeof(ntPath[0]))) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    USHORT bytes = 0;
    while (ntPath[bytes / sizeof(wchar_t)] != L'\0') bytes += sizeof(wchar_t);
    UNICODE_STRING objectName = {bytes, bytes, ntPath};
    OBJECT_ATTRIBUTES attributes = {};
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    const ACCESS_MASK access =
        FILE_READ_ATTRIBUTES | SYNCHRONIZE | (use == DirectoryUse::Listing ? FILE_LIST_DIRECTORY : 0);
    HANDLE handle = INVALID_HANDLE_VALUE;
    NTSTATUS status;
    WaitBudget own;
    for (;;) {
        IO_STATUS_BLOCK io = {};
        status = ::NtCreateFile(&handle, access, &attributes, &io, nullptr, 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT |
                                    FILE_COMPLETE_IF_OPLOCKED,
                                nullptr, 0);
        if (status == kOplockBreakInProgress) {
            ::CloseHandle(handle);
        } else if (status != kSharingViolation) {
            break;
        }
        if (!(wait != nullptr ? wait : &own)->Nap())
            return status == kOplockBreakInProgress ? kHeldByOplock : HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    }
    if (status == kNotADirectory) return kRefusedNotDirectory;
    if (!NT_SUCCESS(status)) return HresultFromStatus(status);
    UniqueFile opened(handle);

    FILE_ATTRIBUTE_TAG_INFORMATION tag = {};
    if (!QueryFile(opened.get(), FileAttributeTagInformation, tag)) return E_FAIL;
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return kRefusedReparsePoint;
    if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return kRefusedNotDirectory;
    // Some systems (Wine) follow a symbolic link even when asked not to,
    // and the handle then shows only the target; the name's own attributes
    // still show the link. Looked at once the handle is open, the name can
    // only add a refusal, never let another directory in.
    const DWORD named = ::GetFileAttributesW(path);
    if (named == INVALID_FILE_ATTRIBUTES) return HresultFromLastErrorOrFail();
    if (named & FILE_ATTRIBUTE_REPARSE_POINT) return kRefusedReparsePoint;
    directory.reset(opened.release());
    return S_OK;
}

bool WaitBudget::Nap() {
    if (naps_ == kWaitNaps) return false;
    const DWORD now = ::GetTickCount();
    if (naps_ == 0)
        start_ = now;
    else if (now - start_ >= kWaitMilliseconds)
        return false;
    ++naps_;
    ::Sleep(1);
    return true;
}

HRESULT OpenDataFile(HANDLE directory, const wchar_t* name, const DataFileOpen& how, UniqueFile& file,
                     LONGLONG* size, WaitBudget* wait) {
    USHORT bytes = 0;
    while (name[bytes / sizeof(wchar_t)] != L'\0') bytes += sizeof(wchar_t);
    UNICODE_STRING objectName = {bytes, bytes, const_cast<PWSTR>(name)};
    // A pipe's server at that name may identify the caller, never act as it.
    SECURITY_QUALITY_OF_SERVICE quality = {sizeof(quality), SecurityIdentification, SECURITY_STATIC_TRACKING, FALSE};
    OBJECT_ATTRIBUTES attributes = {};
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, directory, nullptr);
    attributes.SecurityQualityOfService = &quality;

    // Owned only once it is known to be a handle: a failed call may leave
    // anything in its out-parameter.
    HANDLE handle = INVALID_HANDLE_VALUE;
    NTSTATUS status;
    WaitBudget own;
    for (;;) {
        IO_STATUS_BLOCK io = {};
        status = ::NtCreateFile(&handle, how.access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &io, nullptr,
                                FILE_ATTRIBUTE_NORMAL, how.share, how.disposition,
                                FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT |
                                    FILE_COMPLETE_IF_OPLOCKED,
                                nullptr, 0);
        if (status != kOplockBreakInProgress) break;
        ::CloseHandle(handle);
        if (!(wait != nullptr ? wait : &own)->Nap()) return kHeldByOplock;
    }
    if (status == kFileIsADirectory) return kRefusedDirectory;
    if (!NT_SUCCESS(status)) return HresultFromStatus(status);
    UniqueFile opened(handle);

    // A pipe's server could make a read wait forever.
    if (::GetFileType(opened.get()) != FILE_TYPE_DISK) return kRefusedNotDiskFile;
    FILE_STANDARD_INFORMATION standard = {};
    FILE_ATTRIBUTE_TAG_INFORMATION tag = {};
    if (!QueryFile(opened.get(), FileStandardInformation, standard) ||
        !QueryFile(opened.get(), FileAttributeTagInformation, tag))
        return E_FAIL;
    if (standard.Directory) return kRefusedDirectory;
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return kRefusedReparsePoint;
    if (standard.NumberOfLinks != 1) return kRefusedHardLink;
    if (size != nullptr) *size = standard.EndOfFile.QuadPart;
    file.reset(opened.release());
    return S_OK;
}

}  // namespace upgradelog
