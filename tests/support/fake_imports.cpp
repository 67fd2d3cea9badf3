#include "fake_imports.h"

#include "support/invariant_checker.h"

#include <winternl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace testing_support {
namespace {

template <typename T>
T* AtRva(HMODULE module, DWORD rva) {
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

void WriteSlot(void** slot, void* value) {
    DWORD old = 0;
    VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof(*slot), old, &old);
}

}  // namespace

void* RealFunction(const char* name) {
    // Looked up without loading anything, which could allocate: a test may
    // have made every allocation fail.
    for (const wchar_t* dll : {L"kernel32.dll", L"advapi32.dll", L"ntdll.dll"}) {
        const HMODULE module = GetModuleHandleW(dll);
        if (module == nullptr) continue;
        if (void* function = reinterpret_cast<void*>(GetProcAddress(module, name))) return function;
    }
    return nullptr;
}

namespace {

// Every import slot of `function` in `module`, each handed to `visit`.
template <typename Visit>
void ForEachSlot(HMODULE module, const char* function, Visit visit) {
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(module);
    auto* nt = AtRva<IMAGE_NT_HEADERS>(module, dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return;
    for (auto* desc = AtRva<IMAGE_IMPORT_DESCRIPTOR>(module, dir.VirtualAddress); desc->Name != 0; ++desc) {
        auto* names = AtRva<IMAGE_THUNK_DATA>(module, desc->OriginalFirstThunk ? desc->OriginalFirstThunk
                                                                                : desc->FirstThunk);
        auto* slots = AtRva<IMAGE_THUNK_DATA>(module, desc->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = AtRva<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names->u1.AddressOfData));
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            visit(reinterpret_cast<void**>(&slots->u1.Function));
        }
    }
}

}  // namespace

void* PatchImportSlots(HMODULE module, const char* function, void* replacement) {
    void* previous = nullptr;
    ForEachSlot(module, function, [&](void** slot) {
        previous = *slot;
        WriteSlot(slot, replacement);
    });
    return previous;
}

void* ImportTarget(HMODULE module, const char* function) {
    void* target = nullptr;
    ForEachSlot(module, function, [&](void** slot) { target = *slot; });
    return target;
}

void* PatchImport(HMODULE module, const char* function, void* replacement) {
    if (void** next = invariant_checker::NextSlot(module, function)) {
        void* previous = *next;
        *next = replacement;
        return previous;
    }
    return PatchImportSlots(module, function, replacement);
}

bool ScopedFakes::Apply(HMODULE module, const std::vector<Fake>& fakes) {
    bool all = true;
    for (const Fake& fake : fakes) {
        void* original = PatchImport(module, fake.function, fake.replacement);
        if (original == nullptr) {
            all = false;
            continue;
        }
        applied_.push_back({module, fake.function, original});
    }
    return all;
}

ScopedFakes::~ScopedFakes() {
    // In reverse, so that a function faked twice ends up as it began.
    for (auto it = applied_.rbegin(); it != applied_.rend(); ++it) PatchImport(it->module, it->function, it->original);
}

DWORD FakeClock::now = 0;
DWORD FakeClock::slept = 0;
DWORD FakeClock::sleepLasts = 0;
int FakeClock::naps = 0;
DWORD FakeClock::firstNapAt = 0;
DWORD FakeClock::lastNapAt = 0;

namespace {

DWORD WINAPI FakeTickCount() { return FakeClock::now; }
void WINAPI FakeSleep(DWORD milliseconds) {
    if (FakeClock::naps++ == 0) FakeClock::firstNapAt = FakeClock::now;
    FakeClock::lastNapAt = FakeClock::now;
    FakeClock::now += milliseconds > FakeClock::sleepLasts ? milliseconds : FakeClock::sleepLasts;
    FakeClock::slept += milliseconds;
}

}  // namespace

std::vector<Fake> FakeClock::Fakes() { return {FAKE(GetTickCount, FakeTickCount), FAKE(Sleep, FakeSleep)}; }

