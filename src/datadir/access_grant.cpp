#include "access_grant.h"

#include <aclapi.h>

#include "../handles.h"
#include "../result.h"

namespace upgradelog {
namespace {

constexpr BYTE kInheritToChildren = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// A well-known SID built in place, so nothing needs freeing.
class WellKnownSid {
public:
    WellKnownSid(SID_IDENTIFIER_AUTHORITY authority, DWORD rid0) : WellKnownSid(authority, 1, rid0, 0) {}
    WellKnownSid(SID_IDENTIFIER_AUTHORITY authority, DWORD rid0, DWORD rid1) : WellKnownSid(authority, 2, rid0, rid1) {}

    PSID get() { return buffer_; }
    DWORD length() { return ::GetLengthSid(get()); }

private:
    WellKnownSid(SID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD rid0, DWORD rid1) {
        ::InitializeSid(get(), &authority, count);
        *::GetSidSubAuthority(get(), 0) = rid0;
        if (count > 1) *::GetSidSubAuthority(get(), 1) = rid1;
    }

    alignas(DWORD) BYTE buffer_[SECURITY_MAX_SID_SIZE] = {};
};

constexpr DWORD AceSize(DWORD sidLength) { return sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sidLength; }

bool IsBeforeVersion6() {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // An unanswered query is taken as a current system: the DACL stays as it is.
    if (!::GetVersionExW(&version)) return false;
#pragma GCC diagnostic pop
    return version.dwMajorVersion < 6;
}

// Revision of the directory's current DACL; the new list keeps it.
HRESULT ReadDaclRevision(const Path& path, DWORD& revision) {
    PACL dacl = nullptr;
    UniqueLocalMemory descriptor;
    const DWORD status = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                                 nullptr, &dacl, nullptr,
                                                 reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.put()));
    if (status != ERROR_SUCCESS) {
        ::SetLastError(status);
        return HresultFromLastErrorOrFail();
    }
    // No DACL at all (a volume without security) means full access for
    // everyone already; that is left alone.
    if (dacl == nullptr) return HRESULT_FROM_WIN32(ERROR_NO_SECURITY_ON_OBJECT);

    ACL_REVISION_INFORMATION info = {};
    if (!::GetAclInformation(dacl, &info, sizeof(info), AclRevisionInformation)) return HresultFromLastErrorOrFail();
    revision = info.AclRevision;
    return S_OK;
}

}  // namespace

HRESULT GrantDirectoryAccess(const Path& path) {
    if (!IsBeforeVersion6()) return S_FALSE;

    DWORD revision = ACL_REVISION;
    HRESULT result = ReadDaclRevision(path, revision);
    if (result != S_OK) return result;

    WellKnownSid everyone(SECURITY_WORLD_SID_AUTHORITY, SECURITY_WORLD_RID);
    WellKnownSid users(SECURITY_NT_AUTHORITY, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS);

    // Exactly two explicit entries, deny before allow as the canonical order
    // wants. The deny entry carries an empty mask: it denies nothing.
    alignas(DWORD) BYTE aclBuffer[sizeof(ACL) + 2 * AceSize(SECURITY_MAX_SID_SIZE)] = {};
    const DWORD aclSize = sizeof(ACL) + AceSize(everyone.length()) + AceSize(users.length());
    PACL acl = reinterpret_cast<PACL>(aclBuffer);
    if (!::InitializeAcl(acl, aclSize, revision)) return HresultFromLastErrorOrFail();
    if (!::AddAccessDeniedAceEx(acl, revision, kInheritToChildren, 0, everyone.get())) return HresultFromLastErrorOrFail();
    if (!::AddAccessAllowedAceEx(acl, revision, kInheritToChildren, FILE_ALL_ACCESS, users.get()))
        return HresultFromLastErrorOrFail();

    // Neither protected nor unprotected: inheritance from the parent goes on
    // as before. The name is only read, whatever the declaration says.
    const DWORD status = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                                 nullptr, acl, nullptr);
    if (status != ERROR_SUCCESS) {
        ::SetLastError(status);
        return HresultFromLastErrorOrFail();
    }
    return S_OK;
}

}  // namespace upgradelog
