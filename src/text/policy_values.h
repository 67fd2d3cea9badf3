// upgradelog.dll and upgradelogctl.exe (upgradelog_text): the machine's
// policy values for the keys of [log], and how they take the file's place.
//
// Pure: no Windows headers, no heap. Reading them from the registry is
// datadir/log_policy.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/log_keys.h"
#include "text/switch_text.h"

namespace upgradelog {

// One value for each key of the table whose policy column is Policy;
// `present` is false for a value that is not there, not a REG_DWORD, or a
// number that means nothing for its key (PolicyValueUsable).
struct PolicyValues {
    bool present[kLogKeyCount] = {};
    std::uint32_t value[kLogKeyCount] = {};

    bool Decides(LogKey key) const { return present[static_cast<std::size_t>(key)]; }
};

// Whether the number `value` of the policy can decide `key`: any number for
// the keys that are numbers or flags; for a Choice, the place of one of its
// words from 0 (format: 0 plain, 1 cmtrace). Another number is ignored, as a
// value of another type is: the file decides the key then.
//   Format: 0, 1 -> true; 2, 0xFFFFFFFF -> false     MaxSize: 5000 -> true (no limit)
bool PolicyValueUsable(LogKey key, std::uint32_t value);

// `settings` as the file gave them, with every value of `policy` in its
// key's place. A value is read as the same number written in the file
// would be, by the key's reader:
//   upgrade=1 -> on; 0 -> off, whatever the file says
//   timestamps, flush: nonzero -> on, 0 -> off
//   maxsize: 1 to 4095 -> that limit; 0 or more than 4095 -> no limit
//   format (a Choice): 0 -> its first word, plain; 1 -> cmtrace
// A policy's upgrade has no end: until= of the file is dropped with it.
void ApplyPolicy(const PolicyValues& policy, LogSettings& settings);

}  // namespace upgradelog
