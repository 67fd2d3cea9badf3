// upgradelogctl.exe: the sentence of every result code (ReasonForResult).
#include "ctl/results.h"

namespace upgradelogctl {
namespace {

struct Sentence {
    HRESULT code;
    const char* name;
    const wchar_t* text;
};

#define RESULT(code) code, #code
const Sentence kSentences[] = {
    // The library's (result.h).
    {RESULT(upgradelog::kMadeWithoutAccessList),
     L"the data directory was made, but without the access list that systems before version 6 give it"},
    {RESULT(upgradelog::kRefusedReparsePoint),
     L"it is a junction, a symbolic link or another reparse point, which is never written through: delete the "
     L"link (not what it leads to), then try again"},
    {RESULT(upgradelog::kRefusedHardLink),
     L"it has more than one name (a hard link), so it may be some other file than it seems: delete this name of "
     L"it, then try again"},
    {RESULT(upgradelog::kRefusedNotDiskFile),
     L"it is not a file on a disk: remove what is under that name, then try again"},
    {RESULT(upgradelog::kRefusedDirectory), L"it is a folder, not a file: move or delete the folder, then try again"},
    {RESULT(upgradelog::kRefusedNotDirectory), L"it is a file, not a folder: move or delete the file, then try again"},
    {RESULT(upgradelog::kRefusedTooLarge),
     L"it is larger than 64 KiB, more than any settings file holds; delete it, or write it anew with only its [log] "
     L"section"},
    {RESULT(upgradelog::kRefusedNotText),
     L"its bytes are not text in an encoding the system's reader reads (ANSI, UTF-8, or UTF-16 with a byte-order "
     L"mark); save it in one of those, or delete it"},
    {RESULT(upgradelog::kHeldByOplock),
     L"another program holds it (an opportunistic lock) and did not let go of it within 50 ms; close the program "
     L"that has it open, then try again"},
    // The tool's own.
    {RESULT(kZipEntryTooLarge), L"it is more than a ZIP archive can hold (4 GiB)"},
    {RESULT(kZipArchiveFull),
     L"the archive has no room left for it (a ZIP archive holds at most 65,535 entries and 4 GiB)"},
    {RESULT(kSwitchFileUtf16NoMark),
     L"it looks like UTF-16 text without a byte-order mark, which the system's reader cannot read; save it as ANSI, "
     L"UTF-8 or UTF-16 with a byte-order mark (Notepad: \"Unicode\"), or delete it"},
    {RESULT(kSwitchFileUtf16BigEndian),
     L"it is UTF-16 big-endian (its byte-order mark is FE FF), which the system's reader cannot read; save it as "
     L"ANSI, UTF-8 or UTF-16 little-endian with a byte-order mark (Notepad: \"Unicode\" or \"UTF-16 LE\"), or "
     L"delete it"},
    {RESULT(kSwitchFileHalfWritten),
     L"writing it failed half way and its old bytes could not be put back; open it in Notepad and check [log], "
     L"or delete it and run upgradelogctl on or off again"},
};
#undef RESULT

}  // namespace

std::wstring ReasonForResult(HRESULT result) {
    for (const Sentence& sentence : kSentences)
        if (sentence.code == result) return sentence.text;
    return HRESULT_FACILITY(result) == FACILITY_WIN32 ? ReasonForError(static_cast<DWORD>(HRESULT_CODE(result)))
                                                      : ReasonForError(static_cast<DWORD>(result));
}

std::wstring ReasonForError(DWORD error) {
    if (error == ERROR_ACCESS_DENIED) return L"access is denied: run it from an elevated command prompt";
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason = length ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L'.'))
        reason.pop_back();
    return reason;
}

const std::vector<NamedResult>& ResultsWithSentences() {
    static const std::vector<NamedResult> results = [] {
        std::vector<NamedResult> list;
        for (const Sentence& sentence : kSentences) list.push_back({sentence.code, sentence.name});
        return list;
    }();
    return results;
}

}  // namespace upgradelogctl
