// The threat model's rules checked at the OS boundary: every call a checked
// module makes to the file system is looked at as it is made, and a call
// that breaks a rule fails the running test with the rule and the call.
//
// upgradelog.dll is checked from the moment it is mapped, in every test
// program (nothing to do); the tool's code, linked into its test programs,
// is checked for the time of a CheckedRun (support/in_process.h runs every
// command that way). The rules:
//   kRelativeOpen   a file in the data directory is opened relative to a
//                   handle of the data directory;
//   kFileOpenFlags  ... with FILE_OPEN_REPARSE_POINT, FILE_COMPLETE_IF_OPLOCKED
//                   and FILE_NON_DIRECTORY_FILE, and a named pipe's server
//                   could only identify the caller;
//   kFolderOpen     the data directory itself is opened with attribute (and
//                   listing) access alone, FILE_OPEN_REPARSE_POINT and
//                   FILE_COMPLETE_IF_OPLOCKED, never following a link;
//   kNothingByName  no file in the data directory is opened, deleted,
//                   listed or queried by its name;
//   kCheckedBeforeUse  a file of the data directory is queried (its links,
//                   its attributes) before it is read, written, locked or
//                   changed;
//   kBreakClosedUnused a handle opened while an oplock is being broken is
//                   closed unused (anything else would wait for the holder);
//   kBoundedWaits   no call that can wait without a bound: a lock that
//                   waits, a delete, rename or link through a handle (they
//                   wait for an oplock's holder), an endless nap;
//   kOneBudget      the naps of a hold add up to one budget at most: no nap
//                   begins after 50 naps or 50 ms of waiting by the
//                   module's clock, for a load and the lines after it until
//                   a write gets through with no nap since the transfer
//                   before it (a command:
//                   its whole run).
// The data directory is the folder named ProgramData that the code opens.
#pragma once

#include <windows.h>

namespace testing_support {

inline constexpr char kRelativeOpen[] = "a file in the data directory is opened relative to the folder's handle";
inline constexpr char kFileOpenFlags[] =
    "a file in the data directory is opened with FILE_OPEN_REPARSE_POINT, FILE_COMPLETE_IF_OPLOCKED and "
    "FILE_NON_DIRECTORY_FILE, a pipe's server only identifying the caller";
inline constexpr char kFolderOpen[] =
    "the data directory is opened with attribute (or listing) access only, FILE_OPEN_REPARSE_POINT and "
    "FILE_COMPLETE_IF_OPLOCKED";
inline constexpr char kNothingByName[] = "no file in the data directory is opened, deleted or queried by name";
inline constexpr char kCheckedBeforeUse[] =
    "a file of the data directory is checked (queried) before it is read, written, locked or changed";
inline constexpr char kBreakClosedUnused[] = "a handle opened while an oplock is being broken is closed unused";
inline constexpr char kBoundedWaits[] =
    "no call waits without a bound (a lock that waits, a delete, rename or link through a handle, an endless nap)";
inline constexpr char kOneBudget[] =
    "the naps of a hold add up to one budget at most (50 naps, 50 ms by the clock), across lines until one gets "
    "through without waiting, and in a whole command";

namespace invariant_checker {

// Puts the checker in front of `module`'s imports, for as long as the
// module is mapped (or until Disarm). A fake applied afterwards
// (ScopedFakes, ArmAtLoad) goes behind the checker, so the checker sees
// every call as the code made it. `command`: the budget is the command's
// whole run, not renewed by a transfer.
void Arm(HMODULE module, bool command = false);
void Disarm(HMODULE module);

// Where a fake applied to `function` of `module` goes, behind the checker:
// nullptr when the checker is not in front of it (fake_imports.cpp).
void** NextSlot(HMODULE module, const char* function);

// How many rules were broken since the program started: a test of the
// checker itself compares before and after.
int BrokenCount();

// Whether the checker stands in front of the import named `function`.
bool Wraps(const char* function);

// A test that breaks `rule` on purpose says so for the life of the object;
// the checker then counts the breach (BrokenCount) without failing the test.
class Allow {
public:
    explicit Allow(const char* rule);
    ~Allow();
    Allow(const Allow&) = delete;
    Allow& operator=(const Allow&) = delete;

private:
    const char* previous_;
};

}  // namespace invariant_checker

// The program's own code (the tool's parts linked into a test program)
// checked while the object lives, as one command.
// `command` false: checked as upgradelog.dll is, the budget of a hold
// ending with a write that did not wait.
class CheckedRun {
public:
    explicit CheckedRun(bool command = true) { invariant_checker::Arm(GetModuleHandleW(nullptr), command); }
    ~CheckedRun() { invariant_checker::Disarm(GetModuleHandleW(nullptr)); }
    CheckedRun(const CheckedRun&) = delete;
    CheckedRun& operator=(const CheckedRun&) = delete;
};

}  // namespace testing_support
