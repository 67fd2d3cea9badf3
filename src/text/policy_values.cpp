// upgradelog.dll and upgradelogctl.exe: ApplyPolicy.
#include "text/policy_values.h"

namespace upgradelog {

void ApplyPolicy(const PolicyValues& policy, LogSettings& settings) {
    for (std::size_t k = 0; k < kLogKeyCount; ++k) {
        if (!policy.present[k]) continue;
        // The value as decimal text, read as the file's text of the key is.
        wchar_t text[11];  // 4294967295
        std::size_t length = 0;
        std::uint32_t rest = policy.value[k];
        do {
            ++length;
            rest /= 10;
        } while (rest != 0);
        text[length] = L'\0';
        rest = policy.value[k];
        for (std::size_t i = length; i-- > 0; rest /= 10) text[i] = static_cast<wchar_t>(L'0' + rest % 10);
        kLogKeys[k].read(text, settings);
    }
    // A policy lasts until it is removed.
    if (policy.Decides(LogKey::Upgrade)) {
        settings.until = UntilKey::Absent;
        settings.untilTime = 0;
    }
}

}  // namespace upgradelog
