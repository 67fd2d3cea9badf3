// upgradelogctl.exe: what the tool prints, and the one way a command fails.
// Lines go to the console as they are and to a file or pipe as UTF-8.
#pragma once

#include <string>

namespace upgradelogctl {

// The program's exit codes.
inline constexpr int kDone = 0;    // the work is done
inline constexpr int kFailed = 1;  // the work failed; the reason is printed
inline constexpr int kUsage = 2;   // the command line was not understood

void Out(const std::wstring& line);  // a line on standard output
void Err(const std::wstring& line);  // a line on standard error
// Text on standard output without a line end: a long line in parts.
void OutPart(const std::wstring& text);

// Bytes as they are on standard output (JSON is UTF-8, console or not).
void OutBytes(const std::string& bytes);

// "upgradelogctl: <what>" on standard error; returns `exitCode`, so that a
// command fails with `return Fail(...)`.
int Fail(const std::wstring& what, int exitCode = kFailed);

}  // namespace upgradelogctl
