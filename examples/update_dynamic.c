/* An update program that loads the library at run time, so it still runs
 * when the DLL is missing: logging is then simply skipped. */
#include <stdio.h>
#include <windows.h>

typedef void(__cdecl *LogMessageFn)(const char *text);

int main(void)
{
    HMODULE library = LoadLibraryW(L"upgradelog.dll");
    LogMessageFn logMessage = library ? (LogMessageFn)(void (*)(void))GetProcAddress(library, "LogMessage") : NULL;

    if (logMessage) {
        /* A first line that marks the run: process ids are reused. */
        logMessage("=== dynamic update 1.0 started ===");
        logMessage("loaded upgradelog.dll at run time");
        logMessage("update step 1 of 1 done");
    }
    if (library) FreeLibrary(library);

    printf("%lu\n", (unsigned long)GetCurrentProcessId());
    return 0;
}
