// upgradelogctl.exe: EditSwitchFile and ReadSwitchFile.
#include "ctl/files/switch_file.h"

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
    if (size > upgradelog::kMostSwitchFileBytes) return kSwitchFileTooLarge;
    bytes.assign(static_cast<size_t>(size), '\0');
    DWORD read = 0;
    if (size > 0 && (!ReadFile(file, &bytes[0], static_cast<DWORD>(size), &read, nullptr) || read != size))
        return upgradelog::HresultFromLastErrorOrFail();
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

    LARGE_INTEGER start = {};
    DWORD written = 0;
    if (!SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN) ||
        !WriteFile(file.get(), after.data(), static_cast<DWORD>(after.size()), &written, nullptr) ||
        written != after.size() || !SetEndOfFile(file.get()) || !FlushFileBuffers(file.get()))
        return upgradelog::HresultFromLastErrorOrFail();
    return S_OK;
}

HRESULT SwitchFileTextProblem(const std::string& bytes) {
    switch (DetectSwitchFileEncoding(bytes)) {
    case SwitchFileEncoding::Utf16NoMark:
        return kSwitchFileUtf16NoMark;
    case SwitchFileEncoding::Unreadable:
        return kSwitchFileNotText;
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
