// The 32-bit test program's own rules (make test32), included before every
// file of it (tests/CMakeLists.txt): the program runs under emulation, where
// a second thread waiting while the first talks to the Wine server can make
// the process lose its connection.
//   - SCOPED_TRACE is a compile error: GoogleTest would start a thread to
//     watch the per-thread trace. Name the table's row in each message.
//   - SKIP_IN_WOW64("why") at the start of a test leaves it out of this
//     program, with the reason beside the test; the 64-bit build runs it.
#pragma once

#include <gtest/gtest.h>

#ifdef UPGRADELOG_WOW64_PROGRAM
#undef SCOPED_TRACE
#define SCOPED_TRACE(message) \
    static_assert(false, "no SCOPED_TRACE in the 32-bit test program: name the row in each message instead")
#define SKIP_IN_WOW64(why) GTEST_SKIP() << "left out of the 32-bit run: " why
#else
#define SKIP_IN_WOW64(why) static_cast<void>(0)
#endif
