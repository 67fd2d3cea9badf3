// upgradelog.dll and upgradelogctl.exe: one typed owner per handle kind.
//
// Typed owners for the few kinds of OS resource this library touches. Each
// kind names its empty value explicitly, so a handle can never be closed by
// the wrong function or compared against the wrong "invalid" value.
#pragma once

#include <windows.h>

namespace upgradelog {

template <typename Traits>
class UniqueResource {
public:
    using Type = typename Traits::Type;

    UniqueResource() = default;
    explicit UniqueResource(Type value) : value_(value) {}
    ~UniqueResource() { reset(); }

    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    // Moved, the owner hands its handle on and is left empty.
    UniqueResource(UniqueResource&& other) : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) {
        reset(other.release());
        return *this;
    }

    Type get() const { return value_; }
    bool valid() const { return value_ != Traits::Empty(); }

    // For out-parameters: releases what is held first.
    Type* put() {
        reset();
        return &value_;
    }

    // Gives up ownership without closing.
    Type release() {
        const Type value = value_;
        value_ = Traits::Empty();
        return value;
    }

    void reset(Type value = Traits::Empty()) {
        if (valid()) Traits::Close(value_);
        value_ = value;
    }

private:
    Type value_ = Traits::Empty();
};

struct FileHandleTraits {
    using Type = HANDLE;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { ::CloseHandle(h); }
};

struct RegistryKeyTraits {
    using Type = HKEY;
    static Type Empty() { return nullptr; }
    static void Close(Type k) { ::RegCloseKey(k); }
};

struct LocalMemoryTraits {
    using Type = HLOCAL;
    static Type Empty() { return nullptr; }
    static void Close(Type m) { ::LocalFree(m); }
};

// A module loaded by LoadLibraryExW, also one mapped only as data.
struct ModuleTraits {
    using Type = HMODULE;
    static Type Empty() { return nullptr; }
    static void Close(Type m) { ::FreeLibrary(m); }
};

// An event (CreateEventW), whose empty value is null, not
// INVALID_HANDLE_VALUE: waiting on that one would wait for the process.
struct EventHandleTraits {
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { ::CloseHandle(h); }
};

using UniqueFile = UniqueResource<FileHandleTraits>;
using UniqueEvent = UniqueResource<EventHandleTraits>;
using UniqueRegistryKey = UniqueResource<RegistryKeyTraits>;
using UniqueLocalMemory = UniqueResource<LocalMemoryTraits>;
using UniqueModule = UniqueResource<ModuleTraits>;

}  // namespace upgradelog
