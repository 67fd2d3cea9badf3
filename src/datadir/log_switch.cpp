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

HRESULT ReadSwitchKeys(HANDLE folder, SwitchFileKeys& keys, WaitBudget* wait) {
    UniqueFile file;
    LONGLONG size = 0;
    HRESULT result = OpenDataFile(folder, kSwitchFileName, kReadSwitch, file, &size, wait);
    if (IsNotFound(result)) return kNoSwitchFile;
    if (FAILED(result)) return result;
    if (size > kMostSwitchFileBytes) return kRefusedTooLarge;

    // The bytes the file had when it was opened and checked, and no more,
    // whatever is appended meanwhile.
    // The ANSI code page's lead bytes, as the system's reader converts the file.
    static_assert(sizeof(CPINFO::LeadByte) == kLeadByteRangesBytes, "GetCPInfo's form");
    CPINFO codePage;
    SwitchFileParser parser(::GetCPInfo(CP_ACP, &codePage) ? codePage.LeadByte : nullptr);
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

HRESULT ReadLogSettings(HANDLE directory, LogSettings& settings, SwitchFileKeys* shown, WaitBudget* wait) {
    SwitchFileKeys keys;
    const HRESULT result = ReadSwitchKeys(directory, keys, wait);
    settings = LogSettings();
    if (result != S_OK) keys = SwitchFileKeys();
    else SettingsFromKeys(keys, settings);
    if (shown != nullptr) *shown = keys;
    return result;
}

bool IsLogFileName(const wchar_t* name) {
    // The letters of "upgrade_" and ".log" are ASCII, and no other
    // character has one of them as its capital in the file system's table
    // of capitals: folding ASCII letters alone compares as it compares.
    const auto matches = [](const wchar_t*& at, const char* text) {
        for (; *text != '\0'; ++at, ++text) {
            const wchar_t c = *at >= L'A' && *at <= L'Z' ? static_cast<wchar_t>(*at - L'A' + L'a') : *at;
            if (c != static_cast<wchar_t>(*text)) return false;
        }
        return true;
    };
    const wchar_t* at = name;
    if (!matches(at, "upgrade_")) return false;
    const wchar_t* digits = at;
    while (*at >= L'0' && *at <= L'9') ++at;
    return at != digits && matches(at, ".log") && *at == L'\0';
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
