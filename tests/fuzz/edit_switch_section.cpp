// EditSwitchSection on any bytes: it accepts exactly the encodings it can
// edit, keeps the file's encoding, adds no more than the lines it writes,
// and a second edit with the same keys changes nothing. Under libFuzzer's
// -timeout, with a seed of 64 KiB, it also stays linear in the file's size.
// Input: a flags byte (bit i: key i is set, else removed), then the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ctl/formats/switch_editor.h"
#include "fuzz_input.h"

using upgradelogctl::DetectSwitchFileEncoding;
using upgradelogctl::EditSwitchSection;
using upgradelogctl::SwitchFileEncoding;
using upgradelogctl::SwitchKey;

namespace {

// The first bytes, each as one character, for a failure's message.
std::string Shown(const std::string& bytes) {
    std::wstring shown;
    for (std::size_t i = 0; i < bytes.size() && i < 200; ++i) shown += static_cast<unsigned char>(bytes[i]);
    return fuzz::Show(shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned flags = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<SwitchKey> all = {
        {L"upgrade", std::wstring(L"1")},
        {L"until", std::wstring(L"2026-12-16T10:32:05Z")},
        {L"timestamps", std::wstring(L"1")},
        {L"maxsize", std::wstring(L"50")},
    };
    std::vector<SwitchKey> keys;
    std::size_t written = 0;  // the most the set keys' lines and a header add
    for (std::size_t i = 0; i < all.size(); ++i) {
        keys.push_back({all[i].name, (flags >> i) & 1 ? all[i].value : std::nullopt});
        if (keys.back().value) written += 2 * (all[i].name.size() + keys.back().value->size() + 3);
    }
    written += 2 * (sizeof("[log]") + 2) + 4;  // a header, and a line end for a last line without one

    const SwitchFileEncoding encoding = DetectSwitchFileEncoding(bytes);
    std::string edited;
    const bool done = EditSwitchSection(bytes, L"log", keys, edited);
    const std::string detail = Shown(bytes) + " -> " + Shown(edited);
    FUZZ_CHECK(done == (encoding == SwitchFileEncoding::SingleByte || encoding == SwitchFileEncoding::Utf8 ||
                        encoding == SwitchFileEncoding::Utf16),
               detail);
    if (!done) {
        FUZZ_CHECK(edited.empty(), detail + ": changed although refused");
        return 0;
    }
    FUZZ_CHECK(DetectSwitchFileEncoding(edited) == encoding, detail + ": another encoding");
    FUZZ_CHECK(edited.size() <= bytes.size() + written, detail + ": grew by more than its lines");

    std::string again;
    FUZZ_CHECK(EditSwitchSection(edited, L"log", keys, again), detail + ": its own output refused");
    FUZZ_CHECK(again == edited, detail + " -> " + Shown(again) + ": a second edit changed it");
    return 0;
}
