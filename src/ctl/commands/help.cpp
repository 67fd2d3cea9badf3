// upgradelogctl.exe: --help, the usage text made from the command table.
#include "ctl/commands/commands.h"
#include "ctl/console.h"
#include "ctl/facts/machine.h"

namespace upgradelogctl {

int RunHelp(const Arguments&, Setting&) {
    Out(UsageText(Commands()));
    Out(L"The registry view read here: " + ChooseRegistryView().why);
    return kDone;
}

}  // namespace upgradelogctl
