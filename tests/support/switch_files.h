// logswitch.ini in every encoding and shape that matters, with what the
// system's profile reader makes of upgrade=: the one table that the switch
// reader, the real DLL and upgradelogctl are each held to, with the
// system's reader as the oracle.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace testing_support {

struct SwitchFileRow {
    const char* name;
    std::string bytes;
    std::uint32_t upgrade;  // what GetPrivateProfileIntW reads (default 0); no row ends logging by until=
    // False: not text in an encoding the reader reads as text; the library
    // reads nothing from it, whatever the system's reader does.
    bool text = true;
};

// Rows for the double-byte code page 932, where a lead byte and the byte
// after it, whatever it is, are one character to the system's reader.
// They join the table when the ANSI code page is 932 (the cp932.* tests
// run the table with LANG=ja_JP.UTF-8, from which Wine takes it).
inline std::vector<SwitchFileRow> SwitchFileRowsOfEveryCodePage();

inline std::vector<SwitchFileRow> CodePage932Rows() {
    return {
        {"932: a trail byte is no closing bracket", "[log]\r\n[x\x81]\r\nupgrade=1\r\n", 1},
        {"932: nor the bracket of a section", "[log]\r\n[log\x81]\r\nupgrade=1\r\n", 1},
        {"932: nor a line end", "[log]\r\nx=\x81\nupgrade=1\r\n", 0},
        {"932: nor the end of a comment", "[log]\r\n;\x81\nupgrade=1\r\nupgrade=2\r\n", 2},
        {"932: a lead byte that ends the file", "[log]\r\nupgrade=1\r\n;\x81", 1},
        {"932: a character in a comment and a section's name",
         "; \x93\xFA\x96\x7B\r\n[\x83\x8D\x83\x4F]\r\nupgrade=3\r\n[log]\r\nupgrade=4\r\n", 4},
    };
}

inline std::vector<SwitchFileRow> SwitchFileRows() {
    using namespace std::string_literals;
    // A test run that asks for a code page must have it (UPGRADELOG_TEST_ACP).
    const char* wanted = std::getenv("UPGRADELOG_TEST_ACP");
    if (wanted != nullptr && GetACP() != static_cast<UINT>(std::atoi(wanted)))
        return {{"the ANSI code page the run asks for", "", 1}};
    std::vector<SwitchFileRow> rows = SwitchFileRowsOfEveryCodePage();
    if (GetACP() == 932)
        for (const SwitchFileRow& row : CodePage932Rows()) rows.push_back(row);
    return rows;
}

