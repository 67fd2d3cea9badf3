// Files, registry values and child processes for tests that run inside the
// build's own Wine prefix.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

// A fresh, empty folder for the running test: C:\upgradelog-tests\<suite>.<test>.
std::wstring FreshTestFolder();

// Deletes a folder and all it holds; a missing folder is fine.
void RemoveTree(const std::wstring& path);

bool Exists(const std::wstring& path);
bool IsDirectory(const std::wstring& path);
std::string ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);
void MakeDirectories(const std::wstring& path);

// The folder of the running test program (where the DLL under test is built).
std::wstring ProgramFolder();
std::wstring LibraryUnderTest();

// A build as the tool names it: its pointer size, its registry view and
// the key AppPath is read under there. The tests run in both builds, and
// hold the tool and the DLL of each to its own view.
struct Build {
    const char* bits;  // "32-bit" or "64-bit"
    REGSAM view;       // KEY_WOW64_32KEY or KEY_WOW64_64KEY
    const char* key;   // "HKLM\\SOFTWARE\\WOW6432Node\\Vorq (32-bit view)" or "HKLM\\SOFTWARE\\Vorq (64-bit view)"
};
constexpr Build kBuild32 = {"32-bit", KEY_WOW64_32KEY, "HKLM\\SOFTWARE\\WOW6432Node\\Vorq (32-bit view)"};
constexpr Build kBuild64 = {"64-bit", KEY_WOW64_64KEY, "HKLM\\SOFTWARE\\Vorq (64-bit view)"};
// This test program's build, and the other one.
constexpr Build kThisBuild = sizeof(void*) == 4 ? kBuild32 : kBuild64;
constexpr Build kOtherBuild = sizeof(void*) == 4 ? kBuild64 : kBuild32;

// HKLM\SOFTWARE\Vorq, value AppPath, which the library reads at load; in
// this program's own registry view unless `view` is KEY_WOW64_32KEY or
// KEY_WOW64_64KEY.
void SetAppPath(const std::wstring& directory, REGSAM view = 0);
// Stores exactly `bytes` with `type`, without the terminator the usual
// registry call would add.
void SetAppPathRaw(DWORD type, const std::string& bytes);
void DeleteAppPath(REGSAM view = 0);

// The machine's policy key, HKLM\SOFTWARE\Policies\Vorq\upgradelog: a
// value of any type and bytes, written in the 64-bit view (the key is
// shared by both views); and the key removed with its values.
void SetPolicyValue(const wchar_t* name, DWORD type, const std::string& bytes);
void SetPolicyDword(const wchar_t* name, DWORD value);
void DeletePolicy();

// The name of a process's log file: upgrade_<pid>.log.
std::wstring LogFileName(DWORD pid = GetCurrentProcessId());

// The UTF-16 LE bytes of `text`, with the two-byte terminator when asked.
std::string Utf16Bytes(const std::wstring& text, bool terminated = true);

// The Unix name of a Windows path, as Wine maps it (for a Unix program the
// test starts).
std::string UnixPath(const std::wstring& path);

// Makes `link` a symbolic link to `target` on the Unix side, as the test
// platform's stand-in for a junction or symbolic link that another user
// planted: Wine reports it as a reparse point. Fails the test when it cannot.
void MakeUnixSymbolicLink(const std::wstring& link, const std::wstring& target);
// Removes a link made by MakeUnixSymbolicLink itself, not its target (or a
// FIFO made by MakeUnixFifo).
void RemoveLink(const std::wstring& link);
// Makes `path` a FIFO on the Unix side: under Wine, a file in a folder on a
// disk that is no disk file (GetFileType says FILE_TYPE_PIPE), and whose
// reads and writes can wait for another program.
void MakeUnixFifo(const std::wstring& path);

// What a creation call was given to make an object with, as text: "" for no
// attributes or no descriptor, else "control <hex> dacl <bytes in hex>"
// (the descriptor's control bits, and its DACL exactly as handed to the OS,
// or "none").
std::string DescribeSecurity(const SECURITY_ATTRIBUTES* attributes);

// `text` in double quotes, as one argument of a command line.
std::wstring Quoted(const std::wstring& text);

// Runs `commandLine` and returns its exit code, with its standard output
// in `output`; in `currentDirectory` when one is given.
DWORD RunProcess(const std::wstring& commandLine, std::string* output = nullptr,
                 const std::wstring& currentDirectory = L"");

std::string Narrow(const std::wstring& text);  // UTF-8, for messages

}  // namespace testing_support
