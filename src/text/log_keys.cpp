// upgradelog.dll and upgradelogctl.exe (upgradelog_text): ParseChoice, a
// choice key's reader's word.
// A file of its own: the linker takes a file of the library into the DLL
// only for what the DLL calls, and the 64-bit linker keeps every function
// of a file it takes, called or not.
#include "text/log_keys.h"

#include "text/switch_text.h"

namespace upgradelog {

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
