// Fault injection at the OS boundary: an imported function of a module is
// redirected through the module's import address table. Making one more OS
// call fail is one table row:
//   FAIL_WITH(CreateDirectoryW, FALSE, ERROR_ACCESS_DENIED)
//   FAKE(GetFileType, PipeGetFileType)        // a fake of the same type
//   REAL(WriteFile)(file, data, size, ...)    // the real one, from a fake
#pragma once

#include <windows.h>

#include <winternl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace testing_support {

// One imported function of a module and what it is pointed at instead.
struct Fake {
    const char* function = nullptr;
    void* replacement = nullptr;
};

// A replacement that sets the last error to `kError` and returns `kResult`,
// with the exact type (calling convention included) of the function it
// replaces. `kResult` is an integer; for a pointer result it is converted,
// so -1 gives INVALID_HANDLE_VALUE.
template <typename Function, auto kResult, DWORD kError>
struct Failing;
template <typename R, typename... Args, auto kResult, DWORD kError>
struct Failing<R WINAPI(Args...), kResult, kError> {
    static R WINAPI Call(Args...) {
        SetLastError(kError);
        if constexpr (std::is_pointer_v<R>)
            return reinterpret_cast<R>(static_cast<std::intptr_t>(kResult));
        else
            return static_cast<R>(kResult);
    }
};

// The function named `name` as exported by KERNEL32, ADVAPI32 or NTDLL,
// whichever has it: a fake that calls through must not go through the
// patched import again.
void* RealFunction(const char* name);
template <typename Function>
Function* Real(const char* name) {
    return reinterpret_cast<Function*>(RealFunction(name));
}

// Points every import of `function` (from any DLL) in `module` at
// `replacement`. Returns the previous target, or nullptr when the module
// does not import that name. Where the invariant checker is in front of
// the import (invariant_checker.h), the replacement goes behind it.
void* PatchImport(HMODULE module, const char* function, void* replacement);

// The same on the import address table itself, checker or not; and the
// current target of an import (nullptr: not imported).
void* PatchImportSlots(HMODULE module, const char* function, void* replacement);
void* ImportTarget(HMODULE module, const char* function);

// Fakes applied to a module for the life of the object.
class ScopedFakes {
public:
    ScopedFakes() = default;
    ScopedFakes(HMODULE module, const std::vector<Fake>& fakes) { Apply(module, fakes); }
    ~ScopedFakes();
    ScopedFakes(const ScopedFakes&) = delete;
    ScopedFakes& operator=(const ScopedFakes&) = delete;

    // False when the module does not import one of the functions (the
    // others are applied all the same).
    bool Apply(HMODULE module, const std::vector<Fake>& fakes);

private:
    struct Applied {
        HMODULE module;
        const char* function;
        void* original;
    };
    std::vector<Applied> applied_;
};

// A clock for a module that moves only when the module sleeps: how long a
// call waits is counted, not timed, and no test sleeps for it.
// FakeClock::Fakes() are GetTickCount and Sleep; `slept` adds up the
// milliseconds asked for. With `sleepLasts` set, a Sleep moves the clock
// that far at least, as Windows' Sleep(1) lasts up to a timer tick (about
// 15.6 ms); `naps` counts the Sleeps, `firstNapAt` and `lastNapAt` are the
// clock when the first and the last of them began. Reset() starts afresh.
struct FakeClock {
    static DWORD now;
    static DWORD slept;
    static DWORD sleepLasts;
    static int naps;
    static DWORD firstNapAt, lastNapAt;
    static std::vector<Fake> Fakes();
    static void Reset(DWORD lasts = 0) {
        slept = 0;
        sleepLasts = lasts;
        naps = 0;
        firstNapAt = lastNapAt = now;
    }
};

// An oplock's holder on what is opened with FILE_COMPLETE_IF_OPLOCKED: the
// open succeeds, but a break of the oplock is under way
// (STATUS_OPLOCK_BREAK_IN_PROGRESS), for the first `kBreaks` such opens
// since `opens` was set to 0. For<> holds files (FILE_NON_DIRECTORY_FILE),
// OnFolder<> the data directory (FILE_DIRECTORY_FILE):
//   FAKE(NtCreateFile, OplockBreaks::For<1>)
// SharedOnlyForWriting<> is another program's share mode on the data
// directory that leaves reading out: every open of it fails with
// STATUS_SHARING_VIOLATION (as Windows would fail an open that asks for
// more than attributes; the fake refuses even those).
struct OplockBreaks {
    static constexpr int kForGood = 1000;
    static int opens;
    static NTSTATUS Open(int breaks, bool folder, PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                         PIO_STATUS_BLOCK io, PLARGE_INTEGER allocation, ULONG fileAttributes, ULONG share,
                         ULONG disposition, ULONG options, PVOID ea, ULONG eaLength);
    template <int kBreaks>
    static NTSTATUS NTAPI For(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, PIO_STATUS_BLOCK io,
                              PLARGE_INTEGER allocation, ULONG fileAttributes, ULONG share, ULONG disposition,
                              ULONG options, PVOID ea, ULONG eaLength) {
        return Open(kBreaks, false, file, access, attributes, io, allocation, fileAttributes, share, disposition,
                    options, ea, eaLength);
    }
    template <int kBreaks>
    static NTSTATUS NTAPI OnFolder(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                   PIO_STATUS_BLOCK io, PLARGE_INTEGER allocation, ULONG fileAttributes, ULONG share,
                                   ULONG disposition, ULONG options, PVOID ea, ULONG eaLength) {
        return Open(kBreaks, true, file, access, attributes, io, allocation, fileAttributes, share, disposition,
                    options, ea, eaLength);
    }
    static NTSTATUS NTAPI SharedOnlyForWriting(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                               PIO_STATUS_BLOCK io, PLARGE_INTEGER allocation, ULONG fileAttributes,
                                               ULONG share, ULONG disposition, ULONG options, PVOID ea,
                                               ULONG eaLength);
};

// Calls `onLoaded` with the module handle when a DLL whose file name is
// `dllName` has been mapped and its imports bound, before its entry routine
// runs. Stays registered for the life of the process.
void OnDllLoaded(const wchar_t* dllName, std::function<void(HMODULE)> onLoaded);

// Fakes applied to upgradelog.dll as it is mapped, so that the attach work
// in its entry routine meets them, for every load until DisarmAtLoad. One
// registration serves the whole process (the 32-bit run keeps every test in
// one process). A function the DLL does not import fails the current test.
void ArmAtLoad(std::vector<Fake> fakes);
void DisarmAtLoad();

}  // namespace testing_support

#define FAKE(function, replacement) \
    (::testing_support::Fake{#function, reinterpret_cast<void*>(static_cast<decltype(&function)>(replacement))})
#define FAIL_WITH(function, result, error)                                                             \
    (::testing_support::Fake{#function, reinterpret_cast<void*>(                                       \
                                            &::testing_support::Failing<decltype(function), result, error>::Call)})
#define REAL(function) (::testing_support::Real<decltype(function)>(#function))
