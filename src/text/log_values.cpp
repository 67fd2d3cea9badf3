// upgradelogctl.exe and the tests (upgradelog_text): SameLogSettings, made
// from the keys' rows, and CheckValueText. A file apart from the DLL's: the
// 64-bit linker keeps every function of a file it takes, and the rows a
// function here walks would bring every text of the tool with them.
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

}  // namespace upgradelog
