/* An update program in C: two lines into this process's log, one through
 * each export. */
#include "upgradelog.h"

#include <process.h>
#include <stdio.h>

int main(void)
{
    LogMessage("consumer in C");
    LogMessageW(L"done in UTF-16: Zo\u00EB");
    printf("pid %d\n", _getpid());
    return 0;
}
