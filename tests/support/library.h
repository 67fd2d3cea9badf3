// The DLL under test, loaded for the life of the object. Each load runs the
// attach work afresh, since the last FreeLibrary unloads the module.
#pragma once

#include <windows.h>

#include <string>

#include "support/test_env.h"

namespace testing_support {

class LoadedLibrary {
public:
    using LogMessageFn = void(__cdecl*)(const char*);
    using LogMessageWFn = void(__cdecl*)(const wchar_t*);

    explicit LoadedLibrary(const std::wstring& path = LibraryUnderTest()) : module_(LoadLibraryW(path.c_str())) {
        if (module_) {
            log_ = reinterpret_cast<LogMessageFn>(reinterpret_cast<void*>(GetProcAddress(module_, "LogMessage")));
            logW_ = reinterpret_cast<LogMessageWFn>(reinterpret_cast<void*>(GetProcAddress(module_, "LogMessageW")));
        }
    }
    ~LoadedLibrary() {
        if (module_) FreeLibrary(module_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool loaded() const { return module_ != nullptr && log_ != nullptr && logW_ != nullptr; }
    void Log(const char* text) const { log_(text); }
    void Log(const wchar_t* text) const { logW_(text); }

private:
    HMODULE module_;
    LogMessageFn log_ = nullptr;
    LogMessageWFn logW_ = nullptr;
};

// An installation under `folder`: AppPath points at folder\App and, when
// `settings` is given, ProgramData\logswitch.ini holds it.
struct Installation {
    std::wstring install;
    std::wstring data;

    Installation(const std::wstring& folder, const char* settings, const std::wstring& name = L"App")
        : install(folder + L"\\" + name), data(install + L"\\ProgramData") {
        SetAppPath(install);
        if (settings) {
            MakeDirectories(data);
            WriteBytes(data + L"\\logswitch.ini", settings);
        }
    }

    std::wstring LogFile(DWORD pid = GetCurrentProcessId()) const { return data + L"\\" + LogFileName(pid); }
};

constexpr char kLoggingOn[] = "[log]\r\nupgrade=1\r\n";

}  // namespace testing_support
