// upgradelog.dll and upgradelogctl.exe: Path and the path text rules.
#include "text/path_text.h"

namespace upgradelog {
namespace {

constexpr wchar_t kSeparator = L'\\';

// Character at `i`, or 0 past the end, so that look-ahead reads like the
// zero-terminated text the rules are written for.
wchar_t At(const Path& s, std::size_t i) { return i < s.size() ? s[i] : L'\0'; }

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

// Index of the first separator at or after `from`, or the path's length.
std::size_t FindSeparator(const Path& path, std::size_t from) {
    while (from < path.size() && path[from] != kSeparator) ++from;
    return from;
}

const wchar_t kLongPrefix[] = L"\\\\?\\";
const wchar_t kUncAfterLong[] = L"UNC\\";

}  // namespace

bool Path::Assign(const wchar_t* text) {
    std::size_t length = 0;
    if (text != nullptr) {
        while (text[length] != L'\0') {
            if (length == kCapacity) return false;
            ++length;
        }
    }
    for (std::size_t i = 0; i < length; ++i) text_[i] = text[i];
    size_ = length;
    text_[size_] = L'\0';
    return true;
}

void Path::Assign(const Path& other) {
    for (std::size_t i = 0; i <= other.size_; ++i) text_[i] = other.text_[i];
    size_ = other.size_;
}

bool Path::Append(const wchar_t* text) {
    std::size_t length = 0;
    while (text[length] != L'\0') {
        if (size_ + length == kCapacity) return false;
        ++length;
    }
    for (std::size_t i = 0; i < length; ++i) text_[size_ + i] = text[i];
    size_ += length;
    text_[size_] = L'\0';
    return true;
}

bool Path::Append(wchar_t c) {
    const wchar_t text[2] = {c, L'\0'};
    return Append(text);
}

void Path::Truncate(std::size_t length) {
    if (length >= size_) return;
    size_ = length;
    text_[size_] = L'\0';
}

bool CombinePath(Path& result, const wchar_t* directory, const wchar_t* part) {
    if (part == nullptr) return directory == nullptr || result.Assign(directory);
    while (*part == kSeparator) ++part;

    // Built aside: `directory` may be `result`'s own text.
    Path combined;
    if (!combined.Assign(directory)) return false;
    if (*part != L'\0') {
        while (combined.back() == kSeparator) combined.Truncate(combined.size() - 1);
        if (!combined.Append(kSeparator) || !combined.Append(part)) return false;
    }
    result = combined;
    return true;
}

bool AppendPath(Path& path, const wchar_t* part) {
    if (part == nullptr) return false;
    return CombinePath(path, path.c_str(), part);
}

bool IsUncPath(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') return false;
    if (StartsWith(text, kLongPrefix)) return StartsWithNoCase(text + 4, kUncAfterLong);
    return text[0] == kSeparator && text[1] == kSeparator && text[2] != L'?';
}

bool IsAbsolutePath(const wchar_t* text) {
    if (text == nullptr) return false;
    const wchar_t drive = AsciiUpper(text[0]);
    if (drive >= L'A' && drive <= L'Z' && text[1] == L':' && text[2] == kSeparator) return true;
    return IsUncPath(text) || StartsWith(text, kLongPrefix);
}

void SlashesAsSeparators(wchar_t* text) {
    if (text == nullptr || StartsWith(text, kLongPrefix)) return;
    for (; *text; ++text)
        if (*text == L'/') *text = kSeparator;
}

bool RemoveFileSpec(Path& path) {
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

    std::size_t cut = p;
    std::size_t last = path.size();
    while (last > 0 && path[last - 1] != kSeparator) --last;
    if (last > 0) {
        --last;  // the last backslash
        if (last < p) {
            cut = p;
        } else if (last == 0) {
            cut = 1;  // a leading backslash is the root of the current drive
        } else if (last > p && path[last - 1] == kSeparator) {
            cut = last - 1;  // a doubled separator goes as a whole
        } else {
            cut = last;
        }
    }

    if (cut == path.size()) return false;
    path.Truncate(cut);
    return true;
}

bool AppendDecimal(Path& path, long value) {
    // The magnitude as unsigned, so the most negative value needs no special case.
    unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    wchar_t digits[24];
    std::size_t at = sizeof(digits) / sizeof(digits[0]);
    digits[--at] = L'\0';
    do {
        digits[--at] = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[--at] = L'-';
    return path.Append(digits + at);
}

DirectoryPrefixLengths::DirectoryPrefixLengths(const Path& path)
    : path_(path),
      end_(path.size() + (path.back() == kSeparator ? 0 : 1)),  // as if a backslash closed the path
      next_(FindSeparator(path, 0)),
      done_(path.empty()) {}

bool DirectoryPrefixLengths::Next(std::size_t& length) {
    if (done_) return false;
    length = next_;
    if (next_ + 1 >= end_)
        done_ = true;
    else
        next_ = FindSeparator(path_, next_ + 1);  // the path's length: the implied closing backslash
    return true;
}

}  // namespace upgradelog
