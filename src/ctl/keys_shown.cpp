// upgradelogctl.exe: KeyValue, what each key of [log] set, as status shows it.
#include "ctl/keys_shown.h"

#include "ctl/escaping.h"
#include "ctl/times.h"

namespace upgradelogctl {

using upgradelog::LogKey;

KeyValueShown KeyValue(LogKey key, const upgradelog::LogSettings& settings) {
    KeyValueShown shown;
    switch (key) {
    case LogKey::Upgrade:
        if (settings.upgrade != 0) shown.text = std::to_wstring(settings.upgrade);
        shown.json = std::to_string(settings.upgrade);
        break;
    case LogKey::Until:
        if (settings.until == upgradelog::UntilKey::Valid) shown.text = UntilText(settings.untilTime);
        shown.json = shown.text.empty() ? "null" : JsonString(shown.text);
        break;
    case LogKey::Timestamps:
        if (settings.timestamps) shown.text = L"1";
        shown.json = settings.timestamps ? "true" : "false";
        break;
    case LogKey::Flush:
        if (settings.flush) shown.text = L"1";
        shown.json = settings.flush ? "true" : "false";
        break;
    case LogKey::MaxSize:
        if (settings.maxSizeMB != 0) shown.text = std::to_wstring(settings.maxSizeMB);
        shown.json = shown.text.empty() ? "null" : std::to_string(settings.maxSizeMB);
        break;
    case LogKey::Format:
        if (settings.format == upgradelog::LineFormat::Cmtrace) shown.text = L"cmtrace";
        shown.json = settings.format == upgradelog::LineFormat::Cmtrace ? "\"cmtrace\"" : "\"plain\"";
        break;
    }
    return shown;
}

}  // namespace upgradelogctl
