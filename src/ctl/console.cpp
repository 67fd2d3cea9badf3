// upgradelogctl.exe: Out, Err, OutBytes and Fail.
#include "ctl/console.h"

#include <windows.h>

#include "ctl/escaping.h"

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

}  // namespace

void Out(const std::wstring& line) { Write(STD_OUTPUT_HANDLE, line + L"\r\n"); }
void Err(const std::wstring& line) { Write(STD_ERROR_HANDLE, line + L"\r\n"); }
void OutPart(const std::wstring& text) { Write(STD_OUTPUT_HANDLE, text); }

void OutBytes(const std::string& bytes) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

int Fail(const std::wstring& what, int exitCode) {
    Err(L"upgradelogctl: " + what);
    return exitCode;
}

}  // namespace upgradelogctl
