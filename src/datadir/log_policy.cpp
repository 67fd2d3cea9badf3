// upgradelog.dll and upgradelogctl.exe: ReadLogPolicy.
#include "datadir/log_policy.h"

#include "handles.h"
#include "result.h"

namespace upgradelog {

HRESULT ReadLogPolicy(PolicyValues& policy) {
    policy = PolicyValues();
    UniqueRegistryKey key;
    const LONG opened = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPolicyKey, 0, KEY_QUERY_VALUE | kPolicyView, key.put());
    if (IsNotFound(HresultFromError(static_cast<DWORD>(opened)))) return kNoPolicyKey;
    if (opened != ERROR_SUCCESS) return HRESULT_FROM_WIN32(opened);
    for (std::size_t k = 0; k < kLogKeyCount; ++k) {
        if (kLogKeys[k].policy != LogKeyPolicy::Policy) continue;
        DWORD type = REG_NONE, bytes = sizeof(DWORD), value = 0;
        if (::RegQueryValueExW(key.get(), kLogKeys[k].name, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                               &bytes) == ERROR_SUCCESS &&
            type == REG_DWORD && bytes == sizeof(DWORD) && PolicyValueUsable(KeyAt(k), value)) {
            policy.present[k] = true;
            policy.value[k] = value;
        }
    }
    return S_OK;
}

}  // namespace upgradelog
