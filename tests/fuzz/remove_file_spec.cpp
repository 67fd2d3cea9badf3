// RemoveFileSpec drops only the last component: what is left is a prefix of
// the input, the part dropped holds no separator past its leading ones, and
// the root (a drive, the \\?\ and \\?\UNC\ prefixes, UNC's \\, a single
// leading backslash) is never cut into.
#include <algorithm>

#include "text/path_text.h"
#include "fuzz_input.h"

namespace {

wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? c - L'a' + L'A' : c; }

bool IsDriveAt(const std::wstring& s, std::size_t i) {
    return s.size() > i + 1 && s[i] != L'\0' && s[i] != L'\\' && s[i + 1] == L':';
}

bool StartsWithNoCase(const std::wstring& s, std::size_t at, const std::wstring& prefix) {
    if (s.size() < at + prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (AsciiUpper(s[at + i]) != AsciiUpper(prefix[i])) return false;
    return true;
}

// How much of `in` no removal may touch.
std::size_t ProtectedLength(const std::wstring& in) {
    std::size_t p = 0;
    if (in.compare(0, 4, L"\\\\?\\") == 0) {
        p = StartsWithNoCase(in, 4, L"UNC\\") ? 8 : 4;
    } else if (in.size() >= 2 && in[0] == L'\\' && in[1] == L'\\') {
        if (in.size() >= 3 && in[2] == L'?') return 0;  // not a path form: nothing to protect
        p = 2;
    } else if (!in.empty() && in[0] == L'\\') {
        return 1;
    }
    if (IsDriveAt(in, p)) p += (in.size() > p + 2 && in[p + 2] == L'\\') ? 3 : 2;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::wstring rest = fuzz::WideText(data, size);
    const std::wstring in = fuzz::TakeUntilZero(rest);
    upgradelog::Path path;
    if (!fuzz::ToPath(in, path)) return 0;
    const bool changed = upgradelog::RemoveFileSpec(path);
    const std::wstring out = path.c_str();
    FUZZ_CHECK(path.size() == out.size(), fuzz::Show(in));
    const std::string detail = fuzz::Show(in) + " -> " + fuzz::Show(out);

    FUZZ_CHECK(out.size() <= in.size() && in.compare(0, out.size(), out) == 0, detail);
    FUZZ_CHECK(changed == (out != in), detail);
    FUZZ_CHECK(out.size() >= std::min(ProtectedLength(in), in.size()), detail);

    const std::size_t dropped = out.size();
    std::size_t i = dropped;
    while (i < in.size() && in[i] == L'\\') ++i;
    FUZZ_CHECK(in.find(L'\\', i) == std::wstring::npos, detail);
    return 0;
}
