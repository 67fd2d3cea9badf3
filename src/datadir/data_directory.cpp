// upgradelog.dll and upgradelogctl.exe: the installation and data directory found, and directories made.
#include "datadir/data_directory.h"

#include <winternl.h>

#include "handles.h"
#include "result.h"
#include "datadir/access_grant.h"
#include "datadir/data_files.h"
#include "text/path_text.h"

namespace upgradelog {
namespace {

const wchar_t kDataDirectoryName[] = L"ProgramData";

// Plain attributes for a directory just made. Through a handle that opens a
// reparse point itself: should someone have put a link in the new
// directory's place meanwhile, only that link is touched, never its target.
void ResetAttributes(const Path& directory) {
    UniqueFile handle(::CreateFileW(directory.c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid()) return;
    FILE_BASIC_INFORMATION basic = {};  // times of 0 stay as they are
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    IO_STATUS_BLOCK io = {};
    ::NtSetInformationFile(handle.get(), &io, &basic, sizeof(basic), FileBasicInformation);
}

}  // namespace

LONG ReadRegistryString(HKEY key, const wchar_t* name, wchar_t* buffer, DWORD& count) {
    DWORD bytes = count * sizeof(wchar_t);
    const DWORD capacity = count;
    count = 0;

    DWORD type = REG_NONE;
    const LONG status = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    if (status != ERROR_SUCCESS) return status;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;

    if (bytes == 0) {
        if (capacity == 0) return ERROR_INVALID_DATA;
        buffer[0] = L'\0';
    } else if (bytes % sizeof(wchar_t) != 0 || buffer[bytes / sizeof(wchar_t) - 1] != L'\0') {
        return ERROR_INVALID_DATA;
    }
    count = bytes / sizeof(wchar_t);
    return ERROR_SUCCESS;
}

HRESULT GetInstallDirectory(HMODULE module, Path& path, InstallSource* source, REGSAM view) {
    wchar_t buffer[kPathCharacters + 1] = {};

    {
        UniqueRegistryKey key;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_READ | view, key.put()) == ERROR_SUCCESS) {
            DWORD count = kPathCharacters;
            if (ReadRegistryString(key.get(), kInstallValue, buffer, count) == ERROR_SUCCESS) {
                buffer[kPathCharacters] = L'\0';
                SlashesAsSeparators(buffer);
                // Names the directory itself, used as it stands when absolute.
                // Anything else would resolve against a current drive or
                // directory that whoever starts the program chooses.
                if (IsAbsolutePath(buffer)) {
                    path.Assign(buffer);
                    if (source != nullptr) *source = InstallSource::Registry;
                    return S_OK;
                }
            }
        }
    }

    const DWORD length = ::GetModuleFileNameW(module, buffer, kPathCharacters);
    if (length == 0) {
        // No directory was found, whatever the last error says.
        return HresultFromLastErrorOrFail();
    }
    // A path that fills the buffer did not fit (older systems cut it without
    // a terminator or an error), and its cut folder would be another one.
    if (length >= kPathCharacters) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    path.Assign(buffer);
    RemoveFileSpec(path);
    if (source != nullptr) *source = InstallSource::ModuleFolder;
    return S_OK;
}

HRESULT CreateDirectoryTree(const Path& path, SECURITY_ATTRIBUTES* lastLevel, bool* lastLevelMade) {
    HRESULT result = kNothingMade;
    bool madeThisLevel = false;
    DirectoryPrefixLengths prefixes(path);
    for (std::size_t length = 0; prefixes.Next(length);) {
        Path prefix = path;
        prefix.Truncate(length);
        madeThisLevel = false;
        // Anything present under that name counts, a plain file included: its
        // failure then shows at the next level down.
        if (::GetFileAttributesW(prefix.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        // The last prefix is the whole path, less a closing backslash.
        const bool isLastLevel = length + 1 >= path.size();
        if (!::CreateDirectoryW(prefix.c_str(), isLastLevel ? lastLevel : nullptr)) return HresultFromLastErrorOrFail();
        ResetAttributes(prefix);
        madeThisLevel = true;
        result = S_OK;
    }
    if (lastLevelMade != nullptr) *lastLevelMade = madeThisLevel;
    return result;
}

HRESULT FindDataDirectory(HMODULE module, Path& path, InstallSource* source, REGSAM view) {
    Path directory;
    const HRESULT result = GetInstallDirectory(module, directory, source, view);
    if (FAILED(result)) return result;
    // Never cut: a data directory that does not fit is no data directory.
    if (!AppendPath(directory, kDataDirectoryName)) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    path = directory;
    return S_OK;
}

HRESULT MakeDataDirectory(const Path& path) {
    // Only a directory this call makes itself gets the access list, in the
    // call that makes it. A name that was there already, even below levels
    // made just now, may be anything, a link to another folder included.
    DirectoryAccess access;
    const HRESULT granted = GrantDirectoryAccess(access);
    bool made = false;
    const HRESULT result = CreateDirectoryTree(path, access.attributes(), &made);
    if (FAILED(result)) return result;
    if (!made) return kNothingMade;
    // The directory is usable either way; without the list it has the
    // access it inherits.
    return FAILED(granted) ? kMadeWithoutAccessList : S_OK;
}

DataDirectoryState ReachDataDirectory(HMODULE module, Making making, ReachedDataDirectory& reached,
                                      WaitBudget* wait, REGSAM view) {
    using State = DataDirectoryState;
    // `reached` is fresh (its handle empty, its path empty), and
    // OpenDataDirectory fills the handle only when it succeeds.
    reached.state = State::Missing;
    reached.result = FindDataDirectory(module, reached.path, nullptr, view);
    if (FAILED(reached.result)) return reached.state;
    HRESULT& result = reached.result;
    result = OpenDataDirectory(reached.path.c_str(), reached.handle, DirectoryUse::RelativeOpens, wait);
    // One that opens is there with all its parents, so the walk that makes
    // it would make nothing and give no access list: it runs only for one
    // that cannot be opened, never over a link, a file or a holder.
    if (FAILED(result) && making == Making::MakeIfMissing && !IsHeld(result) && result != kRefusedReparsePoint &&
        result != kRefusedNotDirectory) {
        const HRESULT made = MakeDataDirectory(reached.path);
        result = OpenDataDirectory(reached.path.c_str(), reached.handle, DirectoryUse::RelativeOpens, wait);
        if (SUCCEEDED(result) && SUCCEEDED(made) && made != kNothingMade) {
            result = made;
            return reached.state = State::Made;
        }
        if (FAILED(made) && FAILED(result)) {
            MakeDataDirectory(reached.path);
            if (!IsHeld(result)) {
                result = made;
                return reached.state;  // Missing: it could not be made
            }
        }
    }
    reached.state = SUCCEEDED(result)    ? State::Opened
                    : IsHeld(result)     ? State::Held
                    : IsNotFound(result) ? State::Missing
                                         : State::Refused;
    return reached.state;
}

}  // namespace upgradelog
