// upgradelogctl.exe: a log's bytes cut into the units follow shows, a plain
// line or a whole CMTrace record, found a few bytes at a time so that a
// unit of any length is found without holding it; and a record's fields,
// read from its tail. Pure: no file, no Windows call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace upgradelogctl {

// The most of a record's tail (from "]LOG]!>" to its line end) that is
// kept to read its fields; a longer tail leaves the unit a record whose
// fields are unknown.
inline constexpr std::size_t kRecordTailMost = 512;

// What a whole unit is, once its end has been found.
struct UnitShape {
    std::uint64_t length = 0;       // every byte of it, its line end included
    std::uint64_t textLength = 0;   // the text: a plain line without its line end (CR LF or LF),
                                    // a record's message without "<![LOG[" (it starts at 7)
    bool record = false;            // starts with "<![LOG[" and has its "]LOG]!>"
    std::string tail;               // a record's tail from "]LOG]!>" on, without the line end;
                                    // empty when longer than kRecordTailMost
};

// Finds where the unit that starts at the first byte given ends:
//   - a plain line ends at its LF ("a\r\n" and "a\n" are both the text "a");
//   - a unit whose first seven bytes are "<![LOG[" is a record: the LFs in
//     its message are part of it, and it ends at the first LF after
//     "]LOG]!>" (which the DLL never writes inside a message);
//   - nothing ends until its LF has arrived: "abc" stays unfinished, so a
//     line still being written is never shown half.
//   "a\r\nb" -> 3 bytes, text "a"      "<![LOG[x\r\ny]LOG]!><t>\r\nz" -> 23 bytes, record, message "x\r\ny"
//   "<![LOG" then "\n" -> plain        "<![LOG[x\r\n" -> unfinished (a record's message goes on)
class UnitFinder {
public:
    // Looks at up to `n` more bytes of the unit; returns how many it took:
    // all of them, or fewer when the unit ended (done() then holds, and
    // shape() says what it was). Start again with Reset().
    std::size_t Take(const char* bytes, std::size_t n);
    bool done() const { return done_; }
    const UnitShape& shape() const { return shape_; }
    void Reset() { *this = UnitFinder(); }

private:
    UnitShape shape_;
    bool done_ = false;
    bool maybeRecord_ = true;  // the first bytes so far are those of "<![LOG["
    bool afterCr_ = false;
    bool inTail_ = false;
    bool tailWhole_ = true;
    std::uint8_t endMatched_ = 0;  // of "]LOG]!>", in a record's message
};

// A record's fields as its tail writes them, each as it stands (untrusted
// text: escape it before showing it).
struct RecordFields {
    std::string time;       // "14:30:45.123+000"
    std::string date;       // "12-19-2026"
    std::string component;  // "setup.exe"
    std::string type;       // "1", "2", "3"
    std::string thread;     // "4480"
};

// Reads `name="value"` pairs out of a record's tail
// ("]LOG]!><time=\"14:30:45.123+000\" date=\"12-19-2026\" component=\"setup.exe\" ... file=\"\">");
// a field that is missing stays empty. False when the tail is not one:
// it does not start with "]LOG]!><" or a quote is never closed.
bool ReadRecordTail(const std::string& tail, RecordFields& fields);

// The unit's type word: "information" (1), "warning" (2), "error" (3),
// else the type as written ("" when there is none).
std::string TypeWord(const std::string& type);

// "12-19-2026" as "2026-12-19"; anything else as it stands.
std::string IsoDate(const std::string& date);

// The process id a log's name carries: upgrade_4480.log -> 4480. 0 when
// the name is no log's name or the number does not fit 32 bits.
std::uint32_t ProcessIdOfLog(const std::wstring& name);

// Text bytes of a log, whose encoding no one wrote down (LogMessageW's
// UTF-8, LogMessage's bytes as given), as UTF-16 a piece at a time: a
// piece that is UTF-8 is read as UTF-8; one that is not, in the ANSI code
// page (`ansi`, a function of the caller, so this file stays pure). A UTF-8
// character cut between two pieces is kept for the next one.
class TextPieces {
public:
    using Ansi = std::wstring (*)(const char* bytes, std::size_t n);
    explicit TextPieces(Ansi ansi) : ansi_(ansi) {}
    // The text of `n` more bytes; `last` for the final piece (a cut
    // character left over then is read as it stands).
    std::wstring Next(const char* bytes, std::size_t n, bool last);

private:
    Ansi ansi_;
    std::string carry_;  // at most 3 bytes: the start of a UTF-8 character
};

// UTF-8 in `bytes`, as UTF-16; false, with `text` unchanged, when the bytes
// are no UTF-8 (an overlong form, a surrogate, past U+10FFFF, a cut
// character).
bool FromUtf8(const std::string& bytes, std::wstring& text);

}  // namespace upgradelogctl