inline std::vector<SwitchFileRow> SwitchFileRowsOfEveryCodePage() {
    using namespace std::string_literals;
    const auto utf16 = [](const std::wstring& text) { return Utf16Bytes(text, false); };
    const auto value = [](const std::string& text) { return "[log]\r\nupgrade=" + text + "\r\n"; };
    return {
        {"ANSI", "[log]\r\nupgrade=1\r\n", 1},
        {"ANSI, other sections and code-page text", "[other]\r\nname=caf\xE9\r\n[log]\r\nupgrade=7\r\n", 7},
        {"UTF-8 with its mark", "\xEF\xBB\xBF; caf\xC3\xA9\r\n[log]\r\nupgrade=1\r\n", 1},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", 0},
        {"UTF-8, a broken sequence", "\xEF\xBB\xBF[log]\r\n\xFF\xC3=\r\nupgrade=3\r\n", 3},
        {"UTF-16 LE with its mark", "\xFF\xFE" + utf16(L"[other]\r\nx=\u4E2D\r\n[log]\r\nupgrade=1\r\n"), 1},
        {"UTF-16 without a mark", utf16(L"[log]\r\nupgrade=1\r\n"), 0, false},
        {"UTF-16 BE", "\xFE\xFF"s + "\0[\0l\0o\0g\0]\0\r\0\n\0u\0p\0g\0r\0a\0d\0e\0=\0\x31\0\r\0\n"s, 0, false},
        {"UTF-16 LE, odd length", "\xFF\xFE" + utf16(L"[log]\r\nupgrade=1\r\n") + "x", 0, false},
        {"a zero byte", "[log]\r\nupgrade=1\0\r\n"s, 0, false},
        {"empty", "", 0},
        {"names in another case", "[LOG]\r\nUpGrade=1\r\n", 1},
        {"the first of two keys", "[log]\r\nupgrade=0\r\nupgrade=1\r\n", 0},
        {"a first line without '='", "[log]\r\nupgrade\r\nupgrade=1\r\n", 0},
        {"only the first [log]", "[log]\r\nx=1\r\n[other]\r\n[log]\r\nupgrade=1\r\n", 0},
        {"blanks around everything", "  [ log ]  \r\n\t upgrade \t=\v 1 \t\x1A\r\n", 1},
        {"comments", "; [log]\r\n[log] ; the switch\r\n;upgrade=1\r\nupgrade=2\r\n", 2},
        {"a comment line is no key", "[log]\r\n; upgrade=0\r\nupgrade=1", 1},
        {"text after the value", "[log]\r\nupgrade=1 ; on\r\n", 1},
        {"[log]] is another section", "[log]]\r\nupgrade=1\r\n", 0},
        {"[log without ]", "[log\r\nupgrade=1\r\n", 0},
        {"LF line ends", "[log]\nupgrade=1\n", 1},
        {"lone CR line ends", "[log]\rupgrade=1\r", 1},
        {"no line end at the end", "[log]\r\nupgrade=1", 1},
        {"empty names", "[log]\r\n=1\r\n=2\r\nupgrade=5\r\n", 5},
        {"a letter outside ASCII", "\xEF\xBB\xBF[log]\r\nupgrad\xC3\xA9=1\r\n", 0},
        {"letters that fold onto ASCII elsewhere", "\xEF\xBB\xBF[log]\r\nupgrade=1\r\nunt\xC4\xB0l=2000-01-01T00:00:00Z\r\n"
                                                   "maxs\xC4\xB1ze=5\r\n[\xE2\x84\xAAog]\r\n", 1},
        {"-1", value("-1"), 4294967295u},
        {"\" 7 \"", value(" 7 "), 7},
        {"1x", value("1x"), 1},
        {"0x10", value("0x10"), 16},
        {"0X10", value("0X10"), 0},
        {"0b101", value("0b101"), 5},
        {"0o17", value("0o17"), 15},
        {"+5", value("+5"), 5},
        {"- 5", value("- 5"), 0},
        {"abc", value("abc"), 0},
        {"empty value", value(""), 0},
        {"quoted", value("\"5\""), 5},
        {"single-quoted", value("'6'"), 6},
        {"one quote", value("\"5"), 0},
        {"quoted, text after", value("\"1\" ; x"), 0},
        {"a control character first", value("\x01 4"), 4},
        {"2^32 wraps", value("4294967296"), 0},
        {"more than 2^32", value("99999999999"), 1215752191u},
        {"beyond the reader's 29 characters", value(std::string(29, '0') + "1"), 0},
        {"all within 29 characters", value(std::string(28, '0') + "1"), 1},
        {"no key", "[log]\r\nupdate=1\r\n", 0},
        {"no section", "upgrade=1\r\n", 0},
        {"the other keys too", "[log]\r\nupgrade=1\r\ntimestamps=1\r\nmaxsize=50\r\nuntil=2099-01-01T00:00:00Z\r\n", 1},
        {"the other keys quoted, and first without a value",
         "[log]\r\nupgrade=1\r\ntimestamps\r\nTimestamps = 2 \r\nmaxsize='50'\r\nuntil=\"2099-01-01T00:00:00Z\"\r\n", 1},
        {"the other keys too long", "[log]\r\nupgrade=1\r\ntimestamps=1" + std::string(40, ' ') + "x\r\nmaxsize='" +
             std::string(80, '5') + "'\r\n", 1},
    };
}

}  // namespace testing_support
