// upgradelogctl.exe: ReportLines, the text of status.
#include "ctl/escaping.h"
#include "ctl/keys_shown.h"
#include "ctl/results.h"
#include "ctl/views/views.h"

namespace upgradelogctl {

using upgradelog::InstallSource;
using upgradelog::LogKey;
using upgradelog::UntilKey;

namespace {

// `text` with "{key}" and "{value}" put in.
std::wstring Filled(std::wstring text, const std::wstring& key, const std::wstring& value) {
    for (const auto& [mark, with] : {std::make_pair(std::wstring(L"{key}"), key), std::make_pair(std::wstring(L"{value}"), value)})
        for (size_t at = text.find(mark); at != std::wstring::npos; at = text.find(mark, at + with.size()))
            text.replace(at, mark.size(), with);
    return text;
}

// The machine's policy, and where each key's value comes from; what is
// wrong with it in `problems` too (when given), as ReportLines says.
std::vector<std::wstring> PolicyLines(const Report& report, std::vector<std::wstring>* problems) {
    std::vector<std::wstring> lines;
    std::wstring set;
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k)
        if (report.policy.present[k]) set += (set.empty() ? L"" : L", ") + PolicyValueShown(report.policy, k);
    const std::wstring key = PolicyKeyShown();
    if (report.policyRead == upgradelog::kNoPolicyKey)
        lines.push_back(L"Policy: no " + key + L", so logswitch.ini decides every key");
    else if (FAILED(report.policyRead)) {
        lines.push_back(L"Policy: " + key + L" cannot be read (" + ReasonForResult(report.policyRead) +
                        L"), so upgradelog.dll goes by logswitch.ini alone");
        if (problems != nullptr) problems->push_back(lines.back());
    }
    else
        lines.push_back(L"Policy: " + key + (set.empty() ? L" is there, but sets no key" : L" sets " + set));
    for (const Report::IgnoredPolicyValue& value : report.policyIgnored) {
        lines.push_back(L"  " + IgnoredPolicyValueShown(value));
        if (problems != nullptr) problems->push_back(IgnoredPolicyValueShown(value));
    }
    lines.push_back(L"Where each key of [log] comes from:");
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k) {
        const LogKey id = upgradelog::KeyAt(k);
        const std::wstring name = upgradelog::kLogKeys[k].name;
        const Report::Source source = report.SourceOf(id);
        lines.push_back(
            L"  " + name + L": " +
            (source == Report::Source::Default ? L"not set"
             : source == Report::Source::File  ? L"logswitch.ini (" + name + L"=" + Escaped(report.keyTexts[k]) + L")"
             : report.policy.present[k] ? L"the machine's policy (" + PolicyValueShown(report.policy, k) + L")"
                 : L"the machine's policy: its upgrade has no end" +
                       (report.keyTexts[k].empty() ? std::wstring()
                                                   : L" (" + name + L"=" + Escaped(report.keyTexts[k]) +
                                                         L" in logswitch.ini is not used)")));
    }
    return lines;
}

}  // namespace

