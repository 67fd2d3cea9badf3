#include "data_directory.h"

#include "../handles.h"
#include "../result.h"
#include "access_grant.h"
#include "path_text.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace upgradelog {
namespace {

const wchar_t kInstallKey[] = L"SOFTWARE\\Vorq";
const wchar_t kInstallValue[] = L"AppPath";
const wchar_t kDataDirectoryName[] = L"ProgramData";

// Texts taken from the registry and the module path are limited to this many
// characters; the buffer holds one more so the text is always terminated.
constexpr DWORD kPathCharacters = MAX_PATH;

HMODULE ThisModule() { return reinterpret_cast<HMODULE>(&__ImageBase); }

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

HRESULT GetInstallDirectory(HMODULE module, Path& path, InstallSource* source) {
    wchar_t buffer[kPathCharacters + 1] = {};

    {
        UniqueRegistryKey key;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_READ, key.put()) == ERROR_SUCCESS) {
            DWORD count = kPathCharacters;
            if (ReadRegistryString(key.get(), kInstallValue, buffer, count) == ERROR_SUCCESS) {
                buffer[kPathCharacters] = L'\0';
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

HRESULT CreateDirectoryTree(const Path& path, bool* lastLevelMade) {
    HRESULT result = S_FALSE;
    bool madeThisLevel = false;
    DirectoryPrefixLengths prefixes(path);
    for (std::size_t length = 0; prefixes.Next(length);) {
        Path prefix = path;
        prefix.Truncate(length);
        madeThisLevel = false;
        // Anything present under that name counts, a plain file included: its
        // failure then shows at the next level down.
        if (::GetFileAttributesW(prefix.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        if (!::CreateDirectoryW(prefix.c_str(), nullptr)) return HresultFromLastErrorOrFail();
        ::SetFileAttributesW(prefix.c_str(), FILE_ATTRIBUTE_NORMAL);
        madeThisLevel = true;
        result = S_OK;
    }
    if (lastLevelMade != nullptr) *lastLevelMade = madeThisLevel;
    return result;
}

HRESULT FindDataDirectory(HMODULE module, Path& path, InstallSource* source) {
    Path directory;
    const HRESULT result = GetInstallDirectory(module, directory, source);
    if (FAILED(result)) return result;
    // Never cut: a data directory that does not fit is no data directory.
    if (!AppendPath(directory, kDataDirectoryName)) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    path = directory;
    return S_OK;
}

HRESULT GetDataDirectory(Path& path) {
    HRESULT result = FindDataDirectory(ThisModule(), path);
    if (FAILED(result)) return result;

    bool made = false;
    result = CreateDirectoryTree(path, &made);
    if (FAILED(result)) return result;
    // Only a directory this call made itself gets the access list. A name
    // that was there already, even below levels made just now, may be
    // anything, a link to another folder included.
    if (!made) return S_FALSE;
    // The directory is usable either way; a failed grant only matters on
    // old systems, where it leaves the inherited access in place.
    return FAILED(GrantDirectoryAccess(path)) ? kMadeWithoutAccessList : S_OK;
}

}  // namespace upgradelog
