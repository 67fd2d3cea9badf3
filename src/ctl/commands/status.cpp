// upgradelogctl.exe: status [--json]: the facts gathered, shown as text or
// as JSON.
#include "ctl/commands/commands.h"
#include "ctl/console.h"
#include "ctl/facts/report.h"
#include "ctl/views/views.h"

namespace upgradelogctl {

int RunStatus(const Arguments& arguments) {
    const Report report = GatherReport();
    if (arguments.Has(L"--json"))
        OutBytes(ReportJson(report));
    else
        for (const std::wstring& line : ReportLines(report)) Out(line);
    return report.found ? kDone : kFailed;
}

}  // namespace upgradelogctl
