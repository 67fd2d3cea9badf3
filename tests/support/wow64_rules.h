// The 32-bit test program's own rules (make test32), included before every
// file of it (tests/CMakeLists.txt): the program runs under emulation, where
// a second thread waiting while the first talks to the Wine server can make
// the process lose its connection.
//   - SCOPED_TRACE is a compile error: GoogleTest would start a thread to
//     watch the per-thread trace. Name the table's row in each message.
//   - SKIP_IN_WOW64("why") at the start of a test leaves it out of this
//     program, with the reason beside the test; the 64-bit build runs it.
//     No failure or skip may be recorded in a passing run: recording a
//     result starts that same watching thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#ifdef UPGRADELOG_WOW64_PROGRAM
#undef SCOPED_TRACE
#define SCOPED_TRACE(message) \
    static_assert(false, "no SCOPED_TRACE in the 32-bit test program: name the row in each message instead")
// Not GTEST_SKIP: a skip is recorded as a result, and recording one makes
// GoogleTest start a thread that waits on this one (its per-thread trace
// stack), the very thread that loses the process its connection. The test
// returns at once and says why.
#define SKIP_IN_WOW64(why)                                          \
    do {                                                            \
        std::fputs("left out of the 32-bit run: " why "\n", stdout); \
        return;                                                     \
    } while (0)
#else
#define SKIP_IN_WOW64(why) static_cast<void>(0)
#endif
