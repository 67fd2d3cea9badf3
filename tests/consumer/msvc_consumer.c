/* Linked the way Microsoft's linker links: no C run-time, only upgradelog.lib. */
#include "upgradelog.h"

int __cdecl start(void)
{
    LogMessage("consumer linked with upgradelog.lib");
    LogMessageW(L"and LogMessageW too");
    return 0;
}
