// A stand-in update program: loads the DLL named by its first argument and
// logs each further argument as one line. Prints its process id, and every
// access list the DLL makes a directory with (Wine keeps none of them on
// disk): "dacl <path> <what DescribeSecurity says>".
//   log_host <dll> [line ...]
#include <windows.h>

#include <cstdio>

#include "support/fake_imports.h"
#include "support/test_env.h"

namespace {

BOOL WINAPI PrintingCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes) {
    const std::string security = testing_support::DescribeSecurity(attributes);
    if (!security.empty()) std::printf("dacl %ls %s\n", path, security.c_str());
    return REAL(CreateDirectoryW)(path, attributes);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    testing_support::OnDllLoaded(L"upgradelog.dll", [](HMODULE module) {
        testing_support::PatchImport(module, "CreateDirectoryW", reinterpret_cast<void*>(&PrintingCreateDirectory));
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
