// CombinePath and AppendPath: the join holds exactly one separator, the two
// parts are kept otherwise unchanged, and absent (null) parts behave as
// documented. Input: a flags unit (bit 0: no directory, bit 1: no part),
// then directory, a zero unit, part, a zero unit, and what the result held.
#include "text/path_text.h"
#include "fuzz_input.h"

namespace {

std::wstring TrimTrailing(std::wstring s) {
    while (!s.empty() && s.back() == L'\\') s.pop_back();
    return s;
}

std::wstring TrimLeading(const std::wstring& s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == L'\\') ++i;
    return s.substr(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned flags = data[0];
    std::wstring rest = fuzz::WideText(data + 2, size - 2);
    const std::wstring directory = fuzz::TakeUntilZero(rest);
    const std::wstring part = fuzz::TakeUntilZero(rest);
    const std::wstring before = fuzz::TakeUntilZero(rest);
    const bool hasDirectory = (flags & 1) == 0;
    const bool hasPart = (flags & 2) == 0;

    upgradelog::Path resultPath;
    if (!fuzz::ToPath(before, resultPath)) return 0;
    const bool fits = upgradelog::CombinePath(resultPath, hasDirectory ? directory.c_str() : nullptr,
                                              hasPart ? part.c_str() : nullptr);
    const std::wstring result = resultPath.c_str();
    const std::string detail = (hasDirectory ? fuzz::Show(directory) : "null") + " + " +
                               (hasPart ? fuzz::Show(part) : "null") + " -> " + fuzz::Show(result);

    // What the join would be with room enough; too long a join fails whole.
    const std::wstring base = hasDirectory ? directory : std::wstring();
    std::wstring joined = !hasPart ? (hasDirectory ? directory : before)
                          : TrimLeading(part).empty() ? base
                                                      : TrimTrailing(base) + L"\\" + TrimLeading(part);
    FUZZ_CHECK(fits == (joined.size() <= upgradelog::Path::kCapacity &&
                        (!hasDirectory || directory.size() <= upgradelog::Path::kCapacity)),
               detail);
    if (!fits) {
        FUZZ_CHECK(result == before, detail + ": changed by a join that does not fit");
    } else if (!hasPart) {
        FUZZ_CHECK(result == (hasDirectory ? directory : before), detail);
    } else if (TrimLeading(part).empty()) {
        FUZZ_CHECK(result == base, detail);
    } else {
        const std::wstring head = TrimTrailing(base);
        const std::size_t join = head.size();
        FUZZ_CHECK(result == head + L"\\" + TrimLeading(part), detail);
        // Exactly one separator at the join.
        FUZZ_CHECK(result[join] == L'\\' && result[join + 1] != L'\\', detail);
        FUZZ_CHECK(join == 0 || result[join - 1] != L'\\', detail);
    }

    // AppendPath is CombinePath onto the path itself (which it reads while
    // writing it).
    upgradelog::Path appended;
    if (!fuzz::ToPath(directory, appended)) return 0;
    const bool appendedAny = upgradelog::AppendPath(appended, hasPart ? part.c_str() : nullptr);
    upgradelog::Path expected = appended;
    const bool expectedFits = upgradelog::CombinePath(expected, directory.c_str(), hasPart ? part.c_str() : nullptr);
    FUZZ_CHECK(appendedAny == (hasPart && expectedFits), detail);
    FUZZ_CHECK(std::wstring(appended.c_str()) == (appendedAny ? std::wstring(expected.c_str()) : directory),
               fuzz::Show(directory) + " append " + fuzz::Show(part) + " -> " + fuzz::Show(appended.c_str()));
    return 0;
}
