// upgradelogctl.exe: KeyValue, what each key of [log] says, as status shows it,
// by the key's kind.
#include "ctl/keys_shown.h"

#include "ctl/escaping.h"
#include "ctl/times.h"

namespace upgradelogctl {

using upgradelog::LogKey;
using upgradelog::LogKeyKind;
using upgradelog::LogSettings;
using upgradelog::UntilKey;

// Each kind's field as a KeyReading (log_keys.h's field column). The
// braces refuse a field of another kind's type.
#define UPGRADELOGCTL_READING_Flag(field) KeyReading{settings.field, 1}
#define UPGRADELOGCTL_READING_Number(field) KeyReading{settings.field != 0, std::uint64_t{settings.field}}
#define UPGRADELOGCTL_READING_Duration(field) \
    KeyReading{settings.field == UntilKey::Valid, std::uint64_t{settings.field##Time}}
#define UPGRADELOGCTL_READING_Choice(field) KeyReading{settings.field != 0, std::uint64_t{settings.field}}
#define UPGRADELOGCTL_READING_Text(field) KeyReading{}

KeyReading ReadingOf(LogKey key, const LogSettings& settings) {
    switch (key) {
#define UPGRADELOGCTL_READING(id, name, kind, field, ...) \
    case LogKey::id:                                      \
        return UPGRADELOGCTL_READING_##kind(field);
        UPGRADELOG_LOG_KEYS(UPGRADELOGCTL_READING)
#undef UPGRADELOGCTL_READING
    }
    return KeyReading{};
}

std::wstring WrittenText(const upgradelog::SwitchKeyValue& value) {
    wchar_t text[upgradelog::kSwitchValueCapacity];
    upgradelog::KeyText(value, text, upgradelog::kSwitchValueCapacity);
    return text;
}

std::wstring ChoiceWord(const wchar_t* words, std::uint64_t index) {
    const std::wstring all = words != nullptr ? words : L"";
    size_t start = 0;
    for (std::uint64_t i = 1; i < index && start != std::wstring::npos; ++i) {
        start = all.find(L'|', start);
        if (start != std::wstring::npos) ++start;
    }
    if (index == 0 || start == std::wstring::npos) return std::wstring();
    return all.substr(start, all.find(L'|', start) - start);
}

KeyValueShown ValueOfKind(LogKeyKind kind, const wchar_t* words, const KeyReading& reading,
                          const std::wstring& written) {
    KeyValueShown shown;
    switch (kind) {
    case LogKeyKind::Flag:
        if (reading.set) shown.text = L"1";
        shown.json = reading.set ? "true" : "false";
        break;
    case LogKeyKind::Number:
        if (reading.set) shown.text = std::to_wstring(reading.number);
        shown.json = reading.set ? std::to_string(reading.number) : "null";
        break;
    case LogKeyKind::Duration:
        if (reading.set) shown.text = UntilText(reading.number);
        shown.json = reading.set ? JsonString(shown.text) : "null";
        break;
    case LogKeyKind::Text:
        // As the DLL would take it: a value fits kLogValueCapacity.
        if (written.size() < upgradelog::kLogValueCapacity) shown.text = written;
        shown.json = shown.text.empty() ? "null" : JsonString(shown.text);
        break;
    case LogKeyKind::Choice:
        if (reading.set) shown.text = ChoiceWord(words, reading.number);
        shown.json = shown.text.empty() ? "null" : JsonString(shown.text);
        break;
    }
    return shown;
}

std::wstring FixArguments(LogKey key) {
    const KeyTexts& texts = TextsOf(key);
    std::wstring arguments = L"on";
    if (texts.option != nullptr) arguments += L" " + std::wstring(texts.option);
    if (texts.example != nullptr) arguments += L" " + std::wstring(texts.example);
    return arguments;
}

KeyValueShown KeyValue(LogKey key, const LogSettings& settings, const std::wstring& written) {
    return ValueOfKind(TextsOf(key).kind, TextsOf(key).words, ReadingOf(key, settings), written);
}

}  // namespace upgradelogctl