namespace {

struct DllNotificationData {
    ULONG Flags;
    const UNICODE_STRING* FullDllName;
    const UNICODE_STRING* BaseDllName;
    PVOID DllBase;
    ULONG SizeOfImage;
};

constexpr ULONG kReasonLoaded = 1;

struct Watch {
    std::wstring name;
    std::function<void(HMODULE)> onLoaded;
};

void CALLBACK Notify(ULONG reason, const DllNotificationData* data, PVOID context) {
    auto* watch = static_cast<Watch*>(context);
    if (reason != kReasonLoaded || data->BaseDllName == nullptr) return;
    // No allocation here: a test may have made every allocation fail.
    const size_t length = data->BaseDllName->Length / sizeof(wchar_t);
    if (length == watch->name.size() && _wcsnicmp(data->BaseDllName->Buffer, watch->name.c_str(), length) == 0)
        watch->onLoaded(static_cast<HMODULE>(data->DllBase));
}

using RegisterFn = LONG(NTAPI*)(ULONG, decltype(&Notify), PVOID, PVOID*);

std::vector<Fake>* armed = nullptr;

}  // namespace

void OnDllLoaded(const wchar_t* dllName, std::function<void(HMODULE)> onLoaded) {
    auto registerNotification = reinterpret_cast<RegisterFn>(RealFunction("LdrRegisterDllNotification"));
    auto* watch = new Watch{dllName, std::move(onLoaded)};  // lives as long as the registration
    PVOID cookie = nullptr;
    registerNotification(0, &Notify, watch, &cookie);
}

namespace {

// Output as it is written, so that a process that dies leaves its report.
const int unbuffered = std::setvbuf(stdout, nullptr, _IONBF, 0);

}  // namespace

int OplockBreaks::opens = 0;

NTSTATUS OplockBreaks::Open(int breaks, bool folder, PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                            PIO_STATUS_BLOCK io, PLARGE_INTEGER allocation, ULONG fileAttributes, ULONG share,
                            ULONG disposition, ULONG options, PVOID ea, ULONG eaLength) {
    const NTSTATUS status = Real<decltype(NtCreateFile)>("NtCreateFile")(
        file, access, attributes, io, allocation, fileAttributes, share, disposition, options, ea, eaLength);
    const ULONG held = folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE;
    // A file made new by this open has no other opener to hold an oplock.
    if (status != 0 || !(options & FILE_COMPLETE_IF_OPLOCKED) || !(options & held) || disposition == FILE_CREATE ||
        opens++ >= breaks)
        return status;
    return static_cast<NTSTATUS>(0x00000108L);  // STATUS_OPLOCK_BREAK_IN_PROGRESS: the handle is open
}

NTSTATUS NTAPI OplockBreaks::SharedOnlyForWriting(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                                  PIO_STATUS_BLOCK io, PLARGE_INTEGER allocation,
                                                  ULONG fileAttributes, ULONG share, ULONG disposition, ULONG options,
                                                  PVOID ea, ULONG eaLength) {
    if (options & FILE_DIRECTORY_FILE) {
        ++opens;
        return static_cast<NTSTATUS>(0xC0000043L);  // STATUS_SHARING_VIOLATION
    }
    return Real<decltype(NtCreateFile)>("NtCreateFile")(file, access, attributes, io, allocation, fileAttributes,
                                                        share, disposition, options, ea, eaLength);
}

void ArmAtLoad(std::vector<Fake> fakes) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        OnDllLoaded(L"upgradelog.dll", [](HMODULE module) {
            if (armed == nullptr) return;
            // Stay in place until the module goes: every load is a new mapping.
            for (const Fake& fake : *armed)
                EXPECT_NE(PatchImport(module, fake.function, fake.replacement), nullptr)
                    << fake.function << " is not imported by upgradelog.dll";
        });
    }
    delete armed;
    armed = new std::vector<Fake>(std::move(fakes));
}

void DisarmAtLoad() {
    delete armed;
    armed = nullptr;
}

}  // namespace testing_support
