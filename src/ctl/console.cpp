#include "console.h"

#include <cstdio>
#include <cwchar>

#include "result.h"

namespace upgradelogctl {
namespace {

// Text for the console as it is; for a file or pipe as UTF-8.
void Write(DWORD stream, const std::wstring& text) {
    const HANDLE out = GetStdHandle(stream);
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string bytes = Utf8(text);
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

bool IsBidiControl(wchar_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

}  // namespace

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    return bytes;
}

void Out(const std::wstring& line) { Write(STD_OUTPUT_HANDLE, line + L"\r\n"); }

void OutBytes(const std::string& bytes) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string JsonString(const std::wstring& text) {
    std::string out = "\"";
    char escape[8];
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == L'\n') {
            out += "\\n";
        } else if (c == L'\r') {
            out += "\\r";
        } else if (c == L'\t') {
            out += "\\t";
        } else if (c < 0x20) {
            std::snprintf(escape, sizeof(escape), "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
            const bool paired = high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            if ((high && !paired) || low) {
                std::snprintf(escape, sizeof(escape), "\\u%04X", static_cast<unsigned>(c));
                out += escape;
                continue;
            }
            const int units = paired ? 2 : 1;
            char bytes[8];
            const int size = WideCharToMultiByte(CP_UTF8, 0, &text[i], units, bytes, sizeof(bytes), nullptr, nullptr);
            out.append(bytes, size);
            i += units - 1;
        }
    }
    return out + "\"";
}
void Err(const std::wstring& line) { Write(STD_ERROR_HANDLE, line + L"\r\n"); }

std::wstring Escaped(const std::wstring& text) {
    std::wstring out;
    for (const wchar_t c : text) {
        wchar_t escape[8];
        if (c < 0x20 || c == 0x7F)
            std::swprintf(escape, 8, L"\\x%02X", static_cast<unsigned>(c));
        else if (IsBidiControl(c))
            std::swprintf(escape, 8, L"\\u%04X", static_cast<unsigned>(c));
        else {
            out += c;
            continue;
        }
        out += escape;
    }
    return out;
}

std::wstring ReasonForError(DWORD error) {
    if (error == ERROR_ACCESS_DENIED) return L"access is denied: run it from an elevated command prompt";
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason = length ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L'.'))
        reason.pop_back();
    return reason;
}

std::wstring ReasonForResult(HRESULT result) {
    using namespace upgradelog;
    switch (result) {
    case kRefusedReparsePoint:
        return L"it is a junction, a symbolic link or another reparse point, which is never written through";
    case kRefusedHardLink:
        return L"it has more than one name (a hard link), so it may be some other file than it seems";
    case kRefusedNotDiskFile:
        return L"it is not a file on a disk";
    case kRefusedDirectory:
        return L"it is a folder, not a file";
    case kRefusedNotDirectory:
        return L"it is a file, not a folder";
    case kRefusedTooLarge:
        return L"it is larger than 64 KiB, far more than a settings file needs, so it is not read";
    case kRefusedNotText:
        return L"its bytes are not text that the system's profile reader reads (ANSI, UTF-8, or UTF-16 with a "
               L"byte-order mark)";
    case kHeldByOplock:
        return L"another program holds it (an opportunistic lock) and did not let go of it within 50 ms; try again, "
               L"or close the program that has it open";
    default:
        break;
    }
    return HRESULT_FACILITY(result) == FACILITY_WIN32 ? ReasonForError(static_cast<DWORD>(HRESULT_CODE(result)))
                                                      : ReasonForError(static_cast<DWORD>(result));
}

}  // namespace upgradelogctl
