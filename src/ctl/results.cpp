// upgradelogctl.exe: the sentence of every result code (ReasonForResult).
#include "ctl/results.h"

#include <iterator>

namespace upgradelogctl {
namespace {

#define LIBRARY_RESULT(name, severity, number, sentence) {upgradelog::name, #name, sentence},
#define TOOL_RESULT(name, severity, number, sentence) {name, #name, sentence},
const NamedResult kResults[] = {UPGRADELOG_RESULTS(LIBRARY_RESULT) UPGRADELOGCTL_RESULTS(TOOL_RESULT)};
#undef LIBRARY_RESULT
#undef TOOL_RESULT

}  // namespace

std::wstring ReasonForResult(HRESULT result) {
    for (const NamedResult& known : kResults)
        if (known.code == result) return known.sentence;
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
    static const std::vector<NamedResult> results(std::begin(kResults), std::end(kResults));
    return results;
}

}  // namespace upgradelogctl
