// upgradelogctl.exe: version (--version): this program's version and build,
// and the version of the upgradelog.dll next to it, which the support
// engineer is asked for first.
#include "ctl/commands/commands.h"
#include "ctl/console.h"
#include "ctl/facts/machine.h"
#include "ctl/views/views.h"

namespace upgradelogctl {

int RunVersion(const Arguments&, Setting&) {
    Out(std::wstring(L"upgradelogctl ") + UPGRADELOG_VERSION + (Is64Bit() ? L", 64-bit" : L", 32-bit"));
    Out(L"upgradelog.dll next to it: " + DllBesideShown(LookAtDllBeside(), DllVersion()));
    return kDone;
}

}  // namespace upgradelogctl
