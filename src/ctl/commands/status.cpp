// upgradelogctl.exe: status [--json]: the facts gathered, shown as text or
// as JSON.
#include "ctl/commands/commands.h"
#include "ctl/console.h"
#include "ctl/facts/report.h"
#include "ctl/views/views.h"
#include "datadir/data_files.h"
#include "result.h"

#include <utility>

namespace upgradelogctl {

int RunStatus(const Arguments& arguments, Setting& setting) {
    const Report report = GatherReport(std::move(setting.placement));
    if (arguments.Has(kJsonOption))
        OutBytes(ReportJson(report));
    else
        for (const std::wstring& line : ReportLines(report)) Out(line);
    // A switch file held by another program (an oplock or a share mode), or a data directory that could
    // not be listed, is named with the reason in what was shown; the answer
    // is incomplete. An installation that cannot be told, or one where no
    // update program reads a switch, is the runner's to fail (its needs,
    // kGently).
    return report.found && !upgradelog::IsHeld(report.switchRead) && report.logsListed ? kDone : kFailed;
}

}  // namespace upgradelogctl
