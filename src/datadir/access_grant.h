// upgradelog.dll and upgradelogctl.exe: the access list a data directory is made with on systems before version 6.
#pragma once

#include <windows.h>

namespace upgradelog {

// A security descriptor with its access list, held in place: what a new
// data directory is created with. Not copyable, as it points into itself.
class DirectoryAccess {
public:
    DirectoryAccess() = default;
    DirectoryAccess(const DirectoryAccess&) = delete;
    DirectoryAccess& operator=(const DirectoryAccess&) = delete;

    // For CreateDirectoryW; null when there is no list to give.
    SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

private:
    friend HRESULT GrantDirectoryAccess(DirectoryAccess& access);

    bool ready_ = false;
    SECURITY_ATTRIBUTES attributes_ = {};
    SECURITY_DESCRIPTOR descriptor_ = {};
    alignas(DWORD) BYTE acl_[64] = {};  // two entries: 52 bytes
};

// The access list a data directory made on a system before major version 6
// gets, so that update programs run by ordinary users can still read the
// switch and write their logs there: exactly two explicit entries, deny
// Everyone nothing and allow Users full access, both inherited by the files
// and folders made inside. The descriptor is not protected: as the
// directory is made, the system merges in the entries its parent passes
// down, so inheritance from the parent goes on. Given at creation, in the
// same call that makes the directory, nothing changes it by name afterwards.
// The name says "grant": this only builds the list that the creation grants.
//   S_OK     `access` holds the list;
//   kNoAccessListNeeded  version 6 or later: no list, the directory inherits its
//            parent's as usual;
//   failure  the list could not be built; `access` holds none.
HRESULT GrantDirectoryAccess(DirectoryAccess& access);

}  // namespace upgradelog
