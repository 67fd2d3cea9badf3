// upgradelog.dll and upgradelogctl.exe: GrantDirectoryAccess, the access list
// a data directory is made with on an old system.
#include "datadir/access_grant.h"

#include "result.h"

// NTDLL's own version numbers, exported since 5.1. GetVersionExW and
// RtlGetVersion give the numbers of the process block, which a
// compatibility mode changes: an update program run in one on a current
// system would give Users full control of the data directory. (The build
// number, not looked at here, carries flags in its top four bits.)
extern "C" __declspec(dllimport) void WINAPI RtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build);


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
    DWORD major = 6, minor = 0, build = 0;  // unanswered: a current system, no list
    ::RtlGetNtVersionNumbers(&major, &minor, &build);
    return major < 6;
}

}  // namespace

HRESULT GrantDirectoryAccess(DirectoryAccess& access) {
    access.ready_ = false;
    if (!IsBeforeVersion6()) return S_FALSE;

    WellKnownSid everyone(SECURITY_WORLD_SID_AUTHORITY, SECURITY_WORLD_RID);
    WellKnownSid users(SECURITY_NT_AUTHORITY, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS);

    // Exactly two explicit entries, deny before allow as the canonical order
    // wants. The deny entry carries an empty mask: it denies nothing.
    const DWORD aclSize = sizeof(ACL) + AceSize(everyone.length()) + AceSize(users.length());
    static_assert(sizeof(access.acl_) >= sizeof(ACL) + AceSize(12) + AceSize(16), "room for both entries");
    PACL acl = reinterpret_cast<PACL>(access.acl_);
    if (aclSize > sizeof(access.acl_) || !::InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !::AddAccessDeniedAceEx(acl, ACL_REVISION, kInheritToChildren, 0, everyone.get()) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, kInheritToChildren, FILE_ALL_ACCESS, users.get()))
        return HresultFromLastErrorOrFail();

    // Present, not defaulted, and not protected: the parent's inheritable
    // entries are merged in at creation.
    if (!::InitializeSecurityDescriptor(&access.descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&access.descriptor_, TRUE, acl, FALSE))
        return HresultFromLastErrorOrFail();

    access.attributes_.nLength = sizeof(access.attributes_);
    access.attributes_.lpSecurityDescriptor = &access.descriptor_;
    access.attributes_.bInheritHandle = FALSE;
    access.ready_ = true;
    return S_OK;
}

}  // namespace upgradelog
