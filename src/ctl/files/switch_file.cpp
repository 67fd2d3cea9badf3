// upgradelogctl.exe: EditSwitchFile and ReadSwitchFile.
#include "ctl/files/switch_file.h"

#include <algorithm>

#include "ctl/results.h"
#include "datadir/data_files.h"
#include "datadir/log_switch.h"
#include "handles.h"
#include "result.h"

namespace upgradelogctl {
namespace {

using upgradelog::UniqueFile;

HRESULT ReadAll(HANDLE file, LONGLONG size, std::string& bytes) {
    // The DLL's limit: a larger file is no settings file that someone wrote,
    // and the DLL reads none either.
    if (size > upgradelog::kMostSwitchFileBytes) return upgradelog::kRefusedTooLarge;
    bytes.assign(static_cast<size_t>(size), '\0');
    DWORD read = 0;
    if (size > 0 && (!ReadFile(file, &bytes[0], static_cast<DWORD>(size), &read, nullptr) || read != size))
        return upgradelog::HresultFromLastErrorOrFail();
    return S_OK;
}

// Writes `bytes` over the file from its start; cuts the file at their end
// when it is longer (`length`, its length now); flushes when `flush`.
// `touched` tells whether any byte of the file may have changed.
HRESULT Overwrite(HANDLE file, const std::string& bytes, size_t length, bool flush, bool& touched) {
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return upgradelog::HresultFromLastErrorOrFail();
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    touched = wrote || written != 0;  // a write that failed says how much it wrote all the same
    if (!wrote) return upgradelog::HresultFromLastErrorOrFail();
    if (written != bytes.size()) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    if (bytes.size() < length && !SetEndOfFile(file)) return upgradelog::HresultFromLastErrorOrFail();
    if (!FlushFileBuffers(file)) return flush ? upgradelog::HresultFromLastErrorOrFail() : S_OK;
    return S_OK;
}

HRESULT OpenSwitchFile(HANDLE dataDirectory, const upgradelog::DataFileOpen& how, UniqueFile& file, LONGLONG& size) {
    return upgradelog::OpenDataFile(dataDirectory, upgradelog::kSwitchFileName, how, file, &size);
}

}  // namespace

HRESULT EditSwitchFile(HANDLE dataDirectory, const std::vector<SwitchKey>& keys) {
    // Others may read the file meanwhile (a program loading the DLL), but
    // nobody else may change it between the read and the write.
    UniqueFile file;
    LONGLONG size = 0;
    HRESULT result = OpenSwitchFile(dataDirectory, {FILE_READ_DATA | FILE_WRITE_DATA, FILE_SHARE_READ, FILE_OPEN_IF},
                                    file, size);
    if (FAILED(result)) return result;
    std::string before;
    if (FAILED(result = ReadAll(file.get(), size, before))) return result;

    std::string after;
    if (!EditSwitchSection(before, upgradelog::kSwitchSection, keys, after)) {
        const HRESULT problem = SwitchFileTextProblem(before);
        return FAILED(problem) ? problem : E_INVALIDARG;  // a key or value that would not read back
    }
    if (after == before) return S_OK;

    bool touched = false;
    result = Overwrite(file.get(), after, before.size(), true, touched);
    if (SUCCEEDED(result) || !touched) return result;
    // The old bytes go back: they fit the space the file had, so the full
    // disk that stopped the new ones cannot stop them; a longer new text is
    // cut off again. The switch is then as it was, never half written.
    bool ignored = false;
    return SUCCEEDED(Overwrite(file.get(), before, std::max(before.size(), after.size()), false, ignored))
               ? result
               : kSwitchFileHalfWritten;
}

HRESULT SwitchFileTextProblem(const std::string& bytes) {
    switch (DetectSwitchFileEncoding(bytes)) {
    case SwitchFileEncoding::Utf16NoMark:
        return kSwitchFileUtf16NoMark;
    case SwitchFileEncoding::Unreadable:
        return bytes.compare(0, 2, "\xFE\xFF") == 0 ? kSwitchFileUtf16BigEndian : upgradelog::kRefusedNotText;
    default:
        return S_OK;
    }
}

HRESULT ReadSwitchFile(HANDLE dataDirectory, std::string& bytes) {
    UniqueFile file;
    LONGLONG size = 0;
    const HRESULT result = OpenSwitchFile(
        dataDirectory, {FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN}, file, size);
    if (FAILED(result)) return result;
    return ReadAll(file.get(), size, bytes);
}

}  // namespace upgradelogctl
