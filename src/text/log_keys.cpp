// upgradelog.dll and upgradelogctl.exe (upgradelog_text): SameLogSettings,
// made from the keys' table, and ParseChoice, a choice key's reader's word.
// A file of their own: the linker takes a file of the library into the DLL
// only for what the DLL calls, and the 64-bit linker keeps every function
// of a file it takes, called or not.
#include "text/log_keys.h"

#include "text/switch_text.h"

namespace upgradelog {

// Each kind's fields compared (log_keys.h's field column); a Text key has
// none. A row of a kind without its line here does not compile.
#define UPGRADELOG_SAME_Flag(field) a.field == b.field
#define UPGRADELOG_SAME_Number(field) a.field == b.field
#define UPGRADELOG_SAME_Choice(field) a.field == b.field
#define UPGRADELOG_SAME_Duration(field) a.field == b.field && a.field##Time == b.field##Time
#define UPGRADELOG_SAME_Text(field) true

bool SameLogSettings(const LogSettings& a, const LogSettings& b) {
#define UPGRADELOG_SAME_KEY(id, name, kind, field, ...) &&(UPGRADELOG_SAME_##kind(field))
    return true UPGRADELOG_LOG_KEYS(UPGRADELOG_SAME_KEY);
#undef UPGRADELOG_SAME_KEY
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
