// The [log] section editor against a table of files: the exact bytes it
// writes, and what the system's profile reader then reads from them.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ctl/formats/switch_editor.h"
#include "support/test_env.h"

using namespace std::string_literals;
using upgradelogctl::DetectSwitchFileEncoding;
using upgradelogctl::EditSwitchSection;
using upgradelogctl::SwitchFileEncoding;
using upgradelogctl::SwitchKey;
using testing_support::FreshTestFolder;
using testing_support::WriteBytes;

namespace {

const wchar_t kAbsent[] = L"<absent>";

// UTF-16 LE bytes of `text`, without a mark or a terminator.
std::string Utf16(const std::wstring& text) { return testing_support::Utf16Bytes(text, false); }

std::wstring ReadString(const std::wstring& path, const std::wstring& key) {
    wchar_t text[256];
    GetPrivateProfileStringW(L"log", key.c_str(), kAbsent, text, 256, path.c_str());
    return text;
}

// Zero-separated strings, as the section calls return them.
std::vector<std::wstring> SplitAtZeros(const wchar_t* text, DWORD size) {
    std::vector<std::wstring> parts;
    for (const wchar_t* p = text; p < text + size && *p != L'\0'; p += parts.back().size() + 1) parts.push_back(p);
    return parts;
}

bool IsEdited(const std::wstring& entry, const std::vector<SwitchKey>& keys) {
    const std::wstring name = entry.substr(0, entry.find(L'='));
    for (const SwitchKey& key : keys)
        if (lstrcmpiW(name.c_str(), key.name.c_str()) == 0) return true;
    return false;
}

// Every section as the reader lists it, keyed by lower-case name, less the
// [log] entries of the keys edited; a section left with nothing is dropped.
std::map<std::wstring, std::vector<std::wstring>> ReaderView(const std::wstring& path,
                                                             const std::vector<SwitchKey>& keys) {
    std::map<std::wstring, std::vector<std::wstring>> view;
    wchar_t names[4096], entries[4096];
    const DWORD namesSize = GetPrivateProfileSectionNamesW(names, 4096, path.c_str());
    for (std::wstring name : SplitAtZeros(names, namesSize)) {
        const DWORD size = GetPrivateProfileSectionW(name.c_str(), entries, 4096, path.c_str());
        CharLowerW(&name[0]);
        std::vector<std::wstring> kept;
        for (const std::wstring& entry : SplitAtZeros(entries, size))
            if (name != L"log" || !IsEdited(entry, keys)) kept.push_back(entry);
        if (!kept.empty()) view[name] = kept;
    }
    return view;
}

const std::wstring kUntil = L"2026-12-16T10:32:05Z";
const std::vector<SwitchKey> kOn = {{L"upgrade", L"1"}};
const std::vector<SwitchKey> kRemove = {{L"upgrade", std::nullopt}};
const std::vector<SwitchKey> kOnUntil = {
    {L"upgrade", L"1"}, {L"until", kUntil}, {L"timestamps", std::nullopt}, {L"maxsize", std::nullopt}};

// 64 KiB of lines that open a section and never close it, the most the
// tool reads: each such line once took a scan back to the file's start.
std::string OpenBrackets() {
    std::string lines;
    while (lines.size() + 3 <= 64 * 1024) lines += "[\r\n";
    return lines;
}

struct Row {
    const char* name;
    std::string before;
    SwitchFileEncoding encoding;
    std::vector<SwitchKey> keys;
    std::optional<std::string> after;  // nullopt: refused
};

const Row kRows[] = {
    {"no file or an empty one", "", SwitchFileEncoding::SingleByte, kOn, "[log]\r\nupgrade=1\r\n"},
    {"other sections only, ANSI text kept", "[other]\r\nname=caf\xE9\r\n", SwitchFileEncoding::SingleByte, kOn,
     "[other]\r\nname=caf\xE9\r\n[log]\r\nupgrade=1\r\n"},
    {"comments are kept and never keys", "; switch\r\n[log]\r\n;upgrade=1\r\nupgrade=0 ; was on\r\n; end\r\n",
     SwitchFileEncoding::SingleByte, kOn, "; switch\r\n[log]\r\n;upgrade=1\r\nupgrade=1\r\n; end\r\n"},
    {"section without keys", "[log]\r\n; nothing yet\r\n\r\n[other]\r\nx=1\r\n", SwitchFileEncoding::SingleByte,
     kOn, "[log]\r\nupgrade=1\r\n; nothing yet\r\n\r\n[other]\r\nx=1\r\n"},
    {"[LOG] and UpGrade in another case", "[LOG]\r\nUpGrade=0\r\n", SwitchFileEncoding::SingleByte, kOn,
     "[LOG]\r\nUpGrade=1\r\n"},
    {"blanks in the header, text after ]", "  [ log ] ; note\r\nupgrade=0\r\n", SwitchFileEncoding::SingleByte, kOn,
     "  [ log ] ; note\r\nupgrade=1\r\n"},
    {"blanks around =", "[log]\r\n\t upgrade  =  0  \r\n", SwitchFileEncoding::SingleByte, kOn,
     "[log]\r\n\t upgrade  =1\r\n"},
    {"the key twice: the first counts", "[log]\r\nupgrade=0\r\nupgrade=0\r\n", SwitchFileEncoding::SingleByte, kOn,
     "[log]\r\nupgrade=1\r\nupgrade=0\r\n"},
    {"a key line without = hides a later one", "[log]\r\nupgrade\r\nupgrade=0\r\n", SwitchFileEncoding::SingleByte,
     kOn, "[log]\r\nupgrade=1\r\nupgrade=0\r\n"},
    {"a second [log] is never read", "[log]\r\nkeep=1\r\n[other]\r\nx=1\r\n[log]\r\nupgrade=0\r\n",
     SwitchFileEncoding::SingleByte, kOn, "[log]\r\nkeep=1\r\nupgrade=1\r\n[other]\r\nx=1\r\n[log]\r\nupgrade=0\r\n"},
    {"removed from every [log]", "[log]\r\nupgrade=1\r\nkeep=1\r\nupgrade=1\r\n[log]\r\nupgrade=1\r\n",
     SwitchFileEncoding::SingleByte, kRemove, "[log]\r\nkeep=1\r\n[log]\r\n"},
    {"removing what is not there", "[other]\r\nupgrade=1", SwitchFileEncoding::SingleByte, kRemove,
     "[other]\r\nupgrade=1"},
    {"a [ without ] is a key line", "[log]\r\n[other\r\nupgrade=0\r\n", SwitchFileEncoding::SingleByte, kOn,
     "[log]\r\n[other\r\nupgrade=1\r\n"},
    {"64 KiB of [ lines", OpenBrackets(), SwitchFileEncoding::SingleByte, kOn,
     OpenBrackets() + "[log]\r\nupgrade=1\r\n"},
    {"no final line end after the key", "[other]\r\nx=1\r\n[log]\r\nkeep=1", SwitchFileEncoding::SingleByte, kOn,
     "[other]\r\nx=1\r\n[log]\r\nkeep=1\r\nupgrade=1\r\n"},
    {"no final line end elsewhere is kept", "[log]\r\nkeep=1\r\n[other]\r\nx=1", SwitchFileEncoding::SingleByte, kOn,
     "[log]\r\nkeep=1\r\nupgrade=1\r\n[other]\r\nx=1"},
    {"LF file without final line end", "[other]\nx=1", SwitchFileEncoding::SingleByte, kOn,
     "[other]\nx=1\n[log]\nupgrade=1\n"},
    {"LF file", "[log]\nkeep=1\n\n[other]\nx=1\n", SwitchFileEncoding::SingleByte, kOn,
     "[log]\nkeep=1\nupgrade=1\n\n[other]\nx=1\n"},
    {"CR LF file: set two, remove two",
     "[log]\r\nupgrade=0\r\ntimestamps=1\r\nmaxsize=100\r\n[other]\r\nmaxsize=7\r\n", SwitchFileEncoding::SingleByte,
     kOnUntil, "[log]\r\nupgrade=1\r\nuntil=2026-12-16T10:32:05Z\r\n[other]\r\nmaxsize=7\r\n"},
    {"lone CR ends a line too", "[log]\rupgrade=0\rtimestamps=1\rkeep=1\r", SwitchFileEncoding::SingleByte, kOnUntil,
     "[log]\rupgrade=1\rkeep=1\runtil=2026-12-16T10:32:05Z\r"},
    {"UTF-8 with mark", "\xEF\xBB\xBF[log]\r\nupgrade=0\r\n; caf\xC3\xA9\r\n", SwitchFileEncoding::Utf8, kOn,
     "\xEF\xBB\xBF[log]\r\nupgrade=1\r\n; caf\xC3\xA9\r\n"},
    {"UTF-8 mark alone", "\xEF\xBB\xBF", SwitchFileEncoding::Utf8, kOnUntil,
     "\xEF\xBB\xBF[log]\r\nupgrade=1\r\nuntil=2026-12-16T10:32:05Z\r\n"},
    {"UTF-16 LE with mark",
     "\xFF\xFE" + Utf16(L"[other]\r\nname=caf\u00E9\u4E2D\r\n[log]\r\nupgrade=0\r\nmaxsize=5\r\n"),
     SwitchFileEncoding::Utf16, kOnUntil,
     "\xFF\xFE" + Utf16(L"[other]\r\nname=caf\u00E9\u4E2D\r\n[log]\r\nupgrade=1\r\nuntil=2026-12-16T10:32:05Z\r\n")},
    {"UTF-16 LE without mark is refused", Utf16(L"[log]\r\nupgrade=0\r\n"), SwitchFileEncoding::Utf16NoMark, kOn,
     std::nullopt},
    {"UTF-16 BE is refused", "\xFE\xFF"s + "\0[\0l\0o\0g\0]\0\r\0\n"s, SwitchFileEncoding::Unreadable, kOn,
     std::nullopt},
    {"UTF-16 LE with a zero unit is refused", "\xFF\xFE" + Utf16(L"[log]\r\nupgrade\0x=0\r\n"s),
     SwitchFileEncoding::Unreadable, kOn, std::nullopt},
    {"a zero byte is refused", "[log]\r\nupgrade\0x=0\r\n"s, SwitchFileEncoding::Unreadable, kOn, std::nullopt},
    {"a value the reader would strip is refused", "[log]\r\nupgrade=0\r\n", SwitchFileEncoding::SingleByte,
     {{L"upgrade", L"\"1\""}}, std::nullopt},
};

}  // namespace

