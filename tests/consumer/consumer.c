/* An update program in C: two lines into this process's log. */
#include "upgradelog.h"

#include <process.h>
#include <stdio.h>

int main(void)
{
    LogMessage("consumer in C");
    LogMessage("done");
    printf("pid %d\n", _getpid());
    return 0;
}
