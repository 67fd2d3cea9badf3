// upgradelogctl.exe: ReachDataDirectory.
#include "ctl/commands/reach.h"

#include "ctl/console.h"
#include "ctl/escaping.h"
#include "ctl/facts/report.h"
#include "ctl/files/log_files.h"
#include "ctl/results.h"
#include "datadir/data_directory.h"

namespace upgradelogctl {

bool ReachDataDirectory(Reach how, DataDirectory& data) {
    const Report placement = GatherPlacement();
    for (const std::wstring& warning : placement.warnings) Out(L"Warning: " + Escaped(warning));
    // Work done in a folder that the DLL may not read would be reported as done.
    if (!placement.uncertain.empty()) {
        Fail(std::wstring(how == Reach::MakeIfMissing ? L"changed nothing: " : L"did nothing: ") +
             Escaped(placement.uncertain));
        return false;
    }
    if (how == Reach::MakeIfMissing && placement.toolAlone) {
        Fail(L"changed nothing: with no upgradelog.dll next to this program and no AppPath value under " +
             placement.registryKeyShown + L", no update program reads a switch in " +
             Escaped(placement.dataDirectory) +
             L". Run the upgradelogctl.exe that is next to the upgradelog.dll the update programs load, or set "
             L"AppPath to their installation directory");
        return false;
    }

    upgradelog::Path found;
    const HRESULT located = upgradelog::FindDataDirectory(GetModuleHandleW(nullptr), found, nullptr, placement.view);
    if (how == Reach::MayBeMissing) {
        if (FAILED(located)) {
            Fail(L"no installation directory: " + ReasonForResult(located));
            return false;
        }
        data.path = found.c_str();
    } else {
        upgradelog::Path install = found;
        if (FAILED(located)) install.Clear();
        upgradelog::RemoveFileSpec(install);
        const bool installMissing =
            !install.empty() && GetFileAttributesW(install.c_str()) == INVALID_FILE_ATTRIBUTES;
        upgradelog::Path made;
        const HRESULT result = upgradelog::GetDataDirectory(made, placement.view);
        if (FAILED(result)) {
            // The path is only filled in once an installation directory was found.
            Fail(made.empty() ? L"no installation directory: " + ReasonForResult(result)
                              : L"cannot make " + Escaped(made.c_str()) + L": " + ReasonForResult(result));
            return false;
        }
        data.path = made.c_str();
        data.installMade = installMissing && GetFileAttributesW(install.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    std::wstring why;
    const HRESULT opened = UseDataDirectory(data.path, data.handle, why);
    const bool missing =
        opened == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || opened == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    if (FAILED(opened) && !(missing && how == Reach::MayBeMissing)) {
        Fail(L"cannot use " + Escaped(data.path) + L": " + why);
        return false;
    }
    return true;
}

}  // namespace upgradelogctl
