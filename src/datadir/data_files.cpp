// upgradelog.dll and upgradelogctl.exe: OpenDataDirectory and OpenDataFile, and the checks of what they open.
#include "datadir/data_files.h"

#include <winternl.h>

#include <utility>

#include "result.h"
#include "text/path_text.h"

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

constexpr NTSTATUS kInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003L);  // STATUS_INVALID_INFO_CLASS
constexpr NTSTATUS kNotImplemented = static_cast<NTSTATUS>(0xC0000002L);    // STATUS_NOT_IMPLEMENTED
constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000DL);  // STATUS_INVALID_PARAMETER

// Set once the system has refused the stat class: an older system then pays
// the refusal once a process, not once a file.
bool statClassRefused = false;

// What the checks of an opened file need: its size, its attributes (a
// reparse point) and its number of links. One query where the system has
// the stat class, else the standard and attribute tag classes.
struct FileFacts {
    LONGLONG size = 0;
    ULONG attributes = 0;
    ULONG links = 0;
};
bool QueryFacts(HANDLE file, FileFacts& facts) {
    if (!statClassRefused) {
        FileStatInformation stat = {};
        IO_STATUS_BLOCK io = {};
        const NTSTATUS status = ::NtQueryInformationFile(file, &io, &stat, sizeof(stat), kFileStatInformation);
        if (NT_SUCCESS(status)) {
            facts.size = stat.endOfFile.QuadPart;
            facts.attributes = stat.fileAttributes;
            facts.links = stat.numberOfLinks;
            return true;
        }
        if (status != kInvalidInfoClass && status != kNotImplemented && status != kInvalidParameter) return false;
        statClassRefused = true;
    }
    FILE_STANDARD_INFORMATION standard = {};
    FILE_ATTRIBUTE_TAG_INFORMATION tag = {};
    if (!QueryFile(file, FileStandardInformation, standard) || !QueryFile(file, FileAttributeTagInformation, tag))
        return false;
    facts.size = standard.EndOfFile.QuadPart;
    facts.attributes = tag.FileAttributes;
    facts.links = standard.NumberOfLinks;
    return true;
}

// NtCreateFile with FILE_COMPLETE_IF_OPLOCKED | FILE_OPEN_REPARSE_POINT |
// FILE_SYNCHRONOUS_IO_NONALERT added to `options`, tried again after a nap
// while an oplock's break is under way (the handle closed unused) and, for
// a directory, while a share mode refuses it, as long as `wait` (or the
// command's budget) allows.
//   S_OK                  `handle` holds the handle (set only then);
//   kHeldByOplock         a break outlasted the call's time;
//   kRefusedDirectory     a directory where a file was asked for;
//   kRefusedNotDirectory  a file where a directory was asked for;
//   failure               the open's own status (a sharing violation too).
HRESULT OpenWithinBudget(OBJECT_ATTRIBUTES& attributes, ACCESS_MASK access, ULONG fileAttributes, ULONG share,
                         ULONG disposition, ULONG options, WaitBudget* wait, HANDLE& handle) {
    for (;;) {
        IO_STATUS_BLOCK io = {};
        const NTSTATUS status = ::NtCreateFile(
            &handle, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &io, nullptr, fileAttributes, share,
            disposition, options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT | FILE_COMPLETE_IF_OPLOCKED,
            nullptr, 0);
        if (status == kOplockBreakInProgress) {
            ::CloseHandle(handle);
        } else if (status != kSharingViolation || !(options & FILE_DIRECTORY_FILE)) {
            if (status == kFileIsADirectory) return kRefusedDirectory;
            if (status == kNotADirectory) return kRefusedNotDirectory;
            return NT_SUCCESS(status) ? S_OK : HresultFromStatus(status);
        }
        if (!(wait != nullptr ? *wait : WaitBudget::ForTheCommand()).Nap())
            return status == kOplockBreakInProgress ? kHeldByOplock : HresultFromStatus(status);
    }
}

// `path` (absolute) as the object manager names it, as CreateFileW would
// name it: made whole first (".", "..", "/", trailing dots and blanks), then
// \??\C:\..., \??\UNC\server\share\..., or \\?\ and \\.\ paths as \??\....
// In `buffer` (Path::kCapacity + 8 units), on the stack: the load and every
// line call it, and nothing here may need the heap. The whole name goes in
// at offset 6 and its prefix is written over the units before it (and over
// a UNC name's first backslash, or \\?\'s own). False when it does not fit.
bool NtPathOf(const wchar_t* path, wchar_t* buffer, UNICODE_STRING& name) {
    const DWORD length = ::GetFullPathNameW(path, Path::kCapacity + 1, buffer + 6, nullptr);
    if (length == 0 || length > Path::kCapacity) return false;
    wchar_t* start = buffer + 2;
    const wchar_t* prefix = L"\\??\\";
    if (buffer[6] == L'\\' && buffer[7] == L'\\') {
        const bool device = (buffer[8] == L'?' || buffer[8] == L'.') && buffer[9] == L'\\';
        start = device ? buffer + 6 : buffer;
        prefix = device ? L"\\??\\" : L"\\??\\UNC";
    }
    for (std::size_t i = 0; prefix[i] != L'\0'; ++i) start[i] = prefix[i];
    const USHORT bytes = static_cast<USHORT>((buffer + 6 + length - start) * sizeof(wchar_t));
    name = {bytes, bytes, start};
    return true;
}

}  // namespace

