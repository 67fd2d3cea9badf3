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

    // Placement is said; the data directory is reached as the DLL reaches it.
    const std::wstring& install = placement.installDirectory;
    const bool installMissing = !install.empty() && GetFileAttributesW(install.c_str()) == INVALID_FILE_ATTRIBUTES;
    using State = upgradelog::DataDirectoryState;
    upgradelog::ReachedDataDirectory reached;
    const State state = upgradelog::ReachDataDirectory(
        GetModuleHandleW(nullptr),
        how == Reach::MakeIfMissing ? upgradelog::Making::MakeIfMissing : upgradelog::Making::MayBeMissing, reached,
        nullptr, placement.view);
    data.path = reached.path.c_str();
    const std::wstring shown = Escaped(data.path);
    switch (state) {
    case State::Opened:
    case State::Made:
        data.handle.reset(reached.handle.release());
        data.installMade = installMissing && GetFileAttributesW(install.c_str()) != INVALID_FILE_ATTRIBUTES;
        return true;
    case State::Missing:
        // The path is only filled in once an installation directory was found.
        if (data.path.empty())
            Fail(L"no installation directory: " + ReasonForResult(reached.result));
        else if (how == Reach::MayBeMissing)
            return true;
        else
            Fail(L"cannot make " + shown + L": " + ReasonForResult(reached.result));
        return false;
    case State::Held:
        Fail(L"the data directory " + shown + L" is held: " + WhyDataDirectoryHeld(reached.result));
        return false;
    case State::Refused:
        break;
    }
    Fail(L"cannot use " + shown + L": " + WhyDataDirectoryRefused(reached.result));
    return false;
}

}  // namespace upgradelogctl
