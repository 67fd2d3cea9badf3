// upgradelogctl.exe: --help, the usage text made from the command table.
#include "ctl/commands/commands.h"
#include "ctl/console.h"
#include "ctl/facts/machine.h"
#include "ctl/views/views.h"

namespace upgradelogctl {

int RunHelp(const Arguments&, Setting&) {
    Out(UsageText(Commands()));
    Out(L"The registry view read here: " + WhyThisView(ChooseRegistryView()));
    return kDone;
}

}  // namespace upgradelogctl
