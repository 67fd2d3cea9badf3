// A stand-in update program: loads the DLL named by its first argument and
// logs each further argument as one line. Prints its process id, and every
// access list the DLL makes a directory with (Wine keeps none of them on
// disk): "dacl <path> <what DescribeSecurity says>". "--lines=<N>" before a
// text logs it N times, each with " <i>" after it (1 to N); "--bytes=<N>"
// logs it once, filled up with '.' to N bytes.
//   log_host <dll> [[--lines=<N>|--bytes=<N>] line ...]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>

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
        unsigned long lines = 0, bytes = 0;
        if (std::swscanf(argv[i], L"--lines=%lu", &lines) == 1 || std::swscanf(argv[i], L"--bytes=%lu", &bytes) == 1) {
            if (++i == argc) return 2;
        }
        char line[1024] = {};
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, line, sizeof(line) - 1, nullptr, nullptr);
        if (bytes != 0) {
            std::string filled = line;
            filled.resize(std::max<size_t>(filled.size(), bytes), '.');
            log(filled.c_str());
        } else if (lines != 0) {
            for (unsigned long n = 1; n <= lines; ++n) log((std::string(line) + " " + std::to_string(n)).c_str());
        } else {
            log(line);
        }
    }
    std::fflush(stdout);
    FreeLibrary(library);
    return 0;
}
