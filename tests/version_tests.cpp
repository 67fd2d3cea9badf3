// The version resource of both DLLs, as Windows (file properties, installers)
// reads it: numbers and texts must match the project's version.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_env.h"

namespace {

using testing_support::Narrow;

struct VersionInfo {
    std::vector<BYTE> block;

    std::wstring Text(const wchar_t* name) {
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || length == 0) return L"<missing>";
        return static_cast<const wchar_t*>(value);
    }
};

bool ReadVersionInfo(const std::wstring& file, VersionInfo* info) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return false;
    info->block.resize(size);
    return GetFileVersionInfoW(file.c_str(), 0, size, info->block.data()) != 0;
}

std::wstring NumericVersion(const VS_FIXEDFILEINFO& fixed, bool product) {
    const DWORD ms = product ? fixed.dwProductVersionMS : fixed.dwFileVersionMS;
    const DWORD ls = product ? fixed.dwProductVersionLS : fixed.dwFileVersionLS;
    return std::to_wstring(HIWORD(ms)) + L"." + std::to_wstring(LOWORD(ms)) + L"." + std::to_wstring(HIWORD(ls)) +
           L"." + std::to_wstring(LOWORD(ls));
}

TEST(VersionResource, BothDllsCarryTheProjectVersion) {
    const std::wstring expected = UPGRADELOG_TEST_VERSION;
    // Read as data only, so the 32-bit DLL can be read from this 64-bit process.
    for (const std::wstring& dll : {testing_support::LibraryUnderTest(), std::wstring(UPGRADELOG_TEST_SHIPPED_DLL)}) {
        VersionInfo info;
        ASSERT_TRUE(ReadVersionInfo(dll, &info)) << "no version resource, error " << GetLastError() << " (" << Narrow(dll) << ")";

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(info.block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) << Narrow(dll);
        EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE) << Narrow(dll);
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL)) << Narrow(dll);
        EXPECT_EQ(Narrow(NumericVersion(*fixed, false)), Narrow(expected + L".0")) << Narrow(dll);
        EXPECT_EQ(Narrow(NumericVersion(*fixed, true)), Narrow(expected + L".0")) << Narrow(dll);

        EXPECT_EQ(Narrow(info.Text(L"FileVersion")), Narrow(expected)) << Narrow(dll);
        EXPECT_EQ(Narrow(info.Text(L"ProductVersion")), Narrow(expected)) << Narrow(dll);
        EXPECT_EQ(Narrow(info.Text(L"OriginalFilename")), "upgradelog.dll") << Narrow(dll);
        EXPECT_EQ(Narrow(info.Text(L"ProductName")), "upgradelog") << Narrow(dll);
        EXPECT_NE(info.Text(L"FileDescription"), L"<missing>") << Narrow(dll);
        EXPECT_EQ(info.Text(L"LegalCopyright").rfind(L"Copyright (C) ", 0), 0u) << Narrow(info.Text(L"LegalCopyright")) << " (" << Narrow(dll) << ")";
    }
}

}  // namespace
