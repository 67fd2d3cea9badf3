// The prefixes that directory creation walks: shortest first, each ending
// just before a separator or at the end, and none left out.
#include <vector>

#include "text/path_text.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::wstring rest = fuzz::WideText(data, size);
    const std::wstring path = fuzz::TakeUntilZero(rest);
    upgradelog::Path asPath;
    if (!fuzz::ToPath(path, asPath)) return 0;
    std::vector<std::size_t> lengths;
    upgradelog::DirectoryPrefixLengths prefixes(asPath);
    for (std::size_t length = 0; prefixes.Next(length);) {
        lengths.push_back(length);
        FUZZ_CHECK(lengths.size() <= path.size() + 1, fuzz::Show(path) + ": more prefixes than characters");
    }

    // Every separator, and the end of a path that has none there.
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (path[i] == L'\\') expected.push_back(i);
    if (!path.empty() && path.back() != L'\\') expected.push_back(path.size());

    std::string shown;
    for (std::size_t length : lengths) shown += " " + std::to_string(length);
    FUZZ_CHECK(lengths == expected, fuzz::Show(path) + " ->" + shown);
    return 0;
}