TEST(SwitchEditor, EditsTheLogSectionAsTheReaderReadsIt) {
    const std::wstring folder = FreshTestFolder();
    int number = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        ++number;
        EXPECT_EQ(DetectSwitchFileEncoding(row.before), row.encoding);
        std::string edited = "untouched";
        const bool done = EditSwitchSection(row.before, L"log", row.keys, edited);
        if (!row.after) {
            EXPECT_FALSE(done);
            EXPECT_EQ(edited, "untouched");
            continue;
        }
        ASSERT_TRUE(done);
        EXPECT_EQ(edited, *row.after);

        // A file per row: the reader keeps the last files it read and would
        // miss a rewrite within the same file-time tick.
        const std::wstring before = folder + L"\\" + std::to_wstring(number) + L".before.ini";
        const std::wstring after = folder + L"\\" + std::to_wstring(number) + L".ini";
        WriteBytes(before, row.before);
        WriteBytes(after, edited);
        for (std::size_t i = 0; i < row.keys.size(); ++i) {
            const SwitchKey& key = row.keys[i];
            bool laterSame = false;  // a later row of the same key decides
            for (std::size_t j = i + 1; j < row.keys.size(); ++j) laterSame |= row.keys[j].name == key.name;
            if (laterSame) continue;
            EXPECT_EQ(ReadString(after, key.name), key.value.value_or(kAbsent))
                << std::string(key.name.begin(), key.name.end());
            if (key.name == L"upgrade") {
                EXPECT_EQ(GetPrivateProfileIntW(L"log", L"upgrade", 12345, after.c_str()),
                          key.value ? std::stoul(*key.value) : 12345u);
            }
        }
        EXPECT_EQ(ReaderView(after, row.keys), ReaderView(before, row.keys)) << "other sections and keys";
    }
}
