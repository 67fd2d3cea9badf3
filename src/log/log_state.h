// upgradelog.dll: the process-wide log state.
//
// Process-wide log state, decided once while the library attaches and only
// read afterwards (but for LogSizeLimitReached, which LogMessage sets under
// LogLock).
#pragma once

#include <windows.h>

#include <cstdint>

#include "text/cmtrace_record.h"
#include "text/line_prefix.h"
#include "text/switch_text.h"

namespace upgradelog {

// Nonzero turns logging on: [log] upgrade=, unless until= ended it.
extern std::uint32_t LogSwitch;

// This process's log file: the data directory and the file's name in it.
// Both are empty when there is none. Together, with the separator, they
// name a path of at most MAX_PATH - 1 characters.
extern wchar_t LogDirectory[MAX_PATH];
extern wchar_t LogFileName[MAX_PATH];

// [log] timestamps=: each line starts with the local time, its offset from
// UTC, the process and the thread. The time zone is the one at load. Off
// with format=cmtrace, whose records carry the time and the thread already.
extern bool LogTimestamps;
extern TIME_ZONE_INFORMATION LogTimeZone;
extern DWORD LogProcessId;

// [log] maxsize=: a line that would take the file past this many bytes is
// not written (0: no limit). The first such line is replaced by the notice,
// and every later one is dropped.
extern ULONGLONG LogMaxBytes;
extern char LogSizeNotice[kSizeNoticeCapacity];
extern bool LogSizeLimitReached;

// [log] flush=: each line is flushed from the system's cache to the disk
// before the call returns, so that a crash of the machine loses none.
extern bool LogFlush;

// [log] format=cmtrace: each call's text is one record of the CMTrace log
// format (text/cmtrace_record.h), and its component is the name of this
// process's executable, as it was at load.
extern bool LogRecords;
extern char LogComponent[kComponentMaxBytes + 1];

// Serialises appends within the process; ready only when LogSwitch may be set.
extern CRITICAL_SECTION LogLock;

}  // namespace upgradelog
