// upgradelog.dll and upgradelogctl.exe: the switch file and the log file names, and how the switch is read.
#include "datadir/log_switch.h"

#include "handles.h"
#include "result.h"
#include "datadir/data_files.h"

namespace upgradelog {

bool SwitchFilePath(const Path& directory, Path& path) {
    Path result = directory;
    if (!result.Append(L'\\') || !result.Append(kSwitchFileName)) return false;
    path = result;
    return true;
}

namespace {

// Read only, and sharing everything: a reader never keeps an editor or a
// program that deletes the file waiting.
constexpr DataFileOpen kReadSwitch = {FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN};

bool IsMissing(HRESULT result) {
    return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

HRESULT ReadSwitchKeys(HANDLE folder, SwitchFileKeys& keys) {
    UniqueFile file;
    LONGLONG size = 0;
    HRESULT result = OpenDataFile(folder, kSwitchFileName, kReadSwitch, file, &size);
    if (IsMissing(result)) return S_FALSE;
    if (FAILED(result)) return result;
    if (size > kMostSwitchFileBytes) return kRefusedTooLarge;

    // The bytes the file had when it was opened and checked, and no more,
    // whatever is appended meanwhile.
    SwitchFileParser parser;
    std::uint8_t chunk[512];
    for (DWORD left = static_cast<DWORD>(size); left > 0;) {
        DWORD read = 0;
        if (!::ReadFile(file.get(), chunk, left < sizeof(chunk) ? left : sizeof(chunk), &read, nullptr))
            return HresultFromLastErrorOrFail();
        if (read == 0) break;  // cut short meanwhile
        parser.Feed(chunk, read);
        left -= read;
    }
    return parser.Finish(keys) ? S_OK : kRefusedNotText;
}

}  // namespace

HRESULT ReadLogSettings(const Path& directory, LogSettings& settings, SwitchFileKeys* shown) {
    UniqueFile folder;
    const HRESULT opened = OpenDataDirectory(directory.c_str(), folder);
    if (SUCCEEDED(opened)) return ReadLogSettings(folder.get(), settings, shown);
    settings = LogSettings();
    if (shown != nullptr) *shown = SwitchFileKeys();
    return IsMissing(opened) ? S_FALSE : opened;
}

HRESULT ReadLogSettings(HANDLE directory, LogSettings& settings, SwitchFileKeys* shown) {
    SwitchFileKeys keys;
    const HRESULT result = ReadSwitchKeys(directory, keys);
    settings = LogSettings();
    if (result != S_OK) keys = SwitchFileKeys();
    else SettingsFromKeys(keys, settings);
    if (shown != nullptr) *shown = keys;
    return result;
}

bool AppendLogFileName(Path& path, DWORD processId) {
    Path result = path;
    if (!result.Append(L"\\upgrade_") || !AppendDecimal(result, static_cast<int>(processId)) ||
        !result.Append(L".log"))
        return false;
    path = result;
    return true;
}

}  // namespace upgradelog
