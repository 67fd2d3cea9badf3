// upgradelogctl.exe: RunCommand and ReachForCommand, a command's setup.
#include "ctl/commands/reach.h"

#include "ctl/console.h"
#include "ctl/escaping.h"
#include "ctl/views/views.h"
#include "ctl/files/log_files.h"
#include "ctl/results.h"

namespace upgradelogctl {

int RunCommand(const Command& command, const Arguments& arguments) {
    Setting setting;
    if (command.check != nullptr && !command.check(arguments, setting)) return kFailed;
    switch (command.setup) {
    case Setup::Nothing:
        break;
    case Setup::Placement:
        setting.placement = GatherPlacement();
        break;
    case Setup::DataDirectory:
        if (!ReachForCommand(upgradelog::Making::MayBeMissing, setting)) return kFailed;
        break;
    case Setup::MadeDataDirectory:
        if (!ReachForCommand(upgradelog::Making::MakeIfMissing, setting)) return kFailed;
        break;
    }
    return command.run(arguments, setting);
}

bool ReachForCommand(upgradelog::Making making, Setting& setting) {
    const bool make = making == upgradelog::Making::MakeIfMissing;
    const Report& placement = setting.placement = GatherPlacement();
    DataDirectory& data = setting.data;
    // A missing installation directory that the command makes is said once,
    // once it is made (TellAfterSwitching), not warned of first.
    const std::vector<std::wstring> warnings = PlacementWarnings(placement);
    for (size_t i = 0; i < warnings.size(); ++i)
        if (!make || placement.warnings[i] != Report::Warning::InstallDirectoryMissing)
            Out(L"Warning: " + Escaped(warnings[i]));
    // Work done in a folder that the DLL may not read would be reported as done.
    if (placement.uncertain) {
        Fail(std::wstring(make ? L"changed nothing: " : L"did nothing: ") + Escaped(WhyUncertain(placement)));
        return false;
    }
    if (make && placement.toolAlone) {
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
    const State state =
        upgradelog::ReachDataDirectory(GetModuleHandleW(nullptr), making, reached, nullptr, placement.view);
    data.path = reached.path.c_str();
    data.state = state;
    data.result = reached.result;
    const std::wstring shown = Escaped(data.path);
    switch (state) {
    case State::Opened:
    case State::Made:
        data.handle = std::move(reached.handle);
        data.installMade = installMissing && GetFileAttributesW(install.c_str()) != INVALID_FILE_ATTRIBUTES;
        return true;
    case State::Missing:
        // The path is only filled in once an installation directory was found.
        if (data.path.empty())
            Fail(L"no installation directory: " + ReasonForResult(reached.result));
        else if (!make)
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
