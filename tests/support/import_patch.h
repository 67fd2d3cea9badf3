// Fault injection at the OS boundary: redirect one module's imported
// function through its import address table.
#pragma once

#include <windows.h>

#include <functional>

namespace testing_support {

// Points every import of `function` (from any DLL) in `module` at
// `replacement`. Returns the previous target, or nullptr when the module
// does not import that name.
void* PatchImport(HMODULE module, const char* function, void* replacement);

// Patches for the life of the object; the original target is kept for
// pass-through in `original`.
class ScopedImportPatch {
public:
    ScopedImportPatch(HMODULE module, const char* function, void* replacement);
    ~ScopedImportPatch();
    ScopedImportPatch(const ScopedImportPatch&) = delete;
    ScopedImportPatch& operator=(const ScopedImportPatch&) = delete;

    void* original() const { return original_; }

private:
    HMODULE module_;
    const char* function_;
    void* original_;
};

// Calls `onLoaded` with the module handle when a DLL whose file name is
// `dllName` has been mapped and its imports bound, before its entry routine
// runs. Stays registered for the life of the process.
void OnDllLoaded(const wchar_t* dllName, std::function<void(HMODULE)> onLoaded);

}  // namespace testing_support
