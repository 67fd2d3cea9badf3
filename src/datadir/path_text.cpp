#include "path_text.h"

namespace upgradelog {
namespace {

constexpr wchar_t kSeparator = L'\\';

// Character at `i`, or 0 past the end, so that look-ahead reads like the
// zero-terminated text the rules are written for.
wchar_t At(const std::wstring& s, std::size_t i) { return i < s.size() ? s[i] : L'\0'; }

wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Both compare at most the length of `prefix` and stop at a terminator.
bool StartsWith(const wchar_t* text, const wchar_t* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix) return false;
    return true;
}

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (*text == L'\0' || AsciiUpper(*text) != AsciiUpper(*prefix)) return false;
    return true;
}

const wchar_t kLongPrefix[] = L"\\\\?\\";
const wchar_t kUncAfterLong[] = L"UNC\\";

}  // namespace

void CombinePath(std::wstring& result, const wchar_t* directory, const wchar_t* part) {
    if (part == nullptr) {
        if (directory != nullptr) result = directory;
        return;
    }
    while (*part == kSeparator) ++part;
    std::wstring combined = directory != nullptr ? directory : L"";
    if (*part == L'\0') {
        result = std::move(combined);
        return;
    }
    while (!combined.empty() && combined.back() == kSeparator) combined.pop_back();
    combined += kSeparator;
    combined += part;
    result = std::move(combined);
}

bool AppendPath(std::wstring& path, const wchar_t* part) {
    if (part == nullptr) return false;
    CombinePath(path, path.c_str(), part);
    return true;
}

bool IsUncPath(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') return false;
    if (StartsWith(text, kLongPrefix)) return StartsWithNoCase(text + 4, kUncAfterLong);
    return text[0] == kSeparator && text[1] == kSeparator && text[2] != L'?';
}

bool RemoveFileSpec(std::wstring& path) {
    if (path.empty()) return false;

    // p: first character after the prefix and drive that must never be cut.
    std::size_t p = 0;
    if (StartsWith(path.c_str(), kLongPrefix)) {
        p = 4;
        if (StartsWithNoCase(path.c_str() + 4, kUncAfterLong)) p = 8;
    } else if (IsUncPath(path.c_str())) {
        p = 2;
    }

    if (At(path, p) != L'\0' && At(path, p) != kSeparator && At(path, p + 1) == L':') {
        const wchar_t afterColon = At(path, p + 2);
        if (afterColon == L'\0') return false;  // bare drive, X:
        if (afterColon == kSeparator) {
            if (At(path, p + 3) == L'\0') return false;  // drive root, X:\ .
            p += 3;
        } else {
            p += 2;  // drive-relative, X:name
        }
    }

    const std::size_t last = path.rfind(kSeparator);
    std::size_t cut;
    if (last == std::wstring::npos || last < p) {
        cut = p;
    } else if (last == 0) {
        cut = 1;  // a leading backslash is the root of the current drive
    } else if (last > p && path[last - 1] == kSeparator) {
        cut = last - 1;  // a doubled separator goes as a whole
    } else {
        cut = last;
    }

    if (cut == path.size()) return false;
    path.resize(cut);
    return true;
}

std::vector<std::size_t> DirectoryPrefixLengths(const std::wstring& path) {
    std::vector<std::size_t> lengths;
    std::size_t size = path.size();
    if (size == 0) return lengths;
    if (path.back() != kSeparator) ++size;  // as if a backslash closed the path

    std::size_t i = path.find(kSeparator);
    if (i == std::wstring::npos) i = path.size();
    for (;;) {
        lengths.push_back(i);
        if (i + 1 >= size) break;
        i = path.find(kSeparator, i + 1);
        if (i == std::wstring::npos) i = path.size();  // the implied closing backslash
    }
    return lengths;
}

}  // namespace upgradelog
