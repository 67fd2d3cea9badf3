/*
 * upgradelog.h, the public header of upgradelog.dll: a plain-text trace for
 * update programs.
 *
 * LogMessage appends `text` and CR LF to this process's own log file,
 * <install dir>\ProgramData\upgrade_<pid>.log. Logging is off unless
 * <install dir>\ProgramData\logswitch.ini holds "[log]" and "upgrade=1"
 * (any nonzero number) when the process loads the library. The call never
 * fails visibly: when logging is off or the file cannot be written, it
 * returns without a trace. Safe to call from any thread.
 *
 * LogMessage writes its bytes as given (ANSI text stays in its code page).
 * LogMessageW takes UTF-16 text and writes it as UTF-8, without a byte-order
 * mark; a surrogate without its partner becomes U+FFFD. Both follow the same
 * rules and write to the same file, each line in its own call's encoding,
 * so a program should pick one.
 */
#ifndef UPGRADELOG_H
#define UPGRADELOG_H

#include <stddef.h> /* wchar_t, in C */

#ifdef __cplusplus
extern "C" {
#endif

void __cdecl LogMessage(const char *text);
void __cdecl LogMessageW(const wchar_t *text);

#ifdef __cplusplus
}
#endif

#endif /* UPGRADELOG_H */
