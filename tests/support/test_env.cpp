#include "test_env.h"

#include <winternl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

namespace testing_support {
namespace {

const wchar_t kTestsRoot[] = L"C:\\upgradelog-tests";
const wchar_t kInstallKey[] = L"SOFTWARE\\Vorq";
const wchar_t kInstallValue[] = L"AppPath";

std::wstring Wide(const std::string& text) {
    std::wstring out(text.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0],
                                      static_cast<int>(out.size()));
    out.resize(n);
    return out;
}

using NtSetValueKeyFn = LONG(NTAPI*)(HANDLE, UNICODE_STRING*, ULONG, ULONG, const void*, ULONG);

HKEY OpenInstallKey(REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot open HKLM\\SOFTWARE\\Vorq");
    return key;
}

}  // namespace

std::string Narrow(const std::wstring& text) {
    std::string out(text.size() * 4, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0],
                                      static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n);
    return out;
}

std::wstring FreshTestFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::wstring folder =
        std::wstring(kTestsRoot) + L"\\" + Wide(info->test_suite_name()) + L"." + Wide(info->name());
    RemoveTree(folder);
    MakeDirectories(folder);
    return folder;
}

void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                RemoveLink(child);  // the link itself, never what it points to
            } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot read " + Narrow(path));
    std::string bytes;
    char chunk[65536];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, read);
    CloseHandle(file);
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + Narrow(path));
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

void MakeDirectories(const std::wstring& path) {
    for (size_t i = path.find(L'\\', 3); ; i = path.find(L'\\', i + 1)) {
        CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
        if (i == std::wstring::npos) break;
    }
}

std::wstring ProgramFolder() {
    wchar_t buffer[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::wstring path = buffer;
    return path.substr(0, path.rfind(L'\\'));
}

std::wstring LibraryUnderTest() { return ProgramFolder() + L"\\upgradelog.dll"; }

void SetAppPath(const std::wstring& directory, REGSAM view) {
    HKEY key = OpenInstallKey(view);
    RegSetValueExW(key, kInstallValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(directory.c_str()),
                   static_cast<DWORD>((directory.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void SetAppPathRaw(DWORD type, const std::string& bytes) {
    HKEY key = OpenInstallKey();
    auto setValue = reinterpret_cast<NtSetValueKeyFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetValueKey")));
    UNICODE_STRING name = {static_cast<USHORT>(wcslen(kInstallValue) * sizeof(wchar_t)),
                           static_cast<USHORT>(wcslen(kInstallValue) * sizeof(wchar_t)),
                           const_cast<PWSTR>(kInstallValue)};
    const LONG status = setValue(key, &name, 0, type, bytes.data(), static_cast<ULONG>(bytes.size()));
    RegCloseKey(key);
    if (status != 0) throw std::runtime_error("NtSetValueKey failed");
}

void DeleteAppPath(REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, kInstallValue);
    RegCloseKey(key);
}

namespace {
constexpr wchar_t kPolicyKey[] = L"SOFTWARE\\Policies\\Vorq\\upgradelog";
}  // namespace

void SetPolicyValue(const wchar_t* name, DWORD type, const std::string& bytes) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPolicyKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("the policy key cannot be made");
    const LONG status = RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                       static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) throw std::runtime_error("a policy value cannot be set");
}

void SetPolicyDword(const wchar_t* name, DWORD value) {
    SetPolicyValue(name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof(value)));
}

void DeletePolicy() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPolicyKey, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return;
    for (wchar_t name[64]; ;) {
        DWORD length = 64;
        if (RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        RegDeleteValueW(key, name);
    }
    RegCloseKey(key);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kPolicyKey);
}

std::wstring LogFileName(DWORD pid) { return L"upgrade_" + std::to_wstring(pid) + L".log"; }

std::string Utf16Bytes(const std::wstring& text, bool terminated) {
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    if (terminated) bytes.append(2, '\0');
    return bytes;
}

std::string UnixPath(const std::wstring& path) {
    using UnixFileNameFn = char*(CDECL*)(LPCWSTR);
    const auto unixFileName = reinterpret_cast<UnixFileNameFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixFileName == nullptr) throw std::runtime_error("not running under Wine");
    char* name = unixFileName(path.c_str());
    if (name == nullptr) throw std::runtime_error("no Unix name for " + Narrow(path));
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

