// upgradelog.dll and upgradelogctl.exe (upgradelog_text): logswitch.ini read as the system's reader reads it.
//
// logswitch.ini from its bytes to the keys of its first [log] section, read
// by the rules of the system's profile reader (GetPrivateProfile*W) for
// what this file holds. Pure: no Windows headers, no heap, a few hundred
// bytes of state, fed in chunks of any size, so the library reads the file
// through its own handle with a small buffer and a fuzzer can run it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/log_keys.h"
#include "text/switch_text.h"

namespace upgradelog {

// How many bytes a logswitch.ini may have; a larger one is not read.
inline constexpr std::uint32_t kMostSwitchFileBytes = 64 * 1024;

// How much of a value is kept: what the number and the texts of the keys
// need, and what upgradelogctl shows of it.
inline constexpr std::size_t kSwitchValueCapacity = 64;

// The lead bytes of the ANSI code page, as GetCPInfo gives them: up to
// five ranges, the first and last byte of each in turn, ended by two zero
// bytes (932: 0x81 0x9F 0xE0 0xFC 0 0 ...), in 12 bytes. In a double-byte
// code page (932, 936, 949, 950) a lead byte and the byte after it,
// whatever it is, make one character, as the system's reader converts the
// file.
inline constexpr std::size_t kLeadByteRangesBytes = 12;

// One key of the first [log] section, as the reader has it.
struct SwitchKeyValue {
    // The key's first line has no '=': looking the key up gives nothing,
    // although a later line of it may have a value.
    bool firstWithoutValue = false;
    // The first line of the key that has '=', and its value with the
    // blanks around it dropped: `length` units, the first of them in `text`.
    bool present = false;
    std::size_t length = 0;
    wchar_t text[kSwitchValueCapacity] = {};
    wchar_t last = 0;  // its last unit, kept or not
};

// Each key of log_keys.h's table, in its order.
struct SwitchFileKeys {
    SwitchKeyValue values[kLogKeyCount];
    SwitchKeyValue& operator[](LogKey key) { return values[static_cast<std::size_t>(key)]; }
    const SwitchKeyValue& operator[](LogKey key) const { return values[static_cast<std::size_t>(key)]; }
};

// The reader's rules, as measured:
// - Encodings: a UTF-8 mark (EF BB BF), a UTF-16 LE mark (FF FE), or none
//   (the ANSI code page, read a character at a time by its lead bytes: a
//   trail byte is never a bracket, '=', ';', a letter or a line end; UTF-8
//   without a mark is read in that code page too). Not text, and so nothing: a UTF-16 BE mark, a zero
//   byte (UTF-16 without a mark has them), a zero unit or an odd byte
//   after the UTF-16 mark.
// - Lines end at CR or LF. Blanks are HT, LF, VT, FF, CR, space and 0x1A;
//   they are dropped around lines, names and values.
// - "[name]" starts a section; the name runs to the last ']' of the line,
//   so "[log] ; x" is [log] but "[log]]" is not. A '[' line without ']' is a
//   key line. Only the first [log] is read; a later one never.
// - "name=value" is a key, "name" alone a key without a value; ';' starts
//   a comment. Names compare without regard to ASCII case (no other
//   character folds onto an ASCII letter).
class SwitchFileParser {
public:
    // `leadRanges`: the ANSI code page's lead bytes (kLeadByteRangesBytes),
    // which must outlive the parser; without them, a single-byte code page.
    explicit SwitchFileParser(const std::uint8_t* leadRanges = nullptr) : lead_(leadRanges) {}

    void Feed(const std::uint8_t* bytes, std::size_t size);

    // After the last Feed. False when the bytes are not text: `keys` then
    // holds nothing.
    bool Finish(SwitchFileKeys& keys);

private:
    enum class Encoding : std::uint8_t { Unknown, SingleByte, Utf8, Utf16, NotText };
    enum class Line : std::uint8_t { Start, Skip, Header, Name, Value };

    void Decide();
    void Byte(std::uint8_t byte);
    void Unit(wchar_t unit);
    void EndLine();
    SwitchKeyValue* KeyOfName();

    Encoding encoding_ = Encoding::Unknown;
    std::uint8_t head_[3] = {};
    std::uint8_t headSize_ = 0;
    // A UTF-8 sequence under way (bytes to come, the range of the next,
    // whether it makes two units), and the first byte of a UTF-16 unit.
    std::uint8_t pending_ = 0, pendingLow_ = 0, pendingHigh_ = 0;
    bool fourBytes_ = false;
    std::uint8_t lowByte_ = 0;
    bool haveLowByte_ = false;
    // The ANSI code page's lead bytes (none without), and whether the last
    // byte was one.
    const std::uint8_t* lead_ = nullptr;
    bool afterLead_ = false;

    // Sections: in the first [log], or past it.
    bool inLog_ = false, logDone_ = false;

    // The line so far: how far "[" blanks "log" blanks "]" matched (5: all,
    // 6: not [log]), the name (as many units as the longest key has, its
    // length, its length without blanks after it) and the value.
    Line line_ = Line::Start;
    std::uint8_t header_ = 0;
    bool headerClosed_ = false;
    wchar_t name_[kLongestLogKeyName] = {};
    std::size_t nameLength_ = 0, nameEnd_ = 0;
    SwitchKeyValue value_;
    std::size_t valueEnd_ = 0;

    SwitchFileKeys keys_;
};

// What the keys turn on: each key's reader (log_keys.h) given its text as
// its source has it: a Number as GetPrivateProfileIntW reads it
// (ReadSwitchNumber), an Entry as the section's entries give it
// (EntryText). A key that is not there leaves its field as LogSettings has it.
void SettingsFromKeys(const SwitchFileKeys& keys, LogSettings& settings);

// The key's value as GetPrivateProfileSectionW lists it: its first line
// with '=', blanks and one pair of quotes around the value dropped (and no
// cut to a buffer). False when the key has no such line or the value does
// not fit kLogValueCapacity; else `text` holds it, zero-terminated.
bool EntryText(const SwitchKeyValue& key, wchar_t (&text)[kLogValueCapacity]);

// The value GetPrivateProfileStringW gives for the key with a buffer of
// `capacity` units, zero-terminated: one pair of quotes around it dropped,
// empty when the key has no value. Returns its length.
std::size_t KeyText(const SwitchKeyValue& key, wchar_t* text, std::size_t capacity);

// [log] upgrade= as GetPrivateProfileIntW reads it from the key: the value
// in its 30-unit buffer, read as RtlUnicodeStringToInteger with base 0
// reads a text: characters up to the space skipped, a sign, "0x" (16), "0o"
// (8) or "0b" (2) before the digits, the digits of the base, the rest
// ignored, wrapping at 2^32; 0 when there is none.
//   "1" -> 1   " 7 " -> 7   "1x" -> 1   "-1" -> 4294967295   "0x10" -> 16
//   "0X10" -> 0   "\"5\"" -> 5   "abc", "", missing -> 0
std::uint32_t ReadSwitchNumber(const SwitchKeyValue& key);

// The whole file at once, for tests and fuzzing. False when not text.
bool ParseSwitchFile(const std::uint8_t* bytes, std::size_t size, SwitchFileKeys& keys,
                     const std::uint8_t* leadRanges = nullptr);

}  // namespace upgradelog
