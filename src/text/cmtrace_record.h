// upgradelog.dll (upgradelog_text): a line as one record of the CMTrace log format.
//
// With format=cmtrace each call's text is written as one record of the
// format that CMTrace, OneTrace and the other readers of Configuration
// Manager's logs read, which colour errors and warnings, filter by
// component and thread, and merge the logs of several processes:
//
//   <![LOG[<message>]LOG]!><time="HH:MM:SS.mmm+000" date="MM-DD-YYYY"
//   component="<name>" context="" type="<1|2|3>" thread="<id>" file=""> CR LF
//
// (one line: a space, not a line end, before component). The time is UTC
// and says so: "+000" is the offset, which no reader can take for another
// zone whichever sign it expects. Pure functions: no Windows headers, no
// heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/line_prefix.h"

namespace upgradelog {

// How a record starts; its message follows.
inline constexpr char kRecordHead[] = "<![LOG[";

// A record's type: the colour a reader gives it.
enum class RecordType : std::uint8_t { Information = 1, Warning = 2, Error = 3 };

// The type a text marks itself with, the one way the caller of a function
// of one argument has: "error" or "warning" at its very start, in any
// ASCII case, followed by ':' or a space. The text itself is written
// unchanged. LogMessageW's text is looked at as its UTF-16 units.
//   "error: disk full", "ERROR disk full", "Error:" -> Error
//   "warning: retrying", "WARNING: x", "Warning x"  -> Warning
//   "errors: 0", "warnings", "error", "error\t", " error: x", "err", "" -> Information
RecordType TypeOfText(const char* text);
RecordType TypeOfText(const wchar_t* text);

// A record's component: at most this many bytes of UTF-8, never empty.
inline constexpr std::size_t kComponentMaxBytes = 100;
inline constexpr char kUnknownComponent[] = "upgradelog";

// The component of a process's records: the file name of its executable,
// `path` without its folder (what follows the last '\' or '/'), as UTF-8
// (a surrogate without its partner as U+FFFD), cut to the whole characters
// that fit in 100 bytes. "upgradelog" when there is no name.
//   L"C:\\App\\setup.exe" -> "setup.exe"       L"setup.exe" -> "setup.exe"
//   L"C:\\App\\Zo\u00EB.exe" -> "Zo\xC3\xAB.exe"
//   101 'a's -> 100 'a's     99 'a's then U+6587 -> 99 'a's (3 bytes more would pass 100)
//   nullptr, L"", L"C:\\App\\" -> "upgradelog"
void ComponentFromPath(const wchar_t* path, char (&component)[kComponentMaxBytes + 1]);

// Room for the longest tail (211 bytes: a component of 100 bytes, a thread
// id of 10 digits) and its terminator.
inline constexpr std::size_t kRecordTailCapacity = 224;

// What follows a record's message, before its CR LF, zero-terminated;
// returns its length. `utc` is the time of the call in UTC.
//   14:30:45.123 on 2026-12-19, "setup.exe", Information, 4480 ->
//   ]LOG]!><time="14:30:45.123+000" date="12-19-2026" component="setup.exe" context="" type="1" thread="4480" file="">
std::size_t FormatRecordTail(char (&tail)[kRecordTailCapacity], const LineTime& utc, const char* component,
                             RecordType type, std::uint32_t threadId);

// A text's bytes as its record's message holds them, one byte at a time:
//   - an LF is written as CR LF, unless the byte before it is a CR: a line
//     end inside the text is CR LF in the record, as the format allows, and
//     "a\r\nb" stays "a\r\nb" (unlike a plain line, where it is "a\r\r\nb");
//     a CR alone is written unchanged;
//   - "]LOG]!>", which ends the message in every reader, is written
//     "]LOG]! >", with a space before its '>', so that the record stays one
//     record and its message differs from the text only there;
//   - "<![LOG[" at the start of a line inside the text (after a CR or an
//     LF), which readers that split records at line starts take for a
//     record's head, is written "<![LOG [", a space before its last '[',
//     as the end marker is;
//   - every other byte as it is: "<![LOG[" elsewhere, quotes and '%' mean
//     nothing in a message.
//   "]LOG]!>" -> "]LOG]! >"   "]LOG]LOG]!>" -> "]LOG]LOG]! >"   "]LOG]!" -> "]LOG]!"
//   "a\nb" -> "a\r\nb"        "a\r\nb" -> "a\r\nb"             "a\rb" -> "a\rb"
//   "a\n<![LOG[b" -> "a\r\n<![LOG [b"   "<![LOG[b" -> "<![LOG[b"   "a\n <![LOG[" -> "a\r\n <![LOG["
class RecordMessage {
public:
    // The bytes for the next byte `c` of the text, into `out`; returns how
    // many (1 or 2).
    std::size_t Next(char c, char (&out)[2]);

private:
    static constexpr std::uint8_t kNoLineStart = 0xFF;
    std::uint8_t matched_ = 0;                // of "]LOG]!>", up to `c`
    std::uint8_t headMatched_ = kNoLineStart;  // of "<![LOG[" since a line start, up to `c`
    bool afterCr_ = false;
};

// A whole record: kRecordHead, the text's bytes through RecordMessage, the
// tail, CR LF. `text` gives the text a piece at a time
// (bool Next(const char*& bytes, std::size_t& length), false at its end),
// so a text of any length passes through a small buffer; each byte goes to
// `out` (bool Put(char), false to stop). False when `out` stopped.
template <typename Text, typename Out>
bool PutRecord(Text& text, const char* tail, std::size_t tailLength, Out& out) {
    for (const char* p = kRecordHead; *p != '\0'; ++p)
        if (!out.Put(*p)) return false;
    RecordMessage message;
    const char* piece;
    std::size_t length;
    while (text.Next(piece, length))
        for (std::size_t i = 0; i < length; ++i) {
            char bytes[2];
            const std::size_t count = message.Next(piece[i], bytes);
            for (std::size_t b = 0; b < count; ++b)
                if (!out.Put(bytes[b])) return false;
        }
    for (std::size_t i = 0; i < tailLength; ++i)
        if (!out.Put(tail[i])) return false;
    return out.Put('\r') && out.Put('\n');
}

}  // namespace upgradelog
