/* An update program that links against the import library and includes the
 * public header: the simplest way to use the library. */
#include <stdio.h>
#include <windows.h>

#include <upgradelog.h>

int main(void)
{
    char line[128];

    LogMessage("update started");
    snprintf(line, sizeof(line), "process %lu checking installed version", (unsigned long)GetCurrentProcessId());
    LogMessage(line);
    LogMessage("copying 3 files\nreplacing app.exe");  /* a line feed becomes its own line */
    LogMessage("update finished");

    printf("%lu\n", (unsigned long)GetCurrentProcessId());
    return 0;
}
