// upgradelogctl.exe: ReportJson, the JSON of status --json.
#include "ctl/escaping.h"
#include "ctl/views/views.h"

namespace upgradelogctl {

using upgradelog::InstallSource;
using upgradelog::UntilKey;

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
    json += ", \"uncertain\": " + textOrNull(!report.uncertain.empty(), report.uncertain);
    json += ", \"dataDirectory\": " + textOrNull(report.found, report.dataDirectory);
    json += ", \"dataDirectoryExists\": " + std::string(report.dataDirectoryExists ? "true" : "false");
    json += ", \"logging\": " + std::string(report.logging ? "true" : "false");
    json += ", \"reason\": " + text(report.found ? report.reason : L"no installation directory: " + report.whyNotFound);
    json += ", \"until\": " + textOrNull(keys.until == UntilKey::Valid, UntilText(keys.untilTime));
    json += ", \"timestamps\": " + std::string(keys.timestamps ? "true" : "false");
    json += ", \"maxSizeMB\": " + (keys.maxSizeMB != 0 ? std::to_string(keys.maxSizeMB) : std::string("null"));
    json += ", \"logs\": [";
    for (size_t i = 0; i < report.logs.size(); ++i) {
        const LogFileFacts& file = report.logs[i];
        json += std::string(i ? ", " : "") + "{\"name\": " + text(file.name) + ", \"size\": " +
                std::to_string(file.size) + ", \"lastWrite\": " + text(IsoUtc(file.lastWrite)) + "}";
    }
    json += "], \"warnings\": [";
    for (size_t i = 0; i < report.warnings.size(); ++i) json += (i ? ", " : "") + text(report.warnings[i]);
    return json + "]}\n";
}

}  // namespace upgradelogctl
