// upgradelogctl.exe: the [log] editor: lines, sections and keys as the
// system's profile reader finds them.
#include "ctl/formats/switch_editor.h"

#include "text/log_keys.h"

#include <cstddef>

namespace upgradelogctl {
namespace {

// The file's own code units: bytes, or 16-bit units of UTF-16 LE. Names and
// values are ASCII, which every one of these encodings keeps as one unit.
template <typename Char>
using Text = std::basic_string<Char>;

constexpr std::size_t kNone = std::string::npos;

const char kUtf8Mark[] = "\xEF\xBB\xBF";
const char kUtf16Mark[] = "\xFF\xFE";
const char kUtf16BigEndianMark[] = "\xFE\xFF";

bool StartsWith(const std::string& bytes, const char* mark, std::size_t size) {
    return bytes.compare(0, size, mark, size) == 0;
}

// What the reader trims around section names, key names and values (measured
// under Wine); the other control characters and non-ASCII spaces are kept.
template <typename Char>
bool IsBlank(Char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == 0x1A;
}

template <typename Char>
Char AsciiLower(Char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}

// Names are validated ASCII, so each character converts exactly.
template <typename Char>
Text<Char> ToText(const std::wstring& ascii) {
    Text<Char> text;
    for (wchar_t c : ascii) text += static_cast<Char>(c);
    return text;
}

// Whether text[begin, end) is `name`, without regard to ASCII case. The
// reader folds no other characters onto ASCII letters (measured).
template <typename Char>
bool SameName(const Text<Char>& text, std::size_t begin, std::size_t end, const std::wstring& name) {
    if (end - begin != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (AsciiLower(text[begin + i]) != static_cast<Char>(AsciiLower(name[i]))) return false;
    return true;
}

// One line: [begin, end) is its text, [end, next) its line end (empty on a
// last line without one).
struct Line {
    std::size_t begin, end, next;
};

// The reader ends a line at LF, CR LF, and also at a lone CR.
template <typename Char>
std::vector<Line> SplitLines(const Text<Char>& text) {
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = begin;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        std::size_t next = end;
        if (next < text.size()) {
            const bool crLf = text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n';
            next += crLf ? 2 : 1;
        }
        lines.push_back({begin, end, next});
        begin = next;
    }
    return lines;
}

// The first line end of the file, CR LF when it has none.
template <typename Char>
Text<Char> LineEndOf(const Text<Char>& text, const std::vector<Line>& lines) {
    for (const Line& line : lines)
        if (line.next > line.end) return text.substr(line.end, line.next - line.end);
    return ToText<Char>(L"\r\n");
}

enum class Kind { Blank, Header, Comment, Key };

// A line as the reader takes it. For a header the name is the section's; for
// a key line it is the key's, and `equals` is where its '=' is (kNone for a
// line without one, which the reader still takes for a key with no value).
struct ParsedLine {
    Kind kind;
    std::size_t nameBegin = 0, nameEnd = 0;
    std::size_t equals = kNone;
};

template <typename Char>
void Trim(const Text<Char>& text, std::size_t& begin, std::size_t& end) {
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
}

template <typename Char>
ParsedLine ParseLine(const Text<Char>& text, const Line& line) {
    std::size_t begin = line.begin, end = line.end;
    Trim(text, begin, end);
    if (begin == end) return {Kind::Blank};
    if (text[begin] == '[') {
        // The name runs to the last ']' on the line ("[log]x]" is "log]x");
        // without one, the reader takes the line for a key of the section above.
        // Looked for within the line only, so that the edit stays linear in
        // the size of the file.
        std::size_t close = end - 1;
        while (close > begin && text[close] != ']') --close;
        if (close > begin) {
            ParsedLine header{Kind::Header, begin + 1, close};
            Trim(text, header.nameBegin, header.nameEnd);
            return header;
        }
    }
    if (text[begin] == ';') return {Kind::Comment};
    ParsedLine key{Kind::Key, begin, end};
    std::size_t equals = begin;
    while (equals < end && text[equals] != '=') ++equals;
    if (equals < end) {
        key.equals = equals;
        key.nameEnd = equals;
        Trim(text, key.nameBegin, key.nameEnd);
    }
    return key;
}

template <typename Char>
Text<Char> ApplyKey(const Text<Char>& text, const std::wstring& section, const SwitchKey& key) {
    const std::vector<Line> lines = SplitLines(text);
    const Text<Char> lineEnd = LineEndOf(text, lines);
    const Text<Char> keyLine = ToText<Char>(key.name) + static_cast<Char>('=') + ToText<Char>(key.value.value_or(L""));

    // The reader looks for a key in the first section of the name only; a
    // later section of the same name is never read (measured), but its lines
    // of the key are still removed so that no stale value can reappear.
    int sectionsSeen = 0;
    bool inSection = false;
    std::size_t anchor = kNone;  // the line a new key goes after
    std::size_t first = kNone;   // the key's first line in the first section
    std::vector<bool> ofKey(lines.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = ParseLine(text, lines[i]);
        if (parsed.kind == Kind::Header) {
            inSection = SameName(text, parsed.nameBegin, parsed.nameEnd, section);
            if (inSection && ++sectionsSeen == 1) anchor = i;
            continue;
        }
        if (!inSection || parsed.kind != Kind::Key) continue;
        if (sectionsSeen == 1) anchor = i;
        if (!SameName(text, parsed.nameBegin, parsed.nameEnd, key.name)) continue;
        ofKey[i] = true;
        if (sectionsSeen == 1 && first == kNone) first = i;
    }

    if (!key.value) {
        Text<Char> kept;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (!ofKey[i]) kept.append(text, lines[i].begin, lines[i].next - lines[i].begin);
        return kept;
    }
    const Text<Char> value = ToText<Char>(*key.value);
    if (first != kNone) {
        const std::size_t equals = ParseLine(text, lines[first]).equals;
        if (equals == kNone)  // "upgrade" alone: give it its value
            return text.substr(0, lines[first].end) + static_cast<Char>('=') + value + text.substr(lines[first].end);
        return text.substr(0, equals + 1) + value + text.substr(lines[first].end);
    }
    if (anchor != kNone) {
        const Line& after = lines[anchor];
        Text<Char> edited = text.substr(0, after.next);
        if (after.next == after.end) edited += lineEnd;
        return edited + keyLine + lineEnd + text.substr(after.next);
    }
    Text<Char> edited = text;
    if (!lines.empty() && lines.back().next == lines.back().end) edited += lineEnd;
    const Text<Char> header = static_cast<Char>('[') + ToText<Char>(section) + static_cast<Char>(']');
    return edited + header + lineEnd + keyLine + lineEnd;
}

template <typename Char>
Text<Char> ApplyKeys(Text<Char> text, const std::wstring& section, const std::vector<SwitchKey>& keys) {
    for (const SwitchKey& key : keys) text = ApplyKey(text, section, key);
    return text;
}

std::u16string ToUnits(const std::string& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       static_cast<unsigned char>(bytes[i + 1]) << 8);
    return units;
}

std::string ToBytes(const std::u16string& units) {
    std::string bytes;
    for (char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Printable ASCII without a blank at either end: what the reader, which
// trims, gives back as written.
bool IsPlain(const std::wstring& text) {
    for (wchar_t c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return text.empty() || (text.front() != L' ' && text.back() != L' ');
}

bool IsValidSection(const std::wstring& name) {
    return !name.empty() && IsPlain(name) && name.find(L']') == std::wstring::npos;
}

// ';' would make a comment, '[' a header; '=' would end the name early.
bool IsValidKeyName(const std::wstring& name) {
    return !name.empty() && IsPlain(name) && name.find(L'=') == std::wstring::npos && name.front() != L';' &&
           name.front() != L'[';
}

// A value the reader gives back as written (upgradelog::CheckValueText, the
// rule on's options are held to), or none: "key=".
bool IsValidValue(const std::wstring& value) {
    const upgradelog::ValueTextFault fault = upgradelog::CheckValueText(value.c_str(), value.size());
    return fault == upgradelog::ValueTextFault::None || fault == upgradelog::ValueTextFault::Empty;
}

}  // namespace

SwitchFileEncoding DetectSwitchFileEncoding(const std::string& bytes) {
    if (StartsWith(bytes, kUtf16Mark, 2)) {
        if (bytes.size() % 2 != 0) return SwitchFileEncoding::Unreadable;
        for (std::size_t i = 2; i < bytes.size(); i += 2)
            if (bytes[i] == '\0' && bytes[i + 1] == '\0') return SwitchFileEncoding::Unreadable;
        return SwitchFileEncoding::Utf16;
    }
    if (StartsWith(bytes, kUtf16BigEndianMark, 2)) return SwitchFileEncoding::Unreadable;
    const bool utf8 = StartsWith(bytes, kUtf8Mark, 3);
    if (bytes.find('\0') == std::string::npos) return utf8 ? SwitchFileEncoding::Utf8 : SwitchFileEncoding::SingleByte;
    if (utf8) return SwitchFileEncoding::Unreadable;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        if (bytes[i] == '\0') return SwitchFileEncoding::Unreadable;
    return SwitchFileEncoding::Utf16NoMark;
}

std::vector<SectionLine> ListSectionLines(const std::wstring& text, const std::wstring& section) {
    std::vector<SectionLine> listed;
    const std::vector<Line> lines = SplitLines(text);
    int sectionsSeen = 0;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = ParseLine(text, lines[i]);
        if (parsed.kind == Kind::Header) inSection = SameName(text, parsed.nameBegin, parsed.nameEnd, section);
        if (!inSection || (parsed.kind != Kind::Header && parsed.kind != Kind::Key)) continue;
        std::size_t begin = lines[i].begin, end = lines[i].end;
        Trim(text, begin, end);
        SectionLine line;
        line.number = i + 1;
        line.header = parsed.kind == Kind::Header;
        line.section = line.header ? ++sectionsSeen : sectionsSeen;
        line.text = text.substr(begin, end - begin);
        if (!line.header) {
            line.name = text.substr(parsed.nameBegin, parsed.nameEnd - parsed.nameBegin);
            line.hasValue = parsed.equals != kNone;
            if (line.hasValue) {
                std::size_t valueBegin = parsed.equals + 1, valueEnd = end;
                Trim(text, valueBegin, valueEnd);
                line.value = text.substr(valueBegin, valueEnd - valueBegin);
            }
        }
        listed.push_back(line);
    }
    return listed;
}

bool EditSwitchSection(const std::string& bytes, const std::wstring& section, const std::vector<SwitchKey>& keys,
                       std::string& edited) {
    if (!IsValidSection(section)) return false;
    for (const SwitchKey& key : keys)
        if (!IsValidKeyName(key.name) || (key.value && !IsValidValue(*key.value))) return false;

    switch (DetectSwitchFileEncoding(bytes)) {
    case SwitchFileEncoding::SingleByte:
        edited = ApplyKeys(bytes, section, keys);
        return true;
    case SwitchFileEncoding::Utf8:
        edited = kUtf8Mark + ApplyKeys(bytes.substr(3), section, keys);
        return true;
    case SwitchFileEncoding::Utf16:
        edited = kUtf16Mark + ToBytes(ApplyKeys(ToUnits(bytes.substr(2)), section, keys));
        return true;
    case SwitchFileEncoding::Utf16NoMark:
    case SwitchFileEncoding::Unreadable:
        break;
    }
    return false;
}

}  // namespace upgradelogctl
