// upgradelogctl.exe: the tool's own result codes with their sentences, in
// one list, and the one place where every failure gets its sentence
// (ReasonForResult): the library's codes (result.h), the tool's, and the
// system's errors.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "result.h"

namespace upgradelogctl {

// The tool's own result codes, in one list, as result.h keeps the
// library's: X(name, severity, number, sentence).
#define UPGRADELOGCTL_RESULTS(X)                                                                                      \
    /* ZipWriter: an entry would pass what a ZIP archive without ZIP64 records                                    \
       can describe (4 GiB - 1 for sizes and offsets), or the writer's smaller                                    \
       limit, even in an empty archive. Nothing of it was written; the archive                                    \
       stays valid and more (smaller) entries may follow. */                                                      \
    X(kZipEntryTooLarge, SEVERITY_ERROR, 0x0301, L"it is more than a ZIP archive can hold (4 GiB)")                \
    /* ZipWriter: the archive has no room left for an entry: it holds 65,535                                      \
       entries already, or the entry would take it past 4 GiB (or the writer's                                    \
       smaller limit). As above, nothing was written; a smaller entry may still                                   \
       fit. */                                                                                                    \
    X(kZipArchiveFull, SEVERITY_ERROR, 0x0302,                                                                     \
      L"the archive has no room left for it (a ZIP archive holds at most 65,535 entries and 4 GiB)")              \
    /* logswitch.ini that is larger than 64 KiB, or no text (zero bytes, UTF-16                                   \
       big-endian), is refused with the library's own codes, kRefusedTooLarge                                     \
       and kRefusedNotText (result.h): the DLL reads no such file either.                                         \
       logswitch.ini looks like UTF-16 text without a byte-order mark, which the                                  \
       reader reads as single bytes: left untouched. */                                                           \
    X(kSwitchFileUtf16NoMark, SEVERITY_ERROR, 0x0312,                                                              \
      L"it looks like UTF-16 text without a byte-order mark, which the system's reader cannot read; save it as "   \
      L"ANSI, UTF-8 or UTF-16 with a byte-order mark (Notepad: \"Unicode\"), or delete it")                         \
    /* Writing logswitch.ini failed half way, and its old bytes could not be                                      \
       put back: it may hold part of each. on and off add the command line                                        \
       that writes it again (WhySwitchNotWritten), as the tool was started. */                                    \
    X(kSwitchFileHalfWritten, SEVERITY_ERROR, 0x0313,                                                              \
      L"writing it failed half way and its old bytes could not be put back; open it in Notepad and check [log], "  \
      L"or delete it")                                                                                             \
    /* logswitch.ini starts with the UTF-16 big-endian byte-order mark (FE FF),                                   \
       which the reader does not read as text: refused or left untouched, as                                     \
       kRefusedNotText is. */                                                                                     \
    X(kSwitchFileUtf16BigEndian, SEVERITY_ERROR, 0x0314,                                                           \
      L"it is UTF-16 big-endian (its byte-order mark is FE FF), which the system's reader cannot read; save it as " \
      L"ANSI, UTF-8 or UTF-16 little-endian with a byte-order mark (Notepad: \"Unicode\" or \"UTF-16 LE\"), or "      \
      L"delete it")                                                                                               \
    /* clean: the name of a log led to another file by the time it was opened                                     \
       for deletion (someone replaced it meanwhile): that file was left alone. */                                  \
    X(kReplacedMeanwhile, SEVERITY_ERROR, 0x0320,                                                                  \
      L"another file took its name while it was being deleted, and was left alone; run clean again")             \
    /* A command's needs (Needs, commands/reach.h) not met: the runner's                                          \
       refusals. The view (SetupRefused) says each with the facts behind it. */                                   \
    X(kInstallationUncertain, SEVERITY_ERROR, 0x0330,                                                              \
      L"the installation the update programs use cannot be told")                                                 \
    X(kNoProgramReadsTheSwitch, SEVERITY_ERROR, 0x0331,                                                            \
      L"no update program reads a switch here: there is no upgradelog.dll next to this program and no AppPath")  \
    X(kNoInstallationDirectory, SEVERITY_ERROR, 0x0332, L"there is no installation directory")                     \
    X(kDataDirectoryNotMade, SEVERITY_ERROR, 0x0333, L"the data directory cannot be made")                         \
    X(kDataDirectoryHeld, SEVERITY_ERROR, 0x0334, L"another program holds the data directory")                     \
    X(kDataDirectoryRefused, SEVERITY_ERROR, 0x0335, L"the data directory cannot be used")

#define UPGRADELOGCTL_DEFINE_RESULT(name, severity, number, sentence) \
    inline constexpr HRESULT name = MAKE_HRESULT(severity, FACILITY_ITF, number);
UPGRADELOGCTL_RESULTS(UPGRADELOGCTL_DEFINE_RESULT)
#undef UPGRADELOGCTL_DEFINE_RESULT

// The reason for a failed result, as the end of a sentence: the sentence of
// a code above or of result.h, else the system's message for the error.
std::wstring ReasonForResult(HRESULT result);

// The reason for a Win32 error, as the end of a sentence: "access is
// denied: run it from an elevated command prompt", or the system's message.
std::wstring ReasonForError(DWORD error);

// Each code of both lists (UPGRADELOG_RESULTS, UPGRADELOGCTL_RESULTS),
// with its name and its sentence: the list the tests go over.
struct NamedResult {
    HRESULT code;
    const char* name;
    const wchar_t* sentence;
};
const std::vector<NamedResult>& ResultsWithSentences();

}  // namespace upgradelogctl
