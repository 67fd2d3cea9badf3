// upgradelogctl.exe: ReportLines, the text of status.
#include "ctl/escaping.h"
#include "ctl/views/views.h"

namespace upgradelogctl {

using upgradelog::InstallSource;
using upgradelog::UntilKey;

std::vector<std::wstring> ReportLines(const Report& report) {
    std::vector<std::wstring> lines;
    // Placement first: it may make everything below beside the point.
    for (const std::wstring& warning : report.warnings) lines.push_back(L"Warning: " + Escaped(warning));
    if (!report.uncertain.empty())
        lines.push_back(L"Uncertain: " + Escaped(report.uncertain) +
                        L". Until then on, off, collect and clean change nothing, and what follows is what this "
                        L"program's own view names");
    if (!report.found) {
        lines.push_back(L"Installation directory: none (" + report.whyNotFound + L")");
        lines.push_back(L"  AppPath read in the registry view " + report.viewWhy);
    } else {
        lines.push_back(L"Installation directory: " + Escaped(report.installDirectory));
        if (report.source == InstallSource::Registry)
            lines.push_back(L"  from the AppPath value under " + report.registryKeyShown);
        else if (!report.rejectedWhy.empty())
            lines.push_back(L"  this program's folder: the AppPath value \"" + Escaped(report.rejectedValue) +
                            L"\" under " + report.registryKeyShown + L" is not used, since " + report.rejectedWhy);
        else
            lines.push_back(L"  this program's folder: no AppPath value under " + report.registryKeyShown);
        lines.push_back(L"  AppPath read in the registry view " + report.viewWhy);
        lines.push_back(
            L"Data directory: " + Escaped(report.dataDirectory) +
            (report.dataDirectoryIsFile ? L" (refused: " + std::wstring(kFileAtDataDirectory) + L")"
             : !report.dataDirectoryExists && (report.toolAlone || !report.uncertain.empty()) ? L" (missing)"
             : !report.dataDirectoryExists
                 ? L" (missing: \"upgradelogctl on\" makes it, and so does the next program that loads the DLL)"
             : report.dataDirectoryLinked ? L" (refused: " + std::wstring(kLinkedDataDirectory) + L")"
                                          : L""));

        const upgradelog::LogSettings& keys = report.settings;
        if (report.logging && keys.until == UntilKey::Valid)
            lines.push_back(L"Logging: on until " + LocalMinutes(keys.untilTime) + L" (local time, in " +
                            Duration(keys.untilTime - Now()) + L")");
        else
            lines.push_back(std::wstring(L"Logging: ") + (report.logging ? L"on" : L"off") + L" (" +
                            Escaped(report.reason) + L")");
        if (report.switchFileExists) {
            lines.push_back(L"  in " + Escaped(report.switchFile) +
                            (report.upgradeText.empty() ? L"" : L": [log] upgrade=" + Escaped(report.upgradeText)));
            if (!report.switchFileProblem.empty()) lines.push_back(L"  logswitch.ini: " + report.switchFileProblem);
        } else {
            lines.push_back(L"  no " + Escaped(report.switchFile));
        }
        // What the other keys do matters only while logging is on.
        if (report.logging && !report.timestampsText.empty())
            lines.push_back(keys.timestamps ? L"  lines carry a time (timestamps=" + Escaped(report.timestampsText) + L")"
                                            : L"  lines carry no time (timestamps=" + Escaped(report.timestampsText) + L")");
        if (report.logging && !report.maxSizeText.empty())
            lines.push_back(keys.maxSizeMB != 0
                                ? L"  size limit " + std::to_wstring(keys.maxSizeMB) + L" MB (maxsize=" +
                                      Escaped(report.maxSizeText) + L")"
                                : L"  no size limit: maxsize=" + Escaped(report.maxSizeText) +
                                      L" is not a whole number of megabytes from 1 to 4095");
    }

    lines.push_back(report.logs.empty() ? L"Log files: none" : L"Log files, newest first:");
    for (const LogFileFacts& file : report.logs)
        lines.push_back(L"  " + LocalSeconds(file.lastWrite) + L"  " + std::to_wstring(file.size) + L" bytes  " +
                        Escaped(report.dataDirectory + L"\\" + file.name));
    return lines;
}

}  // namespace upgradelogctl
