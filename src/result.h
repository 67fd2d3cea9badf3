// upgradelog.dll and upgradelogctl.exe: the result codes of the internal routines.
//
// Result codes of the internal routines. Each routine's header says by name
// what S_OK, S_FALSE and any other code it returns mean; a failure is always
// a negative HRESULT, and no failed call is ever reported as success.
#pragma once

#include <windows.h>

#include <winternl.h>

namespace upgradelog {

// GetDataDirectory: the data directory was made by this call, but without
// the access list that systems before version 6 give it (it inherits its
// parent's). A success: the directory is there and usable.
inline constexpr HRESULT kMadeWithoutAccessList = MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_ITF, 0x0201);

// A file or directory in the data directory that is not what it must be
// (see data_files.h): nothing was read or written through it.
inline constexpr HRESULT kRefusedReparsePoint = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0210);
inline constexpr HRESULT kRefusedHardLink = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0211);
inline constexpr HRESULT kRefusedNotDiskFile = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0212);
inline constexpr HRESULT kRefusedDirectory = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0213);
inline constexpr HRESULT kRefusedNotDirectory = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0214);
// Larger than a file of its kind may be (logswitch.ini: 64 KiB): not read.
inline constexpr HRESULT kRefusedTooLarge = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0215);
// Its bytes are not text that the system's profile reader reads (a zero
// byte, UTF-16 without a byte-order mark or big-endian): nothing in it counts.
inline constexpr HRESULT kRefusedNotText = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0216);
// Another program holds an opportunistic lock on the file and did not let
// go of it within the call's time (data_files.h): it was not opened.
inline constexpr HRESULT kHeldByOplock = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0217);

// "Not found", of the file or of a folder on its way: the one test of it.
inline bool IsNotFound(HRESULT result) {
    return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// A positive Win32 error becomes 0x8007xxxx; 0 and values that already look
// like failure codes pass unchanged.
inline HRESULT HresultFromError(DWORD error) {
    const LONG e = static_cast<LONG>(error);
    if (e > 0) return static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
    return static_cast<HRESULT>(e);
}

inline HRESULT HresultFromLastError() { return HresultFromError(::GetLastError()); }

// A failed NTSTATUS as the Win32 error it stands for, never as success.
inline HRESULT HresultFromStatus(NTSTATUS status) {
    const HRESULT result = HresultFromError(::RtlNtStatusToDosError(status));
    return result == S_OK ? E_FAIL : result;
}

// For a call that is known to have failed: some APIs fail without setting
// the last error, and that must never read as success.
inline HRESULT HresultFromLastErrorOrFail() {
    const HRESULT hr = HresultFromLastError();
    return hr == S_OK ? E_FAIL : hr;
}

}  // namespace upgradelog