namespace {

// Starts a Unix program: Wine starts one named by its Unix path, and
// splits its command line as Windows does. It runs on its own: the process
// Wine reports ends before it does, so the caller waits for its effect.
void StartUnix(const std::string& command) {
    std::wstring wide(command.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, command.data(), static_cast<int>(command.size()), &wide[0],
                                    static_cast<int>(wide.size())));
    RunProcess(wide);
}

// Whether `path`'s folder lists its name.
bool Listed(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

// Waits up to 10 s for `path`'s attributes to satisfy `done`.
template <typename Done>
bool WaitForAttributes(const std::wstring& path, Done done) {
    for (int i = 0; i < 1000; ++i, Sleep(10))
        if (done(GetFileAttributesW(path.c_str()))) return true;
    return false;
}

}  // namespace

void MakeUnixSymbolicLink(const std::wstring& link, const std::wstring& target) {
    ASSERT_EQ(GetFileAttributesW(link.c_str()), INVALID_FILE_ATTRIBUTES) << Narrow(link) << " is there already";
    const std::string command = "/bin/ln -s \"" + UnixPath(target) + "\" \"" + UnixPath(link) + "\"";
    StartUnix(command);
    ASSERT_TRUE(WaitForAttributes(link, [](DWORD attributes) {
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    })) << command;
}

void MakeUnixFifo(const std::wstring& path) {
    ASSERT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << Narrow(path) << " is there already";
    const std::string command = "/usr/bin/mkfifo \"" + UnixPath(path) + "\"";
    StartUnix(command);
    // Wine has no attributes for a FIFO by its name; its folder lists it.
    ASSERT_TRUE(WaitForAttributes(path, [&path](DWORD) { return Listed(path); })) << command;
}

void RemoveLink(const std::wstring& link) {
    // Not RemoveDirectoryW: Wine follows the link, marks its target for
    // deletion, and reports success, leaving the link (and deleting the
    // target when it is empty).
    StartUnix("/bin/rm -f \"" + UnixPath(link) + "\"");
    if (!WaitForAttributes(link, [&link](DWORD attributes) { return attributes == INVALID_FILE_ATTRIBUTES && !Listed(link); }))
        ADD_FAILURE() << "cannot remove the link " << Narrow(link);
}

std::string DescribeSecurity(const SECURITY_ATTRIBUTES* attributes) {
    if (attributes == nullptr || attributes->lpSecurityDescriptor == nullptr) return "";
    const auto descriptor = static_cast<PSECURITY_DESCRIPTOR>(attributes->lpSecurityDescriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    char text[16];
    std::snprintf(text, sizeof(text), "%04x", static_cast<unsigned>(control));
    std::string described = std::string("control ") + text + " dacl ";
    if (!present || dacl == nullptr) return described + "none";
    const auto* bytes = reinterpret_cast<const unsigned char*>(dacl);
    for (WORD i = 0; i < dacl->AclSize; ++i) {
        std::snprintf(text, sizeof(text), "%02x", bytes[i]);
        described += text;
    }
    return described;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

DWORD RunProcess(const std::wstring& commandLine, std::string* output, const std::wstring& currentDirectory) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    // A start of a program copied a moment before failed once under Wine in
    // a full, busy run (and never when the test ran alone): it is tried up
    // to three times, and a failure names the system's error.
    DWORD error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt != 0) Sleep(200);
        std::wstring mutableLine = commandLine;
        if (CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                           currentDirectory.empty() ? nullptr : currentDirectory.c_str(), &startup, &process)) {
            error = 0;
            break;
        }
        error = GetLastError();
    }
    if (error != 0) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        throw std::runtime_error("cannot start " + Narrow(commandLine) + ": error " + std::to_string(error));
    }
    CloseHandle(writeEnd);
    std::string collected;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(readEnd, chunk, sizeof(chunk), &read, nullptr) && read > 0) collected.append(chunk, read);
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    if (output) *output = collected;
    return code;
}

}  // namespace testing_support
