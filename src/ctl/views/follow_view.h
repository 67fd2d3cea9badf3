// upgradelogctl.exe: what follow shows of the logs' units and of what
// happens to the logs, as lines for people or one JSON object a line for
// scripts. The logs' text is untrusted: every control character is shown
// escaped, never sent to the terminal as it is.
#pragma once

#include <cstdint>
#include <string>

#include "ctl/files/log_follower.h"
#include "ctl/formats/log_units.h"

namespace upgradelogctl {

// A unit shown as text:
//   plain line  "[4480] copying app.exe"
//   record      "[4480] 2026-12-19 14:30:45.123 UTC setup.exe (thread 4480) error: disk full"
//               (the offset as written when it is not +000: "14:30:45.123-060")
//   a change    "[4480] -- upgrade_4480.log was deleted"
// As JSON (--json), in ASCII, the rest as \uXXXX:
//   {"log":"upgrade_4480.log","pid":4480,"text":"copying app.exe"}
//   {"log":"upgrade_4480.log","pid":4480,"date":"2026-12-19","time":"14:30:45.123+000",
//    "component":"setup.exe","type":"error","thread":"4480","text":"disk full"}
//   {"log":"upgrade_4480.log","pid":4480,"event":"deleted"}
// (each on one line). A long unit is written in parts as its text arrives,
// so no line of any length is held whole.
class FollowView : public FollowOutput {
public:
    explicit FollowView(bool json) : json_(json), pieces_(nullptr) {}
    void Begin(const std::wstring& name, std::uint32_t pid, const UnitShape& shape) override;
    void Text(const char* bytes, std::size_t n) override;
    void End(bool whole) override;
    void Change(const std::wstring& name, std::uint32_t pid, LogChange change, HRESULT why) override;

private:
    void Flush(bool last);
    bool json_;
    TextPieces pieces_;
    std::wstring line_;    // text mode: the line so far
    std::string object_;   // JSON mode: the object so far
};

// How a change is said, as the end of "upgrade_12.log ...": "was deleted".
std::wstring SaidOfChange(LogChange change, HRESULT why);

}  // namespace upgradelogctl
