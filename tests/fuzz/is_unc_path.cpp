// IsUncPath looks only at the start of the text and never past its end: a
// UNC text starts with two backslashes, and a text that is one leads to the
// same answer whatever follows the part that decided it.
#include "text/path_text.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::wstring rest = fuzz::WideText(data, size);
    const std::wstring text = fuzz::TakeUntilZero(rest);
    const bool unc = upgradelog::IsUncPath(text.c_str());
    const std::string detail = fuzz::Show(text) + (unc ? " is UNC" : " is not UNC");

    if (unc) FUZZ_CHECK(text.size() >= 2 && text[0] == L'\\' && text[1] == L'\\', detail);
    if (text.size() >= 2 && text[0] == L'\\' && text[1] == L'\\' && (text.size() == 2 || text[2] != L'?'))
        FUZZ_CHECK(unc, detail);
    // \\?\ decides on the next four characters alone.
    if (text.compare(0, 4, L"\\\\?\\") == 0 && text.size() >= 8)
        FUZZ_CHECK(unc == upgradelog::IsUncPath(text.substr(0, 8).c_str()), detail);
    return 0;
}
