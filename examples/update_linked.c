/* An update program that links against the import library and includes the
 * public header: the simplest way to use the library. */
#include <stdio.h>
#include <windows.h>

#include <upgradelog.h>

int main(void)
{
    char line[128];
    SYSTEMTIME now;

    /* Process ids are reused: a first line that marks the run tells runs
     * in the same file apart. */
    GetLocalTime(&now);
    snprintf(line, sizeof(line), "=== update 1.0 started %04u-%02u-%02u %02u:%02u:%02u ===", now.wYear, now.wMonth,
             now.wDay, now.wHour, now.wMinute, now.wSecond);
    LogMessage(line);
    snprintf(line, sizeof(line), "process %lu checking installed version", (unsigned long)GetCurrentProcessId());
    LogMessage(line);
    LogMessage("copying 3 files\nreplacing app.exe");  /* a line feed becomes its own line */
    LogMessage("update finished");

    printf("%lu\n", (unsigned long)GetCurrentProcessId());
    return 0;
}