HRESULT OpenFolderNoFollow(const wchar_t* path, UniqueFile& directory, DirectoryUse use, WaitBudget* wait) {
    wchar_t buffer[Path::kCapacity + 8];
    UNICODE_STRING objectName;
    if (!NtPathOf(path, buffer, objectName)) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    OBJECT_ATTRIBUTES attributes = {};
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    // Owned only once it is known to be a handle: a failed call may leave
    // anything in its out-parameter.
    HANDLE handle = INVALID_HANDLE_VALUE;
    const HRESULT result = OpenWithinBudget(attributes, use == DirectoryUse::Listing ? FILE_LIST_DIRECTORY : 0, 0,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                            FILE_DIRECTORY_FILE, wait, handle);
    if (FAILED(result)) return result;
    UniqueFile opened(handle);

    // The open itself refused a file (FILE_DIRECTORY_FILE), and its handle
    // is never a reparse point's target: Windows opens a reparse point at
    // the name itself (FILE_OPEN_REPARSE_POINT). Whether the name is one is
    // asked of the name, the one look that answers on every system: Windows
    // gives a link's own attributes by its name, and Wine, whose open
    // follows a Unix symbolic link whatever it is asked (its handle then
    // shows only the target), still shows the link there. Looked at once
    // the handle is open, the name can only add a refusal: a directory
    // swapped in meanwhile leaves a handle of the reparse point's own
    // directory on Windows, never of its target.
    const DWORD named = ::GetFileAttributesW(path);
    if (named == INVALID_FILE_ATTRIBUTES) return HresultFromLastErrorOrFail();
    if (named & FILE_ATTRIBUTE_REPARSE_POINT) return kRefusedReparsePoint;
    if (!(named & FILE_ATTRIBUTE_DIRECTORY)) return kRefusedNotDirectory;
    directory = std::move(opened);
    return S_OK;
}

bool WaitBudget::held_ = false;

namespace {
WaitBudget commandBudget;
}  // namespace

WaitBudget& WaitBudget::ForTheCommand() { return commandBudget; }

void WaitBudget::NewCommand() {
    commandBudget = WaitBudget();
    held_ = false;
}

bool WaitBudget::Nap() {
    const DWORD now = ::GetTickCount();
    if (naps_ == 0) start_ = now;
    if (held_ || naps_ == kWaitNaps || now - start_ >= kWaitMilliseconds) {
        held_ = true;
        refused_ = true;
        return false;
    }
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
    // Set field by field: GCC keeps an initialiser list of this structure as
    // writable data, a file block of the DLL's own for 12 bytes.
    SECURITY_QUALITY_OF_SERVICE quality = {};
    quality.Length = sizeof(quality);
    quality.ImpersonationLevel = SecurityIdentification;
    quality.ContextTrackingMode = SECURITY_STATIC_TRACKING;
    OBJECT_ATTRIBUTES attributes = {};
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, directory, nullptr);
    attributes.SecurityQualityOfService = &quality;

    // Owned only once it is known to be a handle: a failed call may leave
    // anything in its out-parameter.
    HANDLE handle = INVALID_HANDLE_VALUE;
    const HRESULT result = OpenWithinBudget(attributes, how.access, FILE_ATTRIBUTE_NORMAL, how.share, how.disposition,
                                            how.options | FILE_NON_DIRECTORY_FILE, wait, handle);
    if (FAILED(result)) return result;
    UniqueFile opened(handle);

    // The open itself refused a directory (FILE_NON_DIRECTORY_FILE).
    FileFacts facts;
    if (!QueryFacts(opened.get(), facts)) return E_FAIL;
    if (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) return kRefusedReparsePoint;
    if (facts.links != 1) return kRefusedHardLink;
    // A pipe's server could make a read or a write wait forever. A file
    // opened relative to the data directory, following no reparse point, is
    // on the volume of the data directory, which the administrator chose;
    // what else a user can put at its name on some systems (a FIFO or a
    // device under Wine, through a Unix name) shows no bytes as a file. So
    // only an empty file is asked: on Windows that costs the first line of
    // a log one call, and no later one.
    if (facts.size == 0 && ::GetFileType(opened.get()) != FILE_TYPE_DISK) return kRefusedNotDiskFile;
    if (size != nullptr) *size = facts.size;
    file = std::move(opened);
    return S_OK;
}

}  // namespace upgradelog
