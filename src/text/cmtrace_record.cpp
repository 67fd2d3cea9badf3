// upgradelog.dll (upgradelog_text): a record's type, component, tail and message bytes.
#include "text/cmtrace_record.h"

#include "text/text_writer.h"
#include "text/utf8_text.h"

namespace upgradelog {
namespace {

// Whether `text` begins with the lower-case ASCII `word`, in any case,
// followed by ':' or a space. Units of either width.
template <typename Unit>
bool BeginsWithMark(const Unit* text, const char* word) {
    for (; *word != '\0'; ++word, ++text) {
        const Unit c = *text;
        if ((c >= 'A' && c <= 'Z' ? static_cast<Unit>(c - 'A' + 'a') : c) != static_cast<Unit>(*word)) return false;
    }
    return *text == ':' || *text == ' ';
}

template <typename Unit>
RecordType TypeOf(const Unit* text) {
    if (BeginsWithMark(text, "error")) return RecordType::Error;
    if (BeginsWithMark(text, "warning")) return RecordType::Warning;
    return RecordType::Information;
}

// "]LOG]!>": the end of a message.
constexpr char kMessageEnd[] = "]LOG]!>";
constexpr std::uint8_t kMessageEndLength = sizeof(kMessageEnd) - 1;

}  // namespace

RecordType TypeOfText(const char* text) { return TypeOf(text); }
RecordType TypeOfText(const wchar_t* text) { return TypeOf(text); }

void ComponentFromPath(const wchar_t* path, char (&component)[kComponentMaxBytes + 1]) {
    const wchar_t* name = path;
    for (const wchar_t* p = path; p != nullptr && *p != L'\0'; ++p)
        if (*p == L'\\' || *p == L'/') name = p + 1;
    std::size_t length = name == nullptr ? 0 : EncodeUtf8Piece(name, component, kComponentMaxBytes);
    if (length == 0)
        for (; kUnknownComponent[length] != '\0'; ++length) component[length] = kUnknownComponent[length];
    component[length] = '\0';
}

std::size_t FormatRecordTail(char (&tail)[kRecordTailCapacity], const LineTime& utc, const char* component,
                             RecordType type, std::uint32_t threadId) {
    TextWriter out(tail);
    const std::uint32_t numbers[] = {utc.hour, utc.minute, utc.second, utc.milliseconds, utc.month, utc.day, utc.year,
                                     static_cast<std::uint32_t>(type), threadId};
    out.Put(kMessageEnd);
    out.Fill("<time=\"\2:\2:\2.\3+000\" date=\"\2-\2-\4\" component=\"", numbers);
    out.Put(component);
    out.Fill("\" context=\"\" type=\"\1\" thread=\"\1\" file=\"\">", numbers + 7);
    return out.Finish();
}

std::size_t RecordMessage::Next(char c, char (&out)[2]) {
    // How much of "]LOG]!>" ends at `c`: its only border is "]" (in
    // "]LOG]"), so a mismatch falls back to that or to nothing.
    while (matched_ != 0 && c != kMessageEnd[matched_]) matched_ = matched_ == 5 ? 1 : 0;
    if (c == kMessageEnd[matched_]) ++matched_;
    const bool lineEnd = c == '\n' && !afterCr_;
    afterCr_ = c == '\r';
    // A record's head right after a line break: anchored there, so a
    // mismatch ends the match.
    bool head = false;
    if (headMatched_ != kNoLineStart) {
        headMatched_ = c == kRecordHead[headMatched_] ? static_cast<std::uint8_t>(headMatched_ + 1) : kNoLineStart;
        head = headMatched_ == sizeof(kRecordHead) - 1;
        if (head) headMatched_ = kNoLineStart;
    }
    if (c == '\r' || c == '\n') headMatched_ = 0;
    if (head) {
        out[0] = ' ';
        out[1] = '[';
        return 2;
    }
    if (matched_ == kMessageEndLength) {
        matched_ = 0;
        out[0] = ' ';
        out[1] = '>';
        return 2;
    }
    if (lineEnd) {
        out[0] = '\r';
        out[1] = '\n';
        return 2;
    }
    out[0] = c;
    return 1;
}

}  // namespace upgradelog
