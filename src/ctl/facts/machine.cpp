// upgradelogctl.exe: registry views, the DLL beside the tool (its PE
// header and version resource), the system's version.
#include "ctl/facts/machine.h"

#include <vector>

#include "ctl/escaping.h"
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
    if (version.szCSDVersion[0] != L'\0') text += L" " + Escaped(version.szCSDVersion);
    return text + (version.wProductType == VER_NT_WORKSTATION ? L", workstation" : L", server");
}

// The file version of the upgradelog.dll beside this program, "none" when
// there is none or it has no version resource.
std::wstring DllVersion() {
    const std::wstring dll = DllBesideThisProgram();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(dll.c_str(), &ignored);
    if (size == 0) return L"none";
    std::vector<BYTE> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(dll.c_str(), 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof(*fixed))
        return L"none";
    return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
           L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
           std::to_wstring(LOWORD(fixed->dwFileVersionLS));
}

}  // namespace

bool Is64Bit() { return sizeof(void*) == 8; }

std::wstring ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &length) ? name : L"computer";
}

REGSAM OtherView() { return Is64Bit() ? KEY_WOW64_32KEY : IsWow64() ? KEY_WOW64_64KEY : 0; }

std::wstring KeyShown(REGSAM view) {
    if (view == KEY_WOW64_32KEY) return L"HKLM\\SOFTWARE\\WOW6432Node\\Vorq (32-bit view)";
    if (view == KEY_WOW64_64KEY) return L"HKLM\\SOFTWARE\\Vorq (64-bit view)";
    return L"HKLM\\SOFTWARE\\Vorq";
}

std::wstring RegistryKeyShown() { return KeyShown(Is64Bit() ? KEY_WOW64_64KEY : IsWow64() ? KEY_WOW64_32KEY : 0); }

std::wstring DllBesideThisProgram() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring path = self;
    return path.substr(0, path.rfind(L'\\') + 1) + L"upgradelog.dll";
}

std::wstring CheckDllBeside(bool* missing) {
    const std::wstring dll = DllBesideThisProgram();
    const wchar_t* ours = Is64Bit() ? L"64" : L"32";
    const std::wstring copy = L": copy upgradelogctl.exe next to the upgradelog.dll the update programs load";
    const upgradelog::UniqueFile file(
        CreateFileW(dll.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (missing != nullptr) *missing = !file.valid();
    if (!file.valid())
        return std::wstring(L"there is no upgradelog.dll next to this program, so what it reports is what a ") + ours +
               L"-bit upgradelog.dll in " + Escaped(dll.substr(0, dll.rfind(L'\\'))) + L" would use" + copy;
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
    if (!readable) return L"the upgradelog.dll next to this program is not a Windows DLL" + copy;
    const WORD machine = nt.FileHeader.Machine;
    const bool dll64 = machine == IMAGE_FILE_MACHINE_AMD64;
    if (machine != IMAGE_FILE_MACHINE_I386 && !dll64)
        return L"the upgradelog.dll next to this program is for another kind of processor" + copy;
    if (dll64 == Is64Bit()) return L"";
    return std::wstring(L"the upgradelog.dll next to this program is the ") + (dll64 ? L"64" : L"32") +
           L"-bit build, and this upgradelogctl.exe is " + ours +
           L"-bit: they read different registry views. Use the upgradelogctl.exe from the same archive as the DLL";
}

MachineFacts GatherMachineFacts() { return {ComputerName(), SystemVersion(), DllVersion()}; }

}  // namespace upgradelogctl
