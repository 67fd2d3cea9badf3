// upgradelogctl.exe: KindRules, what each kind of [log] key does in the
// tool, and KeyValue, a key's value as status shows it.
#include "ctl/keys_shown.h"

#include "ctl/escaping.h"

namespace upgradelogctl {

using upgradelog::LogKey;
using upgradelog::LogKeyKind;
using upgradelog::LogKeyRow;
using upgradelog::LogSettings;
using upgradelog::UntilKey;

namespace {

// "one of plain or cmtrace"
std::wstring Listed(const wchar_t* words) {
    std::wstring text = L"one of ", all = words;
    for (size_t start = 0, n = 0; start <= all.size(); ++n) {
        const size_t end = std::min(all.find(L'|', start), all.size());
        const bool last = end == all.size();
        text += (n == 0 ? L"" : last ? L" or " : L", ") + all.substr(start, end - start);
        start = end + 1;
    }
    return text;
}

std::wstring NoValue(const LogKeyRow&) { return std::wstring(); }

// A number's option: its decimal text, blanks and leading zeros aside,
// which the key's own reader reads as that number, within the row's range
// ("30x" is no number, though a leading-number reader would take 30).
bool AcceptsNumber(const LogKeyRow& row, const std::wstring& text, OptionValue& value, std::wstring&) {
    const size_t begin = text.find_first_not_of(L' '), end = text.find_last_not_of(L' ');
    if (begin == std::wstring::npos) return false;
    std::wstring digits = text.substr(begin, end + 1 - begin);
    digits.erase(0, std::min(digits.find_first_not_of(L'0'), digits.size() - 1));
    LogSettings read;
    if (row.read == nullptr || !row.read(text.size() < upgradelog::kLogValueCapacity ? text.c_str() : nullptr, read))
        return false;
    const std::uint32_t number = read.*row.number;
    if (number < row.range.least || number > row.range.most || std::to_wstring(number) != digits) return false;
    value.number = number;
    return true;
}

bool AcceptsDuration(const LogKeyRow&, const std::wstring& text, OptionValue& value, std::wstring&) {
    return ParseDuration(text, kTicksPerHour, false, value.ticks);
}

// A text: one upgradelog::CheckValueText lets through, the rule the [log]
// editor writes by.
bool AcceptsText(const LogKeyRow&, const std::wstring& text, OptionValue&, std::wstring& why) {
    using Fault = upgradelog::ValueTextFault;
    const Fault fault = upgradelog::CheckValueText(text.c_str(), text.size());
    if (fault == Fault::NotPrintableAscii)
        for (const wchar_t c : text)
            if (c < 0x20 || c > 0x7E) {
                why = L"\"" + Escaped(std::wstring(1, c)) +
                      L"\" is not printable ASCII, and logswitch.ini may be an ANSI file, which each machine reads "
                      L"in its own code page";
                break;
            }
    return fault == Fault::None;
}

bool AcceptsChoice(const LogKeyRow& row, const std::wstring& text, OptionValue& value, std::wstring&) {
    std::uint8_t index = 0;
    if (!upgradelog::ParseChoice(text.c_str(), row.words, index)) return false;
    value.number = index;
    return true;
}

bool AcceptsNothing(const LogKeyRow&, const std::wstring&, OptionValue&, std::wstring&) { return true; }

KeyValueShown ShowsFlag(const LogKeyRow&, const KeyReading& reading, const std::wstring&) {
    return {reading.set ? L"1" : L"", reading.set ? "true" : "false"};
}
KeyValueShown ShowsNumber(const LogKeyRow&, const KeyReading& reading, const std::wstring&) {
    if (!reading.set) return {L"", "null"};
    return {std::to_wstring(reading.number), std::to_string(reading.number)};
}
KeyValueShown ShowsDuration(const LogKeyRow&, const KeyReading& reading, const std::wstring&) {
    if (!reading.set) return {L"", "null"};
    const std::wstring text = UntilText(reading.number);
    return {text, JsonString(text)};
}
KeyValueShown ShowsText(const LogKeyRow&, const KeyReading&, const std::wstring& written) {
    // As the DLL would take it: a value fits kLogValueCapacity.
    if (written.empty() || written.size() >= upgradelog::kLogValueCapacity) return {L"", "null"};
    return {written, JsonString(written)};
}
KeyValueShown ShowsChoice(const LogKeyRow& row, const KeyReading& reading, const std::wstring&) {
    const std::wstring word = reading.set ? ChoiceWord(row.words, reading.number) : std::wstring();
    return {word, word.empty() ? "null" : JsonString(word)};
}

}  // namespace

const KindRules& RulesOf(LogKeyKind kind) {
    static const KindRules kFlag = {
        .takes = NoValue,
        .accepts = AcceptsNothing,
        .writes = [](const LogKeyRow&, const OptionValue&, FileTimeTicks) { return std::wstring(L"1"); },
        .reads = [](const LogKeyRow& row, const LogSettings& settings) { return KeyReading{settings.*row.flag, 1}; },
        .shows = ShowsFlag,
    };
    static const KindRules kNumber = {
        .takes = [](const LogKeyRow& row) { return RowText(row, L"{takes}"); },
        .accepts = AcceptsNumber,
        .writes = [](const LogKeyRow&, const OptionValue& value, FileTimeTicks) {
            return std::to_wstring(value.number);
        },
        .reads = [](const LogKeyRow& row, const LogSettings& settings) {
            return KeyReading{settings.*row.number != 0, settings.*row.number};
        },
        .shows = ShowsNumber,
    };
    static const KindRules kDuration = {
        .takes = [](const LogKeyRow&) { return std::wstring(L"hours or days, like 12h or 2d"); },
        .accepts = AcceptsDuration,
        .writes = [](const LogKeyRow&, const OptionValue& value, FileTimeTicks now) {
            return UntilText(now + value.ticks);
        },
        .reads = [](const LogKeyRow& row, const LogSettings& settings) {
            return KeyReading{settings.*row.duration == UntilKey::Valid, settings.*row.durationTime};
        },
        .shows = ShowsDuration,
    };
    static const KindRules kText = {
        .takes = [](const LogKeyRow&) {
            return L"a text of up to " + std::to_wstring(upgradelog::kLogValueCapacity - 1) +
                   L" characters of printable ASCII without blanks or quotes around it";
        },
        .accepts = AcceptsText,
        .writes = [](const LogKeyRow&, const OptionValue& value, FileTimeTicks) { return value.text; },
        .reads = [](const LogKeyRow&, const LogSettings&) { return KeyReading{}; },
        .shows = ShowsText,
    };
    static const KindRules kChoice = {
        .takes = [](const LogKeyRow& row) { return Listed(row.words); },
        .accepts = AcceptsChoice,
        .writes = [](const LogKeyRow& row, const OptionValue& value, FileTimeTicks) {
            return ChoiceWord(row.words, value.number);
        },
        .reads = [](const LogKeyRow& row, const LogSettings& settings) {
            return KeyReading{settings.*row.choice != 0, settings.*row.choice};
        },
        .shows = ShowsChoice,
    };
    switch (kind) {
    case LogKeyKind::Flag:
        return kFlag;
    case LogKeyKind::Number:
        return kNumber;
    case LogKeyKind::Duration:
        return kDuration;
    case LogKeyKind::Text:
        return kText;
    case LogKeyKind::Choice:
        return kChoice;
    }
    return kText;
}

KeyReading ReadingOf(LogKey key, const LogSettings& settings) {
    const LogKeyRow& row = upgradelog::RowOf(key);
    return RulesOf(row.kind).reads(row, settings);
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

std::wstring RowText(const LogKeyRow& row, const wchar_t* text) {
    if (text == nullptr) return std::wstring();
    const std::wstring range = std::to_wstring(row.range.least) + L" to " + std::to_wstring(row.range.most);
    const std::wstring takes = L"a whole number of " + std::wstring(row.unit ? row.unit : L"") + L" from " +
                               std::to_wstring(row.range.least) + L" to " + std::to_wstring(row.range.most);
    std::wstring filled = text;
    for (const auto& [mark, with] : {std::make_pair(std::wstring(L"{takes}"), takes),
                                     std::make_pair(std::wstring(L"{range}"), range)})
        for (size_t at = filled.find(mark); at != std::wstring::npos; at = filled.find(mark, at + with.size()))
            filled.replace(at, mark.size(), with);
    return filled;
}

std::wstring FixArguments(LogKey key) {
    const LogKeyRow& row = upgradelog::RowOf(key);
    std::wstring arguments = L"on";
    if (row.option != nullptr) arguments += L" " + std::wstring(row.option);
    if (row.example != nullptr) arguments += L" " + std::wstring(row.example);
    return arguments;
}

KeyValueShown KeyValue(LogKey key, const LogSettings& settings, const std::wstring& written) {
    const LogKeyRow& row = upgradelog::RowOf(key);
    return RulesOf(row.kind).shows(row, ReadingOf(key, settings), written);
}

}  // namespace upgradelogctl
