// The public header on its own, first and alone.
#include "upgradelog.h"

void (__cdecl *const header_check)(const char *) = LogMessage;
void (__cdecl *const header_check_wide)(const wchar_t *) = LogMessageW;
