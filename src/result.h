// upgradelog.dll and upgradelogctl.exe: the result codes of the internal routines.
//
// Result codes of the internal routines. Each routine's header says by name
// what S_OK and any other code it returns mean; a success other than S_OK
// is a code of its own below, one meaning each (never S_FALSE); a failure
// is always a negative HRESULT, and no failed call is ever reported as
// success.
#pragma once

#include <windows.h>

#include <winternl.h>

namespace upgradelog {

// The library's result codes, in one list: X(name, severity, number,
// sentence). Each becomes `inline constexpr HRESULT name`; the sentence is
// what upgradelogctl says of it (results.cpp), as the end of a sentence, and
// never reaches the DLL. A new code is one row here.
#define UPGRADELOG_RESULTS(X)                                                                                         \
    /* MakeDataDirectory: the data directory was made by this call, but without                                   \
       the access list that systems before version 6 give it (it inherits its                                     \
       parent's). A success: the directory is there and usable. */                                               \
    X(kMadeWithoutAccessList, SEVERITY_SUCCESS, 0x0201,                                                            \
      L"the data directory was made, but without the access list that systems before version 6 give it")          \
    /* Successes that say nothing was there to do (0x0202 to 0x020F):                                             \
       MakeDataDirectory and CreateDirectoryTree found every level there and                                      \
       made nothing; GrantDirectoryAccess gives no list on version 6 and later;                                   \
       ReadLogSettings found no logswitch.ini; ReadLogPolicy no policy key. */                                    \
    X(kNothingMade, SEVERITY_SUCCESS, 0x0202, L"the folder was there already, and nothing was made")              \
    X(kNoAccessListNeeded, SEVERITY_SUCCESS, 0x0203,                                                               \
      L"no access list is given on version 6 and later: the folder inherits its parent's")                        \
    X(kNoSwitchFile, SEVERITY_SUCCESS, 0x0204, L"there is no logswitch.ini")                                      \
    X(kNoPolicyKey, SEVERITY_SUCCESS, 0x0205, L"there is no policy key")                                          \
    /* A file or directory in the data directory that is not what it must be                                      \
       (see data_files.h): nothing was read or written through it. */                                             \
    X(kRefusedReparsePoint, SEVERITY_ERROR, 0x0210,                                                                \
      L"it is a junction, a symbolic link or another reparse point, which is never written through: delete the "  \
      L"link (not what it leads to), then try again")                                                              \
    X(kRefusedHardLink, SEVERITY_ERROR, 0x0211,                                                                    \
      L"it has more than one name (a hard link), so it may be some other file than it seems: delete this name of " \
      L"it, then try again")                                                                                       \
    X(kRefusedNotDiskFile, SEVERITY_ERROR, 0x0212,                                                                 \
      L"it is not a file on a disk: remove what is under that name, then try again")                              \
    X(kRefusedDirectory, SEVERITY_ERROR, 0x0213, L"it is a folder, not a file: move or delete the folder, then try again") \
    X(kRefusedNotDirectory, SEVERITY_ERROR, 0x0214,                                                                \
      L"it is a file, not a folder: move or delete the file, then try again")                                     \
    /* Larger than a file of its kind may be (logswitch.ini: 64 KiB): not read. */                                \
    X(kRefusedTooLarge, SEVERITY_ERROR, 0x0215,                                                                    \
      L"it is larger than 64 KiB, more than any settings file holds; delete it, or write it anew with only its "   \
      L"[log] section")                                                                                            \
    /* Its bytes are not text that the system's profile reader reads (a zero                                      \
       byte, UTF-16 without a byte-order mark or big-endian): nothing in it counts. */                            \
    X(kRefusedNotText, SEVERITY_ERROR, 0x0216,                                                                     \
      L"its bytes are not text in an encoding the system's reader reads (ANSI, UTF-8, or UTF-16 with a "          \
      L"byte-order mark); save it in one of those, or delete it")                                                  \
    /* Another program holds an opportunistic lock on the file and did not let                                    \
       go of it within the call's time (data_files.h): it was not opened. */                                      \
    X(kHeldByOplock, SEVERITY_ERROR, 0x0217,                                                                       \
      L"another program holds it (an opportunistic lock) and did not let go of it within 50 ms; close the "        \
      L"program that has it open, then try again")

#define UPGRADELOG_DEFINE_RESULT(name, severity, number, sentence) \
    inline constexpr HRESULT name = MAKE_HRESULT(severity, FACILITY_ITF, number);
UPGRADELOG_RESULTS(UPGRADELOG_DEFINE_RESULT)
#undef UPGRADELOG_DEFINE_RESULT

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
