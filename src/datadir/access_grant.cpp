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

// The two well-known SIDs, laid out as the system lays out a SID: fixed
// bytes, so nothing is built, measured or freed at run time.
template <BYTE Count>
struct WellKnownSid {
    BYTE revision, subAuthorityCount;
    SID_IDENTIFIER_AUTHORITY authority;
    DWORD subAuthority[Count];

    PSID get() const { return const_cast<WellKnownSid*>(this); }
    static constexpr DWORD length() { return sizeof(WellKnownSid); }
};
static_assert(sizeof(WellKnownSid<2>) == 16, "a SID's layout");

constexpr WellKnownSid<1> kEveryone = {SID_REVISION, 1, SECURITY_WORLD_SID_AUTHORITY, {SECURITY_WORLD_RID}};
constexpr WellKnownSid<2> kUsers = {
    SID_REVISION, 2, SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}};

constexpr DWORD AceSize(DWORD sidLength) { return sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sidLength; }

bool IsBeforeVersion6() {
    DWORD major = 6, minor = 0, build = 0;  // unanswered: a current system, no list
    ::RtlGetNtVersionNumbers(&major, &minor, &build);
    return major < 6;
}

}  // namespace

HRESULT GrantDirectoryAccess(DirectoryAccess& access) {
    access.ready_ = false;
    if (!IsBeforeVersion6()) return kNoAccessListNeeded;

    // Exactly two explicit entries, deny before allow as the canonical order
    // wants. The deny entry carries an empty mask: it denies nothing.
    constexpr DWORD aclSize = sizeof(ACL) + AceSize(kEveryone.length()) + AceSize(kUsers.length());
    static_assert(sizeof(access.acl_) >= aclSize, "room for both entries");
    PACL acl = reinterpret_cast<PACL>(access.acl_);
    if (!::InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !::AddAccessDeniedAceEx(acl, ACL_REVISION, kInheritToChildren, 0, kEveryone.get()) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, kInheritToChildren, FILE_ALL_ACCESS, kUsers.get()))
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
