// upgradelog.dll and upgradelogctl.exe: Path, a fixed buffer, and the path text rules.
//
// Path text in Windows form (backslash separators, drive letters, UNC names,
// the \\?\ prefix). Pure functions: no file-system access, no Windows headers,
// no heap, so they also build on other hosts for fuzzing.
#pragma once

#include <cstddef>

namespace upgradelog {

// A path in a fixed buffer on the stack, always zero-terminated. Every path
// the library builds fits: an installation directory of at most 260
// characters, "\ProgramData", and "\upgrade_<pid>.log" or "\logswitch.ini".
// Nothing is ever cut: an assignment or append that would not fit returns
// false and leaves the path as it was.
class Path {
public:
    static constexpr std::size_t kCapacity = 320;  // characters, terminator excluded

    Path() { text_[0] = L'\0'; }
    Path(const Path& other) { Assign(other); }
    Path& operator=(const Path& other) {
        if (this != &other) Assign(other);
        return *this;
    }

    const wchar_t* c_str() const { return text_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    wchar_t operator[](std::size_t i) const { return text_[i]; }
    wchar_t back() const { return size_ == 0 ? L'\0' : text_[size_ - 1]; }

    // A null text counts as empty.
    bool Assign(const wchar_t* text);
    void Assign(const Path& other);
    bool Append(const wchar_t* text);
    bool Append(wchar_t c);
    // Keeps the first `length` characters; a longer length changes nothing.
    void Truncate(std::size_t length);
    void Clear() { Truncate(0); }

private:
    std::size_t size_ = 0;
    wchar_t text_[kCapacity + 1];
};

// `directory` + "\" + `part`, with every trailing backslash of `directory`
// and every leading one of `part` dropped first. Null differs from empty:
//   (C:\a, ProgramData) and (C:\a\\, \ProgramData) -> C:\a\ProgramData
//   (empty or null, ProgramData) -> \ProgramData
//   (C:\a, \\) and (C:\a, empty) -> C:\a;  (C:\a, null) -> C:\a
//   (null, null) -> `result` unchanged;  (null, \\) -> empty
// `directory` may be `result`'s own text. False when the result would not
// fit; `result` is then unchanged.
bool CombinePath(Path& result, const wchar_t* directory, const wchar_t* part);

// `path` = CombinePath(path, part); false, with nothing changed, for a null
// `part` or a result that would not fit.
bool AppendPath(Path& path, const wchar_t* part);

// Two leading backslashes make a UNC text unless a ? follows (so \\.\pipe
// counts); after \\?\ only UNC\ does, matched without case: \\?\UNC\srv is
// UNC, \\?\C:\ is not. Null and empty give false.
bool IsUncPath(const wchar_t* text);

// Whether `text` names a place that does not depend on the process's
// current drive or directory: X:\ with a drive letter, or two leading
// backslashes (\\server\share, \\?\..., \\.\...).
//   C:\App, c:\, \\srv\share, \\?\C:\App -> true
//   empty, App, \App, C:App, C:, %ProgramFiles%\App, \\?x -> false
bool IsAbsolutePath(const wchar_t* text);

// Turns each forward slash of `text` into a backslash, as the system reads
// a path, unless `text` starts with \\?\, after which the system takes
// every character as it stands. Null is left alone.
//   C:/Program Files/App -> C:\Program Files\App    //srv/share -> \\srv\share
//   \\?\C:/a -> unchanged
void SlashesAsSeparators(wchar_t* text);

// Drops the last component without cutting into the root; false when
// nothing changed:
//   C:\a\b.dll -> C:\a     C:\b.dll -> C:\      C:\, C:, \ -> unchanged
//   C:foo -> C:            C:\a\ -> C:\a        C:\a\\b -> C:\a
//   \a -> \                a -> empty           \\server\share -> \\server
//   \\?\C:\b -> \\?\C:\    \\?\UNC\srv\share\x -> \\?\UNC\srv\share
bool RemoveFileSpec(Path& path);

// Appends `value` in signed decimal: 0, 1234, -2147483648. False when it
// would not fit.
bool AppendDecimal(Path& path, long value);

// The prefixes of a path that directory creation walks, shortest first: the
// text before each backslash, with one backslash appended to the path when
// it has none at the end.
//   C:\A\B -> C:, C:\A, C:\A\B     \\srv\x -> "", \, \\srv, \\srv\x
//   C:\a\\b -> C:, C:\a, C:\a\, C:\a\\b     name -> name     empty -> none
class DirectoryPrefixLengths {
public:
    explicit DirectoryPrefixLengths(const Path& path);
    // The next prefix's length; false once every prefix has been given.
    bool Next(std::size_t& length);

private:
    const Path& path_;
    std::size_t end_;   // the path's length with the implied closing backslash
    std::size_t next_;  // the next length to give
    bool done_;
};

}  // namespace upgradelog
