#include "import_patch.h"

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

void* PatchImport(HMODULE module, const char* function, void* replacement) {
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(module);
    auto* nt = AtRva<IMAGE_NT_HEADERS>(module, dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return nullptr;

    void* previous = nullptr;
    for (auto* desc = AtRva<IMAGE_IMPORT_DESCRIPTOR>(module, dir.VirtualAddress); desc->Name != 0; ++desc) {
        auto* names = AtRva<IMAGE_THUNK_DATA>(module, desc->OriginalFirstThunk ? desc->OriginalFirstThunk
                                                                                : desc->FirstThunk);
        auto* slots = AtRva<IMAGE_THUNK_DATA>(module, desc->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = AtRva<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names->u1.AddressOfData));
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            void** slot = reinterpret_cast<void**>(&slots->u1.Function);
            previous = *slot;
            WriteSlot(slot, replacement);
        }
    }
    return previous;
}

ScopedImportPatch::ScopedImportPatch(HMODULE module, const char* function, void* replacement)
    : module_(module), function_(function), original_(PatchImport(module, function, replacement)) {}

ScopedImportPatch::~ScopedImportPatch() {
    if (original_ != nullptr) PatchImport(module_, function_, original_);
}

namespace {

struct UnicodeString {
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
};

struct DllNotificationData {
    ULONG Flags;
    const UnicodeString* FullDllName;
    const UnicodeString* BaseDllName;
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
    const std::wstring base(data->BaseDllName->Buffer, data->BaseDllName->Length / sizeof(wchar_t));
    if (_wcsicmp(base.c_str(), watch->name.c_str()) == 0) watch->onLoaded(static_cast<HMODULE>(data->DllBase));
}

using RegisterFn = LONG(NTAPI*)(ULONG, decltype(&Notify), PVOID, PVOID*);

}  // namespace

void OnDllLoaded(const wchar_t* dllName, std::function<void(HMODULE)> onLoaded) {
    auto registerNotification = reinterpret_cast<RegisterFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "LdrRegisterDllNotification")));
    auto* watch = new Watch{dllName, std::move(onLoaded)};  // lives as long as the registration
    PVOID cookie = nullptr;
    registerNotification(0, &Notify, watch, &cookie);
}

}  // namespace testing_support
