// upgradelogctl.exe: the guess at a word someone meant, for commands,
// options and the keys of [log]. Text only.
#pragma once

#include <string>
#include <vector>

namespace upgradelogctl {

// "; did you mean X?" when `word` is a near miss of one of `names`: the same
// name with other dashes or a slash, one or two edits away from a name of
// four letters or more, or one character put in or left out of a shorter
// one (a word of two letters at least): "stauts" -> status, "of" -> off,
// "onn" -> on; "of" is not taken for on, nor "x" for on. Empty otherwise.
std::wstring DidYouMean(const std::wstring& word, const std::vector<std::wstring>& names);

}  // namespace upgradelogctl
