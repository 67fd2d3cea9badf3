// collect and clean: still to come.
#include "commands.h"
#include "console.h"

namespace upgradelogctl {

int Collect(const CollectOptions&) {
    Err(L"upgradelogctl: collect is not there yet");
    return kFailed;
}

int Clean(const CleanOptions&) {
    Err(L"upgradelogctl: clean is not there yet");
    return kFailed;
}

}  // namespace upgradelogctl
