// upgradelogctl's commands, each returning the program's exit code.
#pragma once

#include <cstdint>
#include <string>

#include "times.h"

namespace upgradelogctl {

inline constexpr int kDone = 0;    // the work is done
inline constexpr int kFailed = 1;  // the work failed; the reason is printed
inline constexpr int kUsage = 2;   // the command line was not understood

// status [--json]
int Status(bool json);

// on [--for <N>h|<N>d] [--timestamps] [--max-size <MB>]: upgrade=1, and the
// keys given, with those not given removed.
struct OnOptions {
    FileTimeTicks duration = 0;  // 0: no end
    bool timestamps = false;
    std::uint32_t maxSizeMB = 0;  // 0: no limit
};
int SwitchOn(const OnOptions& options);

// off: upgrade=0, the other keys kept.
int SwitchOff();

// collect [--since <N>h|<N>d] [--output <file.zip>]
struct CollectOptions {
    FileTimeTicks since = 0;  // 0: every log
    std::wstring output;      // empty: upgradelog-<computer>-<YYYYMMDD-HHMMSS>.zip here
};
int Collect(const CollectOptions& options);

// clean [--older-than <N>d] [--dry-run]
struct CleanOptions {
    FileTimeTicks olderThan = 30 * kTicksPerDay;
    bool dryRun = false;
};
int Clean(const CleanOptions& options);

}  // namespace upgradelogctl
