// upgradelogctl.exe: the tool's own result codes, in one list, and the one
// place where every failure gets its sentence (ReasonForResult): the
// library's codes (result.h), the tool's, and the system's errors.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "result.h"

namespace upgradelogctl {

// ZipWriter: an entry would pass what a ZIP archive without ZIP64 records
// can describe (4 GiB - 1 for sizes and offsets) even in an empty archive.
// Nothing of it was written; the archive stays valid and more (smaller)
// entries may follow.
inline constexpr HRESULT kZipEntryTooLarge = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0301);
// ZipWriter: the archive has no room left for an entry: it holds 65,535
// entries already, or the entry would take it past 4 GiB. As above, nothing
// was written; a smaller entry may still fit.
inline constexpr HRESULT kZipArchiveFull = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0302);

// logswitch.ini that is larger than 64 KiB, or no text (zero bytes, UTF-16
// big-endian), is refused with the library's own codes, kRefusedTooLarge
// and kRefusedNotText (result.h): the DLL reads no such file either.
// logswitch.ini looks like UTF-16 text without a byte-order mark, which the
// reader reads as single bytes: left untouched.
inline constexpr HRESULT kSwitchFileUtf16NoMark = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0312);

// logswitch.ini starts with the UTF-16 big-endian byte-order mark (FE FF),
// which the reader does not read as text: refused or left untouched, as
// kRefusedNotText is.
inline constexpr HRESULT kSwitchFileUtf16BigEndian = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0314);

// Writing logswitch.ini failed half way, and its old bytes could not be
// put back: it may hold part of each.
inline constexpr HRESULT kSwitchFileHalfWritten = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0313);

// The reason for a failed result, as the end of a sentence: the sentence of
// a code above or of result.h, else the system's message for the error.
std::wstring ReasonForResult(HRESULT result);

// The reason for a Win32 error, as the end of a sentence: "access is
// denied: run it from an elevated command prompt", or the system's message.
std::wstring ReasonForError(DWORD error);

// Each code that has a sentence of its own, with its name as written in
// its header: the list the tests go over.
struct NamedResult {
    HRESULT code;
    const char* name;
};
const std::vector<NamedResult>& ResultsWithSentences();

}  // namespace upgradelogctl
