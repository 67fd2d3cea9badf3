// upgradelog.dll and upgradelogctl.exe (upgradelog_text): SameLogSettings,
// made from the keys' table, CheckValueText, and ParseChoice, a choice
// key's reader's word.
// A file of their own: the linker takes a file of the library into the DLL
// only for what the DLL calls, and the 64-bit linker keeps every function
// of a file it takes, called or not.
#include "text/log_keys.h"

#include "text/switch_text.h"

namespace upgradelog {

// Each key's field compared, the one its row names (a Text key has none).
bool SameLogSettings(const LogSettings& a, const LogSettings& b) {
    for (const LogKeyRow& row : kLogKeyRows) {
        if (row.flag != nullptr && a.*row.flag != b.*row.flag) return false;
        if (row.number != nullptr && a.*row.number != b.*row.number) return false;
        if (row.duration != nullptr && a.*row.duration != b.*row.duration) return false;
        if (row.durationTime != nullptr && a.*row.durationTime != b.*row.durationTime) return false;
        if (row.choice != nullptr && a.*row.choice != b.*row.choice) return false;
    }
    return true;
}

ValueTextFault CheckValueText(const wchar_t* text, std::size_t length) {
    if (length == 0) return ValueTextFault::Empty;
    if (length >= kLogValueCapacity) return ValueTextFault::TooLong;
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] < 0x20 || text[i] > 0x7E) return ValueTextFault::NotPrintableAscii;
    if (text[0] == L' ' || text[length - 1] == L' ') return ValueTextFault::BlankAtAnEnd;
    const ValueRange range = WithoutQuotes(length, text[0], text[length - 1]);
    if (range.end - range.begin != length) return ValueTextFault::Quoted;
    return ValueTextFault::None;
}

bool ParseChoice(const wchar_t* text, const wchar_t* words, std::uint8_t& index) {
    index = 0;
    if (text == nullptr || words == nullptr || *text == L'\0') return false;
    std::uint8_t number = 1;
    for (const wchar_t* word = words;; ++number) {
        std::size_t i = 0;
        for (; text[i] != L'\0' && word[i] != L'\0' && word[i] != L'|'; ++i) {
            const wchar_t c = text[i];
            if ((c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c) != word[i]) break;
        }
        if (text[i] == L'\0' && (word[i] == L'\0' || word[i] == L'|')) {
            index = number;
            return true;
        }
        while (*word != L'\0' && *word != L'|') ++word;
        if (*word == L'\0') return false;
        ++word;
    }
}

}  // namespace upgradelog
