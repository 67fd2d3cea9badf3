// upgradelogctl.exe: FollowView: follow's units and changes, as text and as
// JSON lines.
#include "ctl/views/follow_view.h"

#include <windows.h>

#include "ctl/console.h"
#include "ctl/escaping.h"
#include "ctl/views/views.h"

namespace upgradelogctl {
namespace {

// A long line goes out in parts of about this many characters.
constexpr std::size_t kPartCharacters = 16 * 1024;

std::wstring FromAnsi(const char* bytes, std::size_t n) {
    if (n == 0) return std::wstring();
    const int units = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(n), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(n), &text[0], units);
    return text;
}

// A field of a record's tail, as text: UTF-8 when it is, else the ANSI code page.
std::wstring FieldText(const std::string& bytes) {
    TextPieces pieces(FromAnsi);
    return pieces.Next(bytes.data(), bytes.size(), true);
}

// "14:30:45.123+000" -> "14:30:45.123 UTC"; any other offset as written.
std::wstring ShownTime(const std::string& time) {
    const std::wstring text = FieldText(time);
    const std::wstring utc = L"+000";
    if (text.size() > utc.size() && text.compare(text.size() - utc.size(), utc.size(), utc) == 0)
        return text.substr(0, text.size() - utc.size()) + L" UTC";
    return text;
}

std::string Member(const char* name, const std::wstring& value) {
    return std::string(",\"") + name + "\":" + JsonString(value);
}

const char* EventName(LogChange change) {
    switch (change) {
    case LogChange::Deleted:
        return "deleted";
    case LogChange::MadeAgain:
        return "made again";
    case LogChange::CutShort:
        return "cut short";
    case LogChange::Refused:
        return "refused";
    case LogChange::TooMany:
        return "too many logs";
    }
    return "";
}

}  // namespace

std::wstring SaidOfChange(LogChange change, HRESULT why) {
    switch (change) {
    case LogChange::Deleted:
        return L"was deleted";
    case LogChange::MadeAgain:
        return L"was made again: followed from its first line";
    case LogChange::CutShort:
        return L"was cut short: followed from its new start";
    case LogChange::Refused:
        return L"is not followed: " + ReasonNotOpened(why);
    case LogChange::TooMany:
        return L"and the logs after it are not followed: more than " + std::to_wstring(kMostFollowedLogs) +
               L" logs are followed already";
    }
    return L"";
}

void FollowView::Begin(const std::wstring& name, std::uint32_t pid, const UnitShape& shape) {
    pieces_ = TextPieces(FromAnsi);
    RecordFields fields;
    const bool fielded = shape.record && ReadRecordTail(shape.tail, fields);
    if (json_) {
        object_ = "{\"log\":" + JsonString(name) + ",\"pid\":" + std::to_string(pid);
        if (fielded) {
            object_ += Member("date", FieldText(IsoDate(fields.date))) + Member("time", FieldText(fields.time)) +
                       Member("component", FieldText(fields.component)) +
                       Member("type", FieldText(TypeWord(fields.type))) + Member("thread", FieldText(fields.thread));
        }
        object_ += ",\"text\":\"";
        return;
    }
    line_ = L"[" + std::to_wstring(pid) + L"] ";
    if (fielded)
        line_ += Escaped(FieldText(IsoDate(fields.date)) + L" " + ShownTime(fields.time) + L" " +
                         FieldText(fields.component) + L" (thread " + FieldText(fields.thread) + L") " +
                         FieldText(TypeWord(fields.type)) + L": ");
}

void FollowView::Text(const char* bytes, std::size_t n) {
    const std::wstring text = pieces_.Next(bytes, n, false);
    if (json_) {
        const std::string quoted = JsonString(text);
        object_.append(quoted, 1, quoted.size() - 2);
    } else {
        line_ += Escaped(text);
    }
    Flush(false);
}

void FollowView::End(bool whole) {
    const std::wstring rest = pieces_.Next("", 0, true);
    if (json_) {
        const std::string quoted = JsonString(rest);
        object_.append(quoted, 1, quoted.size() - 2);
        object_ += whole ? "\"}\n" : "\",\"whole\":false}\n";
    } else {
        line_ += Escaped(rest) + (whole ? L"" : L" [the rest could not be read]");
    }
    Flush(true);
}

void FollowView::Flush(bool last) {
    if (json_) {
        if (last || object_.size() >= kPartCharacters) {
            OutBytes(object_);
            object_.clear();
        }
        return;
    }
    if (last) {
        Out(line_);
        line_.clear();
    } else if (line_.size() >= kPartCharacters) {
        OutPart(line_);
        line_.clear();
    }
}

void FollowView::Change(const std::wstring& name, std::uint32_t pid, LogChange change, HRESULT why) {
    if (json_) {
        std::string object = "{\"log\":" + JsonString(name) + ",\"pid\":" + std::to_string(pid) + ",\"event\":\"" +
                             EventName(change) + "\"";
        if (change == LogChange::Refused) object += Member("reason", ReasonNotOpened(why));
        OutBytes(object + "}\n");
        return;
    }
    Out(L"[" + std::to_wstring(pid) + L"] -- " + EscapedAscii(name) + L" " + SaidOfChange(change, why));
}

}  // namespace upgradelogctl