std::vector<std::wstring> ReportLines(const Report& report, std::vector<std::wstring>* problems) {
    std::vector<std::wstring> lines;
    // A line that names something wrong: in `problems` too, as the line
    // without its indent (`unescaped` for a sentence whose text JSON
    // escapes itself).
    const auto problem = [&](const std::wstring& line, const std::wstring& unescaped = std::wstring()) {
        lines.push_back(line);
        if (problems != nullptr)
            problems->push_back(!unescaped.empty() ? unescaped : line.substr(line.find_first_not_of(L' ')));
    };
    // Placement first: it may make everything below beside the point.
    for (const std::wstring& warning : PlacementWarnings(report)) problem(L"Warning: " + Escaped(warning), warning);
    if (report.uncertain)
        problem(L"Uncertain: " + Escaped(WhyUncertain(report)) +
                L". Until then on, off, collect and clean change nothing, and what follows is what this "
                L"program's own view names");
    if (!report.found) {
        problem(L"Installation directory: none (" + WhyNotFound(report) + L")");
        lines.push_back(L"  AppPath read in the registry view " + WhyThisView(report.registry));
    } else {
        lines.push_back(L"Installation directory: " + Escaped(report.installDirectory));
        if (report.source == InstallSource::Registry)
            lines.push_back(L"  from the AppPath value under " + report.registryKeyShown);
        else if (report.appPath.present && report.appPath.problem != Report::AppPathValue::Problem::None)
            lines.push_back(L"  this program's folder: the AppPath value \"" + Escaped(AppPathShown(report.appPath)) +
                            L"\" under " + report.registryKeyShown + L" is not used, since " +
                            WhyAppPathNotUsed(report.appPath));
        else
            lines.push_back(L"  this program's folder: no AppPath value under " + report.registryKeyShown);
        lines.push_back(L"  AppPath read in the registry view " + WhyThisView(report.registry));
        const std::wstring dataLine =
            L"Data directory: " + Escaped(report.dataDirectory) +
            (report.dataDirectoryIsFile ? L" (refused: " + std::wstring(kFileAtDataDirectory) + L")"
             : !report.dataDirectoryExists && (report.toolAlone || report.uncertain) ? L" (missing)"
             : !report.dataDirectoryExists
                 ? L" (missing: " + ToolCommandQuoted(report.toolStart, L"on") +
                       L" makes it, and so does the next program that loads the DLL)"
             : report.dataDirectoryLinked ? L" (refused: " + std::wstring(kLinkedDataDirectory) + L")"
             : report.dataDirectoryHeld   ? L" (held by another program)"
                                          : L"");
        // Missing is no fault: on makes it, and so does the next load.
        if (report.dataDirectoryIsFile ||
            (report.dataDirectoryExists && (report.dataDirectoryLinked || report.dataDirectoryHeld)))
            problem(dataLine);
        else
            lines.push_back(dataLine);

        const upgradelog::LogSettings& keys = report.settings;
        if (report.logging && keys.until == UntilKey::Valid)
            lines.push_back(L"Logging: on until " + LocalMinutes(keys.untilTime) + L" (local time, in " +
                            Duration(keys.untilTime - Now()) + L")");
        else
            lines.push_back(std::wstring(L"Logging: ") + (report.logging ? L"on" : L"off") + L" (" +
                            Escaped(WhyLogging(report)) + L")");
        if (report.switchFileExists) {
            lines.push_back(L"  in " + Escaped(report.switchFile) +
                            (report.Text(LogKey::Upgrade).empty()
                                 ? L""
                                 : L": [log] upgrade=" + Escaped(report.Text(LogKey::Upgrade))));
            if (!SwitchFileProblem(report).empty()) problem(L"  logswitch.ini: " + SwitchFileProblem(report));
        } else {
            lines.push_back(L"  no " + Escaped(report.switchFile));
        }
        // What the other keys do matters only while logging is on.
        for (size_t k = 0; k < upgradelog::kLogKeyCount && report.logging; ++k) {
            const LogKey key = upgradelog::KeyAt(k);
            const upgradelog::LogKeyRow& texts = upgradelog::RowOf(key);
            const bool byPolicy = report.policy.present[k];
            if (texts.shown == nullptr || (!byPolicy && report.keyTexts[k].empty())) continue;
            const std::wstring value = KeyValue(key, keys, report.keyTexts[k]).text;
            // The policy's 0 (or more than the most) is its way of saying no limit, not a mistake.
            if (byPolicy && value.empty() && key == LogKey::MaxSize) {
                lines.push_back(L"  no size limit (the machine's policy)");
                continue;
            }
            const std::wstring line = RowText(texts, value.empty() ? texts.shownNot : texts.shown);
            if (line.empty()) continue;  // a key without a line for a text that is no value
            const std::wstring written = byPolicy ? PolicyValueShown(report.policy, k) + L" in the machine's policy"
                                                  : std::wstring(texts.name) + L"=" + Escaped(report.keyTexts[k]);
            lines.push_back(L"  " + Filled(line, written, Escaped(value)));
        }
        // A record carries its time and thread already.
        if (report.logging && keys.timestamps && keys.format == upgradelog::kFormatCmtrace)
            problem(L"  timestamps adds no time of its own to a CMTrace record, which carries its time (UTC) "
                    L"and thread already");
        for (const Report::UnusedLine& line : report.unusedLines)
            problem(L"  logswitch.ini, line " + std::to_wstring(line.number) + L": " + Escaped(line.text) + L" " +
                    WhyUnused(line, report.toolStart));
        for (const std::wstring& line : PolicyLines(report, problems)) lines.push_back(line);
        if (report.logging)
            lines.push_back(L"  " + ToolCommandQuoted(report.toolStart, L"follow") +
                            L" shows every process's new lines as they are written");
    }

    // An empty list that was never read says nothing about the logs: never "none" then.
    if (!report.logsListed)
        problem(L"Log files: the data directory cannot be listed: " + WhyNotListed(report));
    else
        lines.push_back(report.logs.empty() ? L"Log files: none" : L"Log files, newest first:");
    for (const LogFileFacts& file : report.logs)
        lines.push_back(L"  " + LocalSeconds(file.lastWrite) + L"  " + std::to_wstring(file.size) + L" bytes  " +
                        Escaped(report.dataDirectory + L"\\" + file.name));
    if (!report.otherFiles.empty())
        lines.push_back(L"Not made by upgradelog.dll, though named like its logs (never counted, deleted or "
                        L"collected):");
    for (const std::wstring& name : report.otherFiles) lines.push_back(L"  " + EscapedAscii(name));
    return lines;
}

}  // namespace upgradelogctl
