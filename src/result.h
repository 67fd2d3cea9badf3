// Result codes of the internal routines: 0 success, 1 "nothing to do" or a
// tolerated failure where a routine says so, negative for failure.
#pragma once

#include <windows.h>

namespace upgradelog {

// A positive Win32 error becomes 0x8007xxxx; 0 and values that already look
// like failure codes pass unchanged.
inline HRESULT HresultFromError(DWORD error) {
    const LONG e = static_cast<LONG>(error);
    if (e > 0) return static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
    return static_cast<HRESULT>(e);
}

inline HRESULT HresultFromLastError() { return HresultFromError(::GetLastError()); }

// For a call that is known to have failed: some APIs fail without setting
// the last error, and that must never read as success.
inline HRESULT HresultFromLastErrorOrFail() {
    const HRESULT hr = HresultFromLastError();
    return hr == S_OK ? E_FAIL : hr;
}

}  // namespace upgradelog
