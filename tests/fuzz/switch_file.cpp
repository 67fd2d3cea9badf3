// The switch reader, from the bytes of logswitch.ini to the decision: any
// bytes any user may write, read inside the entry routine of elevated
// programs. Properties: the bytes fed in any chunks give what they give
// whole; a text of plain ASCII reads the same with a UTF-8 mark or as
// UTF-16 with its mark; a key's text fits the reader's buffer; a size
// limit is one the DLL can take.
#include <string>
#include <vector>

#include "text/switch_parser.h"
#include "fuzz_input.h"

namespace {

using upgradelog::LogSettings;
using upgradelog::SwitchFileKeys;
using upgradelog::SwitchKeyValue;

std::string Shown(const std::uint8_t* data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof(hex), "%02X ", data[i]);
        text += hex;
    }
    return text;
}

// What a reading comes to: the decision's inputs and each key's text.
struct Outcome {
    bool text;
    LogSettings settings;
    std::wstring keyTexts;
    bool operator==(const Outcome& other) const {
        return text == other.text && upgradelog::SameLogSettings(settings, other.settings) &&
               keyTexts == other.keyTexts;
    }
};

Outcome OutcomeOf(bool text, const SwitchFileKeys& keys) {
    Outcome outcome{text, {}, {}};
    LogSettings& settings = outcome.settings;
    upgradelog::SettingsFromKeys(keys, settings);
    for (const SwitchKeyValue& key : keys.values) {
        wchar_t value[upgradelog::kSwitchValueCapacity];
        const std::size_t length = upgradelog::KeyText(key, value, upgradelog::kSwitchValueCapacity);
        FUZZ_CHECK(length < upgradelog::kSwitchValueCapacity && value[length] == L'\0', "a key's text overran");
        outcome.keyTexts += L" [" + std::wstring(value) + L"]";
    }
    FUZZ_CHECK(settings.maxSizeMB <= 4095, "a size limit past 4095 MB");
    return outcome;
}

// The lead bytes of code page 932, for inputs read as that code page.
const std::uint8_t* lead = nullptr;

Outcome Read(const std::vector<std::uint8_t>& bytes) {
    SwitchFileKeys keys;
    const bool text = upgradelog::ParseSwitchFile(bytes.data(), bytes.size(), keys, lead);
    return OutcomeOf(text, keys);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses how the rest is cut into chunks, and, by its
    // top bit, whether it is read as code page 932.
    const unsigned cut = data[0] % 17 + 1;
    static const std::uint8_t cp932[upgradelog::kLeadByteRangesBytes] = {0x81, 0x9F, 0xE0, 0xFC};
    lead = data[0] >= 0x80 ? cp932 : nullptr;
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    const Outcome whole = Read(bytes);

    upgradelog::SwitchFileParser parser(lead);
    for (std::size_t at = 0; at < bytes.size(); at += cut)
        parser.Feed(bytes.data() + at, std::min<std::size_t>(cut, bytes.size() - at));
    SwitchFileKeys keys;
    const bool text = parser.Finish(keys);
    FUZZ_CHECK(OutcomeOf(text, keys) == whole, Shown(data, size) + ": read in chunks of " + std::to_string(cut));

    // Plain ASCII (no zero, no byte over 0x7F, no mark of its own) in the
    // other two encodings.
    bool ascii = !bytes.empty();
    for (std::uint8_t byte : bytes) ascii = ascii && byte != 0 && byte < 0x80;
    if (!ascii) return 0;
    std::vector<std::uint8_t> utf8 = {0xEF, 0xBB, 0xBF}, utf16 = {0xFF, 0xFE};
    for (std::uint8_t byte : bytes) {
        utf8.push_back(byte);
        utf16.push_back(byte);
        utf16.push_back(0);
    }
    FUZZ_CHECK(Read(utf8) == whole, Shown(data, size) + ": with a UTF-8 mark");
    FUZZ_CHECK(Read(utf16) == whole, Shown(data, size) + ": as UTF-16");
    return 0;
}
