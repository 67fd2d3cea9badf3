// upgradelogctl.exe: RunCommand and the needs of a command, reached once.
#include "ctl/commands/reach.h"

#include "ctl/console.h"
#include "ctl/escaping.h"
#include "ctl/results.h"
#include "ctl/views/views.h"

namespace upgradelogctl {

namespace {

bool Asks(Needs needs, Needs need) { return (needs & need) != 0; }

}  // namespace

int RunCommand(const Command& command, const Arguments& arguments) {
    Setting setting;
    if (command.check != nullptr && !command.check(arguments, setting)) return kFailed;
    const HRESULT reached = ReachNeeds(command.needs, setting);
    if (reached != S_OK && !Asks(command.needs, kGently))
        return Fail(SetupRefused(reached, setting.placement, setting.data.path, setting.data.result,
                                 Asks(command.needs, kMadeDataDirectory)));
    const int done = command.run(arguments, setting);
    return done == kDone && reached != S_OK ? kFailed : done;
}

HRESULT PlacementRefusal(Needs needs, const Report& placement) {
    if (Asks(needs, kCertainInstallation) && placement.uncertain) return kInstallationUncertain;
    if (Asks(needs, kReadByTheDll) && placement.toolAlone) return kNoProgramReadsTheSwitch;
    return S_OK;
}

HRESULT ReachNeeds(Needs needs, Setting& setting) {
    if (needs == kNeedsNothing) return S_OK;
    const bool make = Asks(needs, kMadeDataDirectory);
    const bool reach = make || Asks(needs, kDataDirectory);
    const Report& placement = setting.placement = GatherPlacement();
    if (reach) {
        const std::vector<std::wstring> warnings = PlacementWarnings(placement);
        for (size_t i = 0; i < warnings.size(); ++i)
            if (!make || placement.warnings[i] != Report::Warning::InstallDirectoryMissing)
                Out(L"Warning: " + Escaped(warnings[i]));
    }
    const HRESULT refusal = PlacementRefusal(needs, placement);
    if (refusal != S_OK || !reach) return refusal;

    // Placement is said; the data directory is reached as the DLL reaches it.
    DataDirectory& data = setting.data;
    const std::wstring& install = placement.installDirectory;
    const bool installMissing = !install.empty() && GetFileAttributesW(install.c_str()) == INVALID_FILE_ATTRIBUTES;
    using State = upgradelog::DataDirectoryState;
    upgradelog::ReachedDataDirectory reached;
    const State state = upgradelog::ReachDataDirectory(
        GetModuleHandleW(nullptr), make ? upgradelog::Making::MakeIfMissing : upgradelog::Making::MayBeMissing,
        reached, nullptr, placement.view);
    data.path = reached.path.c_str();
    data.state = state;
    data.result = reached.result;
    switch (state) {
    case State::Opened:
    case State::Made:
        data.handle = std::move(reached.handle);
        data.installMade = installMissing && GetFileAttributesW(install.c_str()) != INVALID_FILE_ATTRIBUTES;
        return S_OK;
    case State::Missing:
        // The path is only filled in once an installation directory was found.
        if (data.path.empty()) return kNoInstallationDirectory;
        return make ? kDataDirectoryNotMade : S_OK;
    case State::Held:
        return kDataDirectoryHeld;
    case State::Refused:
        break;
    }
    return kDataDirectoryRefused;
}

}  // namespace upgradelogctl
