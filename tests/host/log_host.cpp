// A stand-in update program: loads the DLL named by its first argument and
// logs each further argument as one line. Prints its process id, and every
// access list the DLL hands to the OS (Wine keeps none of them on disk).
//   log_host <dll> [line ...]
#include <windows.h>

#include <aclapi.h>

#include <cstdio>

#include "support/fake_imports.h"

namespace {

DWORD(WINAPI* realSetNamedSecurityInfo)(LPWSTR, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL);

DWORD WINAPI PrintingSetNamedSecurityInfo(LPWSTR path, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner,
                                          PSID group, PACL dacl, PACL sacl) {
    std::printf("dacl %ls %lu ", path, static_cast<unsigned long>(info));
    const auto* bytes = reinterpret_cast<const unsigned char*>(dacl);
    for (WORD i = 0; dacl && i < dacl->AclSize; ++i) std::printf("%02x", bytes[i]);
    std::printf("\n");
    return realSetNamedSecurityInfo(path, type, info, owner, group, dacl, sacl);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    testing_support::OnDllLoaded(L"upgradelog.dll", [](HMODULE module) {
        realSetNamedSecurityInfo = reinterpret_cast<decltype(realSetNamedSecurityInfo)>(testing_support::PatchImport(
            module, "SetNamedSecurityInfoW", reinterpret_cast<void*>(&PrintingSetNamedSecurityInfo)));
    });

    HMODULE library = LoadLibraryW(argv[1]);
    if (!library) return 1;
    auto log = reinterpret_cast<void(__cdecl*)(const char*)>(
        reinterpret_cast<void*>(GetProcAddress(library, "LogMessage")));
    if (!log) return 1;

    std::printf("pid %lu\n", static_cast<unsigned long>(GetCurrentProcessId()));
    for (int i = 2; i < argc; ++i) {
        char line[1024] = {};
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, line, sizeof(line) - 1, nullptr, nullptr);
        log(line);
    }
    std::fflush(stdout);
    FreeLibrary(library);
    return 0;
}
