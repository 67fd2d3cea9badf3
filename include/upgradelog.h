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
 */
#ifndef UPGRADELOG_H
#define UPGRADELOG_H

#ifdef __cplusplus
extern "C" {
#endif

void __cdecl LogMessage(const char *text);

#ifdef __cplusplus
}
#endif

#endif /* UPGRADELOG_H */
