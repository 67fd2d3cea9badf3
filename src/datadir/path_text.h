// Path text in Windows form (backslash separators, drive letters, UNC names,
// the \\?\ prefix). Pure functions: no file-system access, no Windows headers,
// so they also build on other hosts for fuzzing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace upgradelog {

// `directory` + "\" + `part`, with every trailing backslash of `directory`
// and every leading one of `part` dropped first. Null differs from empty:
//   (C:\a, ProgramData) and (C:\a\\, \ProgramData) -> C:\a\ProgramData
//   (empty or null, ProgramData) -> \ProgramData
//   (C:\a, \\) and (C:\a, empty) -> C:\a;  (C:\a, null) -> C:\a
//   (null, null) -> `result` unchanged;  (null, \\) -> empty
void CombinePath(std::wstring& result, const wchar_t* directory, const wchar_t* part);

// `path` = CombinePath(path, part); a null `part` changes nothing and gives false.
bool AppendPath(std::wstring& path, const wchar_t* part);

// Two leading backslashes make a UNC text unless a ? follows (so \\.\pipe
// counts); after \\?\ only UNC\ does, matched without case: \\?\UNC\srv is
// UNC, \\?\C:\ is not. Null and empty give false.
bool IsUncPath(const wchar_t* text);

// Drops the last component without cutting into the root; false when
// nothing changed:
//   C:\a\b.dll -> C:\a     C:\b.dll -> C:\      C:\, C:, \ -> unchanged
//   C:foo -> C:            C:\a\ -> C:\a        C:\a\\b -> C:\a
//   \a -> \                a -> empty           \\server\share -> \\server
//   \\?\C:\b -> \\?\C:\    \\?\UNC\srv\share\x -> \\?\UNC\srv\share
bool RemoveFileSpec(std::wstring& path);

// Lengths of the prefixes of `path` that directory creation walks, shortest
// first: the text before each backslash, with one backslash appended to the
// path when it has none at the end.
//   C:\A\B -> C:, C:\A, C:\A\B     \\srv\x -> "", \, \\srv, \\srv\x
//   C:\a\\b -> C:, C:\a, C:\a\, C:\a\\b     name -> name     empty -> none
std::vector<std::size_t> DirectoryPrefixLengths(const std::wstring& path);

}  // namespace upgradelog
