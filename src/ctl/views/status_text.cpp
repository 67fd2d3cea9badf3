// upgradelogctl.exe: StatusText, the status.txt of collect's archive.
#include "ctl/escaping.h"
#include "ctl/views/views.h"

namespace upgradelogctl {

std::string StatusText(const Report& report, const MachineFacts& machine, const FILETIME& made, FileTimeTicks since,
                       const std::vector<LeftOut>& leftOut) {
    std::vector<std::wstring> lines = {
        L"upgradelog support bundle, made by upgradelogctl collect",
        L"Made: " + LocalSeconds(made) + L" local time (" + IsoUtc(made) + L")",
        L"Computer: " + Escaped(machine.computer),
        L"System: " + Escaped(machine.system),
        std::wstring(L"upgradelogctl ") + UPGRADELOG_VERSION + (Is64Bit() ? L", 64-bit" : L", 32-bit"),
        L"upgradelog.dll next to it: " + machine.dllVersion,
        since != 0 ? L"Logs: those last written in the last " + Duration(since) : L"Logs: all",
        L"",
    };
    for (const std::wstring& line : ReportLines(report)) lines.push_back(line);
    lines.push_back(L"");
    lines.push_back(leftOut.empty() ? L"Left out: none" : L"Left out:");
    for (const LeftOut& file : leftOut) lines.push_back(L"  " + Escaped(file.name) + L": " + file.why);
    std::wstring text;
    for (const std::wstring& line : lines) text += line + L"\r\n";
    return Utf8(text);
}

}  // namespace upgradelogctl
