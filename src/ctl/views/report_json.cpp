// upgradelogctl.exe: ReportJson, the JSON of status --json.
#include "ctl/escaping.h"
#include "ctl/keys_shown.h"
#include "ctl/views/views.h"
#include "datadir/data_files.h"

namespace upgradelogctl {

using upgradelog::InstallSource;

std::string ReportJson(const Report& report) {
    const auto text = [](const std::wstring& value) { return JsonString(value); };
    const auto textOrNull = [&](bool present, const std::wstring& value) { return present ? text(value) : "null"; };
    const upgradelog::LogSettings& keys = report.settings;
    std::string json = "{";
    json += "\"installDirectory\": " + textOrNull(report.found, report.installDirectory);
    json += ", \"installSource\": " + std::string(!report.found                             ? "null"
                                                  : report.source == InstallSource::Registry ? "\"registry\""
                                                                                             : "\"toolFolder\"");
    json += ", \"registryView\": " + std::string(report.view == KEY_WOW64_32KEY   ? "\"32-bit\""
                                                  : report.view == KEY_WOW64_64KEY ? "\"64-bit\""
                                                                                   : "\"only\"");
    json += ", \"uncertain\": " + textOrNull(report.uncertain, WhyUncertain(report));
    json += ", \"dataDirectory\": " + textOrNull(report.found, report.dataDirectory);
    json += ", \"dataDirectoryExists\": " + std::string(report.dataDirectoryExists ? "true" : "false");
    json += ", \"logging\": " + std::string(report.logging ? "true" : "false");
    json += ", \"reason\": " + text(WhyLogging(report));
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k) {
        const upgradelog::LogKey key = upgradelog::KeyAt(k);
        if (upgradelog::RowOf(key).json != nullptr)
            json += ", \"" + std::string(upgradelog::RowOf(key).json) + "\": " + KeyValue(key, keys, report.keyTexts[k]).json;
    }
    json += ", \"policyKey\": " + text(PolicyKeyShown());
    std::string policy;
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k)
        if (report.policy.present[k])
            policy += (policy.empty() ? "\"" : ", \"") + Utf8(upgradelog::kLogKeys[k].name) +
                      "\": " + std::to_string(report.policy.value[k]);
    // A value the DLL ignores: its type and size, and its number when it is
    // a REG_DWORD of no meaning for its key.
    for (const Report::IgnoredPolicyValue& value : report.policyIgnored)
        policy += (policy.empty() ? "\"" : ", \"") + Utf8(upgradelog::kLogKeys[value.key].name) +
                  "\": {\"type\": " + text(RegistryTypeShown(value.type)) + ", \"bytes\": " +
                  std::to_string(value.bytes) +
                  (value.why == Report::IgnoredPolicyValue::Why::NoMeaning
                       ? ", \"value\": " + std::to_string(value.number)
                       : std::string()) +
                  ", \"ignored\": true}";
    json += ", \"policy\": " + (report.policyRead == S_OK ? "{" + policy + "}" : std::string("null"));
    json += ", \"sources\": {";
    for (size_t k = 0; k < upgradelog::kLogKeyCount; ++k) {
        const Report::Source source = report.sources[k];
        json += (k ? ", \"" : "\"") + Utf8(upgradelog::kLogKeys[k].name) + "\": " +
                (source == Report::Source::Policy ? "\"policy\""
                 : source == Report::Source::File ? "\"file\""
                                                  : "\"default\"");
    }
    json += "}";
    json += ", \"logs\": [";
    for (size_t i = 0; i < report.logs.size(); ++i) {
        const LogFileFacts& file = report.logs[i];
        json += std::string(i ? ", " : "") + "{\"name\": " + text(file.name) + ", \"size\": " +
                std::to_string(file.size) + ", \"lastWrite\": " + text(IsoUtc(file.lastWrite)) + "}";
    }
    json += "], \"logsListed\": " + std::string(report.logsListed ? "true" : "false");
    json += ", \"whyLogsNotListed\": " + textOrNull(!report.logsListed, WhyNotListed(report));
    json += ", \"otherFiles\": [";
    for (size_t i = 0; i < report.otherFiles.size(); ++i) json += (i ? ", " : "") + text(report.otherFiles[i]);
    json += "], \"warnings\": [";
    // Every problem status names, in its words.
    std::vector<std::wstring> warnings;
    ReportLines(report, &warnings);
    for (size_t i = 0; i < warnings.size(); ++i) json += (i ? ", " : "") + text(warnings[i]);
    return json + "]}\n";
}

}  // namespace upgradelogctl
