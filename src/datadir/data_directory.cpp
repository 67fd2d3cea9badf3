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

HRESULT GetInstallDirectory(HMODULE module, Path& path) {
    wchar_t buffer[kPathCharacters + 1] = {};

    {
        UniqueRegistryKey key;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_READ, key.put()) == ERROR_SUCCESS) {
            DWORD count = kPathCharacters;
            if (ReadRegistryString(key.get(), kInstallValue, buffer, count) == ERROR_SUCCESS) {
                buffer[kPathCharacters] = L'\0';
                path.Assign(buffer);  // names the directory itself: used verbatim
                return S_OK;
            }
        }
    }

    if (::GetModuleFileNameW(module, buffer, kPathCharacters) == 0) {
        // No directory was found, whatever the last error says.
        return HresultFromLastErrorOrFail();
    }
    buffer[kPathCharacters] = L'\0';
    path.Assign(buffer);
    RemoveFileSpec(path);
    return S_OK;
}

HRESULT CreateDirectoryTree(const Path& path) {
    HRESULT result = S_FALSE;
    DirectoryPrefixLengths prefixes(path);
    for (std::size_t length = 0; prefixes.Next(length);) {
        Path prefix = path;
        prefix.Truncate(length);
        // Anything present under that name counts, a plain file included: its
        // failure then shows at the next level down.
        if (::GetFileAttributesW(prefix.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        if (!::CreateDirectoryW(prefix.c_str(), nullptr)) return HresultFromLastErrorOrFail();
        ::SetFileAttributesW(prefix.c_str(), FILE_ATTRIBUTE_NORMAL);
        result = S_OK;
    }
    return result;
}

HRESULT GetDataDirectory(Path& path) {
    Path directory;
    HRESULT result = GetInstallDirectory(ThisModule(), directory);
    if (FAILED(result)) return result;

    // Never cut: a data directory that does not fit is no data directory.
    if (!AppendPath(directory, kDataDirectoryName)) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    path = directory;

    result = CreateDirectoryTree(path);
    if (result == S_OK) {
        // The directory is usable either way; a failed grant only matters on
        // old systems, where it leaves the inherited access in place.
        result = GrantDirectoryAccess(path);
        if (FAILED(result)) result = S_FALSE;
    }
    return result;
}

}  // namespace upgradelog
