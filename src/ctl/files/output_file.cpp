// upgradelogctl.exe: OpenOutputFolder and CreateNewFile, collect's archive made new without following a link.
#include "ctl/files/output_file.h"

#include "datadir/data_files.h"
#include "result.h"

namespace upgradelogctl {

HRESULT OpenOutputFolder(const std::wstring& path, upgradelog::UniqueFile& folder) {
    // Without its closing backslashes: some systems (Wine) follow a link at
    // "name\" even when asked not to, and its name's attributes then show
    // the target's.
    std::wstring name = path;
    while (name.size() > 3 && name.back() == L'\\') name.pop_back();
    return upgradelog::OpenFolderNoFollow(name.c_str(), folder);
}

HRESULT CreateNewFile(HANDLE folder, const std::wstring& name, upgradelog::UniqueFile& file) {
    const HRESULT made = upgradelog::OpenDataFile(
        folder, name.c_str(), {FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE, 0, FILE_CREATE}, file);
    // The name taken, as CreateFileW says it.
    return made == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) ? HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) : made;
}

}  // namespace upgradelogctl
