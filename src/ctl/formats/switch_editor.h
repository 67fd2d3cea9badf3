// upgradelogctl.exe: an in-memory editor of one section of logswitch.ini, for
// a caller that reads and writes the file through its own handle. It follows
// the file as the system's profile reader (GetPrivateProfile*W) sees it, so
// that the reader afterwards finds exactly the values written, and it leaves
// every byte it does not need to change as it was. No Windows headers, no
// file access.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace upgradelogctl {

// How the bytes of a settings file are encoded, as far as the system's
// profile reader is concerned.
enum class SwitchFileEncoding {
    SingleByte,     // no byte-order mark and no zero byte: ANSI code page or UTF-8 without BOM
    Utf8,           // EF BB BF
    Utf16,          // FF FE (UTF-16 LE with byte-order mark)
    Utf16NoMark,    // zero bytes at odd offsets and no mark: looks like UTF-16 LE without BOM
    Unreadable,     // anything else with zero bytes, or FE FF (UTF-16 BE)
};

// The encoding of `bytes`; empty bytes are SingleByte. A zero byte after the
// UTF-8 mark, and after the UTF-16 mark a zero unit or an odd number of
// bytes, make the file Unreadable: the reader would cut names at the zero,
// or read a half unit that cannot be edited in place.
SwitchFileEncoding DetectSwitchFileEncoding(const std::string& bytes);

// One key of the section: set to `value`, or removed when `value` is empty (nullopt).
// Names and values are ASCII.
struct SwitchKey {
    std::wstring name;
    std::optional<std::wstring> value;
};

// Applies `keys`, one after another, to section `section` of the file whose
// bytes are `bytes`, and returns the new bytes in `edited`; the mark, the
// line ends and every line not edited are kept byte for byte.
//   Setting a key changes the text after '=' of its first line in the first
//   section of that name (the only one the reader looks at), or adds
//   name=value after the last key line of that section, or after its header
//   when it has none, or appends the section and the key at the end.
//   Removing a key drops each of its lines, with its line end, from every
//   section of that name.
// Empty bytes give a new single-byte file: [log]\r\nupgrade=1\r\n.
// Returns false, leaving `edited` as it was, when the encoding is
// Utf16NoMark or Unreadable, or when a name or value would not read back as
// given: not printable ASCII, blanks at either end, a value in quotes (the
// reader strips them), a key name that is empty, holds '=' or starts with
// ';' or '[', a section name that is empty or holds ']'.
bool EditSwitchSection(const std::string& bytes, const std::wstring& section,
                       const std::vector<SwitchKey>& keys, std::string& edited);

// One line of a section of that name, as the reader takes it, for saying
// what each line does.
struct SectionLine {
    std::size_t number = 0;  // counted from 1, as an editor counts lines
    int section = 0;         // which section of the name: the reader reads the first only
    bool header = false;     // the section's "[name]" line; else a key line
    std::wstring text;       // the line, blanks around it dropped
    std::wstring name;       // a key line's name, blanks around it dropped
    bool hasValue = false;   // the name is followed by '='
    std::wstring value;      // what follows '=', blanks around it dropped
};

// The header and key lines of every section named `section` (comments and
// blank lines left out) in `text`, the file's text already decoded, by the
// same rules as EditSwitchSection: lines end at CR, LF or CR LF, names
// compare without ASCII case, a '[' line without ']' is a key line.
std::vector<SectionLine> ListSectionLines(const std::wstring& text, const std::wstring& section);

}  // namespace upgradelogctl
