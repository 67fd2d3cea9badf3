// upgradelogctl.exe: DidYouMean, the guess at a word someone meant.
#include "ctl/near_miss.h"

#include <algorithm>

namespace upgradelogctl {
namespace {

// Edits (a character put in, left out, changed, or two swapped) between
// two words: "stauts" -> "status" is 1, "--timestamp" -> "--timestamps" 1.
size_t Distance(const std::wstring& a, const std::wstring& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The word without its leading dashes or slashes: "/for", "-for" and
// "--for" are all "for".
std::wstring Bare(const std::wstring& word) {
    return word.substr(std::min(word.find_first_not_of(L"-/"), word.size()));
}

}  // namespace

std::wstring DidYouMean(const std::wstring& word, const std::vector<std::wstring>& names) {
    for (const std::wstring& name : names)
        if (!Bare(word).empty() && Bare(word) == Bare(name)) return L"; did you mean " + name + L"?";
    // Two edits away from a short name is most other short words; one
    // character put in or left out ("of" for off, "fo" for for) is still a
    // slip of the keyboard, while one changed ("of" for on) guesses too far.
    const std::wstring bare = Bare(word);
    for (const std::wstring& name : names) {
        const std::wstring known = Bare(name);
        const bool near = known.size() >= 4
                              ? Distance(bare, known) <= 2
                              : bare.size() >= 2 &&
                                    (bare.size() + 1 == known.size() || known.size() + 1 == bare.size()) &&
                                    Distance(bare, known) == 1;
        if (near) return L"; did you mean " + name + L"?";
    }
    return L"";
}

}  // namespace upgradelogctl
