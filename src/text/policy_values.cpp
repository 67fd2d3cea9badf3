// upgradelog.dll and upgradelogctl.exe: ApplyPolicy.
#include "text/policy_values.h"

namespace upgradelog {

bool PolicyValueUsable(LogKey key, std::uint32_t value) { return key != LogKey::Format || value <= 1; }

void ApplyPolicy(const PolicyValues& policy, LogSettings& settings) {
    for (std::size_t k = 0; k < kLogKeyCount; ++k) {
        if (!policy.present[k]) continue;
        // The value as decimal text, read as the file's text of the key is;
        // the digits are written from the end.
        wchar_t text[11];  // 4294967295
        wchar_t* digits = text + 10;
        *digits = L'\0';
        std::uint32_t rest = policy.value[k];
        do {
            *--digits = static_cast<wchar_t>(L'0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        kLogKeys[k].read(digits, settings);
    }
    // A policy lasts until it is removed.
    if (policy.Decides(LogKey::Upgrade)) {
        settings.until = UntilKey::Absent;
        settings.untilTime = 0;
    }
}

}  // namespace upgradelog
