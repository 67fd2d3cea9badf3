// upgradelogctl.exe: registry views, the DLL beside the tool (its PE
// header and version resource), the system's version.
#include "ctl/facts/machine.h"

#include <cstring>
#include <string>
#include <vector>

#include "handles.h"

namespace upgradelogctl {
namespace {

bool IsWow64() {
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    // Not on every system before version 6: looked up, not imported.
    const auto isWow64Process = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64Process != nullptr && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// What the system says it is. RtlGetVersion, since GetVersionExW gives a
// program without a compatibility manifest an older version than the real
// one; looked up, since it is no documented import of every system.
std::wstring SystemVersion() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    const auto getVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (getVersion == nullptr || getVersion(&version) != 0) return L"unknown";
    std::wstring text = L"Windows " + std::to_wstring(version.dwMajorVersion) + L"." +
                        std::to_wstring(version.dwMinorVersion) + L" build " + std::to_wstring(version.dwBuildNumber);
    if (version.szCSDVersion[0] != L'\0') text += std::wstring(L" ") + version.szCSDVersion;
    return text + (version.wProductType == VER_NT_WORKSTATION ? L", workstation" : L", server");
}

// The fixed part of a version resource (VS_VERSIONINFO, as the resource
// compiler writes it: a header, the key "VS_VERSION_INFO", padding to four
// bytes, then VS_FIXEDFILEINFO); false when `data` holds no such thing.
bool ReadFixedFileInfo(const BYTE* data, DWORD size, VS_FIXEDFILEINFO& fixed) {
    static const wchar_t kKey[] = L"VS_VERSION_INFO";
    constexpr DWORD kKeyOffset = 3 * sizeof(WORD);  // wLength, wValueLength, wType
    constexpr DWORD kValueOffset = (kKeyOffset + sizeof(kKey) + 3) & ~3u;
    if (data == nullptr || size < kValueOffset + sizeof(fixed)) return false;
    WORD length = 0, valueLength = 0;
    std::memcpy(&length, data, sizeof(length));
    std::memcpy(&valueLength, data + sizeof(WORD), sizeof(valueLength));
    if (length > size || length < kValueOffset + sizeof(fixed) || valueLength < sizeof(fixed) ||
        std::memcmp(data + kKeyOffset, kKey, sizeof(kKey)) != 0)
        return false;
    std::memcpy(&fixed, data + kValueOffset, sizeof(fixed));
    return fixed.dwSignature == VS_FFI_SIGNATURE;
}

}  // namespace

// The file version of the upgradelog.dll beside this program, "none" when
// there is none or it has no version resource. Read from the file mapped as
// data, which runs none of its code, rather than through VERSION.dll, which
// is no known DLL: a program that imports it loads any VERSION.dll planted
// in its own folder.
std::wstring DllVersion() {
    const std::wstring dll = DllBesideThisProgram();
    if (dll.empty()) return L"unknown (the path of upgradelogctl.exe is too long)";
    const upgradelog::UniqueModule image(LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!image.valid()) return L"none";
    VS_FIXEDFILEINFO fixed = {};
    const HRSRC found = FindResourceW(image.get(), MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    const HGLOBAL loaded = found != nullptr ? LoadResource(image.get(), found) : nullptr;
    if (loaded == nullptr || !ReadFixedFileInfo(static_cast<const BYTE*>(LockResource(loaded)),
                                                SizeofResource(image.get(), found), fixed))
        return L"none";
    return std::to_wstring(HIWORD(fixed.dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed.dwFileVersionMS)) +
           L"." + std::to_wstring(HIWORD(fixed.dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(fixed.dwFileVersionLS));
}

bool Is64Bit() { return sizeof(void*) == 8; }

std::wstring ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &length) ? name : L"computer";
}

std::wstring KeyShown(REGSAM view) {
    if (view == KEY_WOW64_32KEY) return L"HKLM\\SOFTWARE\\WOW6432Node\\Vorq (32-bit view)";
    if (view == KEY_WOW64_64KEY) return L"HKLM\\SOFTWARE\\Vorq (64-bit view)";
    return L"HKLM\\SOFTWARE\\Vorq";
}


std::wstring DllBesideThisProgram() {
    std::wstring self(kLongestPath + 1, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, &self[0], static_cast<DWORD>(self.size()));
    // A path that fills the buffer was cut (and, before version 6, left
    // without its terminating zero).
    if (length == 0 || length >= self.size()) return L"";
    self.resize(length);
    const size_t folderEnd = self.rfind(L'\\');
    if (folderEnd == std::wstring::npos) return L"";
    return self.substr(0, folderEnd + 1) + L"upgradelog.dll";
}

DllBeside LookAtDllBeside() {
    using State = DllBeside::State;
    DllBeside beside;
    beside.path = DllBesideThisProgram();
    if (beside.path.empty()) {
        beside.state = State::PathTooLong;
        return beside;
    }
    const upgradelog::UniqueFile file(
        CreateFileW(beside.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        beside.state = State::Missing;
        return beside;
    }
    IMAGE_DOS_HEADER dos = {};
    IMAGE_NT_HEADERS32 nt = {};
    DWORD read = 0;
    LARGE_INTEGER at = {};
    bool readable = ReadFile(file.get(), &dos, sizeof(dos), &read, nullptr) && read == sizeof(dos) &&
                    dos.e_magic == IMAGE_DOS_SIGNATURE;
    at.QuadPart = dos.e_lfanew;
    readable = readable && SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) &&
               ReadFile(file.get(), &nt, sizeof(nt), &read, nullptr) && read == sizeof(nt) &&
               nt.Signature == IMAGE_NT_SIGNATURE;
    beside.state = !readable                                              ? State::NotWindowsDll
                   : nt.FileHeader.Machine == IMAGE_FILE_MACHINE_AMD64 ||
                           nt.FileHeader.Machine == IMAGE_FILE_MACHINE_I386
                       ? State::Usable
                       : State::OtherProcessor;
    if (beside.state == State::Usable) beside.bits = nt.FileHeader.Machine == IMAGE_FILE_MACHINE_AMD64 ? 64 : 32;
    return beside;
}

REGSAM OtherViewThan(REGSAM view) {
    if (!Is64Bit() && !IsWow64()) return 0;
    return view == KEY_WOW64_32KEY ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

RegistryView ChooseRegistryView() {
    RegistryView view;
    const DllBeside beside = LookAtDllBeside();
    view.dllBits = beside.bits;
    view.dllMissing = beside.state == DllBeside::State::Missing || beside.state == DllBeside::State::PathTooLong;
    const REGSAM own = Is64Bit() ? KEY_WOW64_64KEY : IsWow64() ? KEY_WOW64_32KEY : 0;
    if (own == 0) {
        // A 32-bit system: one view, which every DLL that can load here reads.
        view.fromDll = view.dllBits == 32;
        return view;
    }
    if (view.dllBits != 0) {
        view.flag = view.dllBits == 64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
        view.fromDll = true;
        return view;
    }
    view.flag = own;
    return view;
}

MachineFacts GatherMachineFacts() { return {ComputerName(), SystemVersion(), DllVersion()}; }

namespace {

// The environment variable `name`, empty when it is not set.
std::wstring Environment(const wchar_t* name) {
    const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0) return std::wstring();
    std::wstring value(length, L'\0');
    const DWORD got = GetEnvironmentVariableW(name, &value[0], length);
    return got != 0 && got < length ? value.substr(0, got) : std::wstring();
}

// The parts of a list such as PATH, without their quotes; empty ones left out.
std::vector<std::wstring> ListParts(const std::wstring& list) {
    std::vector<std::wstring> parts;
    std::wstring part;
    for (std::size_t at = 0; at <= list.size(); ++at) {
        if (at == list.size() || list[at] == L';') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else if (list[at] != L'"') {
            part += list[at];
        }
    }
    return parts;
}

}  // namespace

ToolStart LookAtToolStart() {
    ToolStart start;
    wchar_t own[32768];
    const DWORD length = GetModuleFileNameW(nullptr, own, 32768);
    if (length == 0 || length >= 32768) return start;
    start.path.assign(own, length);
    // The program cmd starts for the bare name: the current folder first,
    // then PATH's folders in turn, and in each folder the name with each
    // extension of PATHEXT in turn. The first file found is the one; only
    // when that is this program does advice name the tool by its name.
    std::wstring extensions = Environment(L"PATHEXT");
    if (extensions.empty()) extensions = L".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC";
    std::vector<std::wstring> folders = {L"."};
    for (const std::wstring& folder : ListParts(Environment(L"PATH"))) folders.push_back(folder);
    for (const std::wstring& folder : folders)
        for (const std::wstring& extension : ListParts(extensions)) {
            const std::wstring candidate =
                folder + (folder.back() == L'\\' ? L"" : L"\\") + L"upgradelogctl" + extension;
            const DWORD attributes = GetFileAttributesW(candidate.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            wchar_t found[32768];
            const DWORD foundLength = GetFullPathNameW(candidate.c_str(), 32768, found, nullptr);
            start.byName = foundLength != 0 && foundLength < 32768 && lstrcmpiW(found, own) == 0;
            return start;
        }
    return start;
}

}  // namespace upgradelogctl
