// upgradelogctl.exe: the gathered facts shown: as the lines of status, as
// the JSON of status --json, and as status.txt in collect's archive. Text
// from outside is escaped here, where it is shown.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ctl/facts/machine.h"
#include "ctl/facts/report.h"
#include "ctl/times.h"

namespace upgradelogctl {

// The lines `status` prints.
std::vector<std::wstring> ReportLines(const Report& report);

// One JSON object with the members installDirectory, installSource,
// registryView, uncertain, dataDirectory, dataDirectoryExists, logging,
// reason, then each key's member of the keys' table (until, timestamps,
// maxSizeMB, flush) as upgradelog.dll goes by it, policyKey, policy (the
// machine's policy values by key name, {} when its key sets none, null
// when there is no policy key or it cannot be read), sources (for each key
// name of [log]: "policy", "file" or "default"), logs [{name, size,
// lastWrite}], logsListed (false when the data directory could not be
// listed: logs then says nothing), whyLogsNotListed (null or the reason),
// otherFiles (names the pattern matches that are no log of the library's,
// in printable ASCII with \u escapes) and warnings, in UTF-8.
std::string ReportJson(const Report& report);

// A file collect did not put into its archive, and why.
struct LeftOut {
    std::wstring name, why;
    bool tellNow;  // on the console too (those only too old are counted there)
};

// status.txt: UTF-8 lines ending in CR LF: when and where it was made, the
// versions, the lines of status, and what was left out.
std::string StatusText(const Report& report, const MachineFacts& machine, const FILETIME& made, FileTimeTicks since,
                       const std::vector<LeftOut>& leftOut);

}  // namespace upgradelogctl
