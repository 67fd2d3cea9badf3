// status, on and off.
#include <windows.h>

#include <string>
#include <vector>

#include "commands.h"
#include "console.h"
#include "datadir/data_directory.h"
#include "datadir/data_files.h"
#include "datadir/log_switch.h"
#include "handles.h"
#include "log_files.h"
#include "report.h"
#include "result.h"
#include "switch_file.h"

namespace upgradelogctl {
namespace {

using upgradelog::Path;

// Sets `keys` in [log]: the data directory made first, exactly as the DLL
// makes it (access list on old systems included), then logswitch.ini edited
// through a handle of it. Prints what went wrong; false then.
bool WriteKeys(const std::vector<SwitchKey>& keys, Path& data, Path& switchFile, bool& installMade) {
    Path found;
    if (FAILED(upgradelog::FindDataDirectory(GetModuleHandleW(nullptr), found))) found.Clear();
    Path install = found;
    upgradelog::RemoveFileSpec(install);
    const bool installMissing = !install.empty() && GetFileAttributesW(install.c_str()) == INVALID_FILE_ATTRIBUTES;

    const HRESULT result = upgradelog::GetDataDirectory(data);
    if (FAILED(result)) {
        // The path is only filled in once an installation directory was found.
        Err(data.empty() ? L"upgradelogctl: no installation directory: " + ReasonForResult(result)
                         : L"upgradelogctl: cannot make " + Escaped(data.c_str()) + L": " + ReasonForResult(result));
        return false;
    }
    installMade = installMissing && GetFileAttributesW(install.c_str()) != INVALID_FILE_ATTRIBUTES;
    upgradelog::SwitchFilePath(data, switchFile);
    const std::wstring shown = Escaped(switchFile.c_str());

    upgradelog::UniqueFile directory;
    std::wstring why;
    if (FAILED(UseDataDirectory(data.c_str(), directory, why))) {
        Err(L"upgradelogctl: cannot use " + Escaped(data.c_str()) + L": " + why);
        return false;
    }
    const HRESULT edited = EditSwitchFile(directory.get(), keys);
    if (edited == kSwitchFileNotText) {
        std::string bytes;
        ReadSwitchFile(directory.get(), bytes);
        Err(L"upgradelogctl: left " + shown + L" untouched: " +
            (DetectSwitchFileEncoding(bytes) == SwitchFileEncoding::Utf16NoMark
                 ? L"it looks like UTF-16 text without a byte-order mark, which the system's reader cannot read; "
                   L"save it as ANSI, UTF-8 or UTF-16 with a byte-order mark (Notepad: \"Unicode\"), or delete it"
                 : L"it holds bytes that the system's reader cannot read as text; delete it, or save it as ANSI, "
                   L"UTF-8 or UTF-16 with a byte-order mark"));
        return false;
    }
    if (FAILED(edited)) {
        Err(L"upgradelogctl: cannot write " + shown + L": " + ReasonForResult(edited));
        return false;
    }
    return true;
}

void Tell(bool installMade, const Path& data) {
    if (installMade) {
        Path install = data;
        upgradelog::RemoveFileSpec(install);
        Out(L"The installation directory " + Escaped(install.c_str()) + L" was missing and has been made.");
    }
    const std::wstring dll = CheckDllBeside();
    if (!dll.empty()) Out(L"Warning: " + dll);
}

}  // namespace

int Status(bool json) {
    const Report report = GatherReport();
    if (json)
        OutBytes(ReportJson(report));
    else
        for (const std::wstring& line : ReportLines(report)) Out(line);
    // A switch file held by another program is named, with the reason, in
    // what was shown; the answer is incomplete.
    return report.found && report.switchRead != upgradelog::kHeldByOplock ? kDone : kFailed;
}

int SwitchOn(const OnOptions& options) {
    const FileTimeTicks until = options.duration != 0 ? Now() + options.duration : 0;
    std::vector<SwitchKey> keys = {{upgradelog::kSwitchKey, std::wstring(L"1")}};
    keys.push_back({upgradelog::kUntilKey, until != 0 ? std::optional<std::wstring>(UntilText(until)) : std::nullopt});
    keys.push_back({upgradelog::kTimestampsKey,
                    options.timestamps ? std::optional<std::wstring>(L"1") : std::nullopt});
    keys.push_back({upgradelog::kMaxSizeKey, options.maxSizeMB != 0
                                                 ? std::optional<std::wstring>(std::to_wstring(options.maxSizeMB))
                                                 : std::nullopt});
    Path data, switchFile;
    bool installMade = false;
    if (!WriteKeys(keys, data, switchFile, installMade)) return kFailed;

    // What the DLL will read, read as it reads it.
    upgradelog::LogSettings read;
    const HRESULT readBack = upgradelog::ReadLogSettings(data, read);
    if (FAILED(readBack)) {
        Err(L"upgradelogctl: cannot read back " + Escaped(switchFile.c_str()) + L": " + ReasonForResult(readBack));
        return kFailed;
    }
    if (read.upgrade == 0 || read.timestamps != options.timestamps || read.maxSizeMB != options.maxSizeMB ||
        (until != 0) != (read.until == upgradelog::UntilKey::Valid)) {
        Err(L"upgradelogctl: wrote [log] in " + Escaped(switchFile.c_str()) +
            L", but upgradelog.dll would read something else from it");
        return kFailed;
    }
    Out(L"Logging is on: [log] upgrade=1 in " + Escaped(switchFile.c_str()));
    if (until != 0)
        Out(L"  until " + LocalMinutes(read.untilTime) + L" (local time, in " + Duration(read.untilTime - Now()) +
            L"): programs that load the DLL from then on log nothing");
    if (options.timestamps) Out(L"  lines carry a time");
    if (options.maxSizeMB != 0) Out(L"  size limit " + std::to_wstring(options.maxSizeMB) + L" MB");
    Out(L"Programs that load upgradelog.dll from now on write upgrade_<pid>.log in " + Escaped(data.c_str()) +
        L"; a program that is already running keeps what it found when it started.");
    Tell(installMade, data);
    return kDone;
}

int SwitchOff() {
    Path data, switchFile;
    bool installMade = false;
    if (!WriteKeys({{upgradelog::kSwitchKey, std::wstring(L"0")}}, data, switchFile, installMade)) return kFailed;
    upgradelog::LogSettings read;
    const HRESULT readBack = upgradelog::ReadLogSettings(data, read);
    if (FAILED(readBack)) {
        Err(L"upgradelogctl: cannot read back " + Escaped(switchFile.c_str()) + L": " + ReasonForResult(readBack));
        return kFailed;
    }
    if (read.upgrade != 0) {
        Err(L"upgradelogctl: wrote [log] upgrade=0 in " + Escaped(switchFile.c_str()) +
            L", but upgradelog.dll would read " + std::to_wstring(read.upgrade));
        return kFailed;
    }
    Out(L"Logging is off: [log] upgrade=0 in " + Escaped(switchFile.c_str()));
    Out(L"Programs that load upgradelog.dll from now on log nothing; a program that is already running keeps what "
        L"it found when it started.");
    Tell(installMade, data);
    return kDone;
}

}  // namespace upgradelogctl
