// upgradelogctl's own code, linked into the test program, with an OS call
// failing at the program's imports: an oplock's holder on logswitch.ini, or
// on the data directory, or a share mode on the data directory, costs a
// command 50 ms at most, and the command fails naming what is held.
#include <windows.h>

#include <gtest/gtest.h>

#include <winternl.h>

#include <functional>
#include <map>
#include <string>

extern "C" NTSTATUS NTAPI NtNotifyChangeDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID context,
                                                      PIO_STATUS_BLOCK io, PVOID buffer, ULONG length, ULONG filter,
                                                      BOOLEAN subtree);

#include "ctl/command_line.h"
#include "ctl/commands/commands.h"
#include "datadir/data_files.h"
#include "support/fake_imports.h"
#include "support/invariant_checker.h"
#include "support/library.h"
#include "support/test_env.h"

using namespace testing_support;

namespace {

// What `command` prints to standard output and error, and its exit code.
// Run as upgradelogctl runs it: one command, its budget fresh, every call
// to the OS held to the threat model's rules (invariant_checker.h).
int Capture(const std::function<int()>& command, const std::wstring& file, std::string& printed) {
    HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    const HANDLE oldOut = GetStdHandle(STD_OUTPUT_HANDLE), oldErr = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    SetStdHandle(STD_ERROR_HANDLE, out);
    upgradelog::WaitBudget::NewCommand();
    int code = 0;
    {
        CheckedRun checked;
        code = command();
    }
    SetStdHandle(STD_OUTPUT_HANDLE, oldOut);
    SetStdHandle(STD_ERROR_HANDLE, oldErr);
    CloseHandle(out);
    printed = ReadBytes(file);
    return code;
}

// The command of that name run as the program runs it: its check and its
// setup first.
int RunNamed(const wchar_t* name, const upgradelogctl::Arguments& arguments = {}) {
    for (const upgradelogctl::Command& command : upgradelogctl::Commands())
        if (std::wstring(command.name) == name) return upgradelogctl::RunCommand(command, arguments);
    ADD_FAILURE() << "no command " << Narrow(name);
    return -1;
}

}  // namespace

TEST(ToolFaults, AnOplockHeldForGoodFailsTheCommandNamingTheFile) {
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    const std::wstring settings = app.data + L"\\logswitch.ini";
    const std::wstring log = app.data + L"\\upgrade_7.log";
    WriteBytes(log, "a line\r\n");
    struct Row {
        const char* name;
        std::function<int()> command;
        const char* printed;
        std::wstring named;  // the file the command names
    };
    const Row rows[] = {
        {"status", [] { return RunNamed(L"status"); }, "  logswitch.ini: it is held: ", settings},
        {"on", [] { return RunNamed(L"on"); }, "upgradelogctl: changed nothing: ", settings},
        {"off", [] { return RunNamed(L"off"); }, "upgradelogctl: changed nothing: ", settings},
        {"clean", [] { return RunNamed(L"clean"); }, "Left upgrade_7.log alone: ", L"upgrade_7.log"},
    };
    for (const Row& row : rows) {
        std::string printed;
        int code = 0;
        {
            ScopedFakes fakes(GetModuleHandleW(nullptr), FakeClock::Fakes());
            ASSERT_TRUE(fakes.Apply(GetModuleHandleW(nullptr),
                                    {FAKE(NtCreateFile, OplockBreaks::For<OplockBreaks::kForGood>)}));
            FakeClock::slept = 0;
            OplockBreaks::opens = 0;
            code = Capture(row.command, folder + L"\\printed.txt", printed);
            EXPECT_LE(FakeClock::slept, 50u) << row.name << ": waits 50 ms at most";
        }
        EXPECT_EQ(code, 1) << row.name << ": " << printed;
        EXPECT_NE(printed.find(row.printed), std::string::npos) << row.name << ": " << printed;
        EXPECT_NE(printed.find(Narrow(row.named)), std::string::npos) << row.name << ": names the file: " << printed;
        EXPECT_NE(printed.find("another program holds it (an opportunistic lock) and did not let go of it within 50 ms"),
                  std::string::npos)
            << row.name << ": " << printed;
        EXPECT_EQ(ReadBytes(settings), kLoggingOn) << row.name << ": untouched";
        EXPECT_EQ(ReadBytes(log), "a line\r\n") << row.name << ": untouched";
    }
    DeleteAppPath();
}

namespace {

upgradelogctl::Arguments Flag(const wchar_t* name) {
    upgradelogctl::Arguments arguments;
    arguments.Set(name, {});
    return arguments;
}

}  // namespace

// The data directory itself held: by an oplock's holder that lets go at
// once (the work is done after the retry), by one that never does, or by a
// share mode that leaves reading out. Held for good, every command exits 1
// within the wait, names the folder and what to do, leaves no handle open,
// changes nothing, and never says there are no logs.
TEST(ToolFaults, TheDataDirectoryHeldFailsTheCommandNamingTheFolder) {
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    const std::wstring settings = app.data + L"\\logswitch.ini";
    const std::wstring log = app.data + L"\\upgrade_7.log";
    struct Command {
        const char* name;
        std::function<int()> run;
        bool writes;  // on and off change logswitch.ini when they can
    };
    const Command commands[] = {
        {"status", [] { return RunNamed(L"status"); }, false},
        {"status --json", [] { return RunNamed(L"status", Flag(L"--json")); }, false},
        {"on", [] { return RunNamed(L"on", Flag(L"--timestamps")); }, true},
        {"off", [] { return RunNamed(L"off"); }, true},
        {"clean", [] { return RunNamed(L"clean"); }, false},
        {"follow", [] {
             upgradelogctl::Arguments arguments;
             arguments.Set(L"--for", {L"1s", upgradelogctl::kTicksPerSecond});
             return RunNamed(L"follow", arguments);
         }, false},
        {"collect", [&] {
             upgradelogctl::Arguments arguments;
             arguments.Set(L"--output", {folder + L"\\bundle.zip"});
             return RunNamed(L"collect", arguments);
         }, false},
    };
    struct Hold {
        const char* name;
        Fake fake;
        bool forGood;
        const char* said;  // in what a command that fails prints
    };
    const Hold holds[] = {
        {"an oplock let go at once", FAKE(NtCreateFile, OplockBreaks::OnFolder<1>), false, ""},
        {"an oplock held for good", FAKE(NtCreateFile, OplockBreaks::OnFolder<OplockBreaks::kForGood>), true,
         "(an opportunistic lock) and did not let go of it within 50 ms"},
        {"a share mode without reading", FAKE(NtCreateFile, OplockBreaks::SharedOnlyForWriting), true,
         "has the folder open and does not let others read it"},
    };
    for (const Hold& hold : holds)
        for (const Command& command : commands) {
            const std::string row = std::string(hold.name) + ", " + command.name;
            WriteBytes(settings, kLoggingOn);
            WriteBytes(log, "a line\r\n");
            DeleteFileW((folder + L"\\bundle.zip").c_str());
            std::string printed;
            int code = 0;
            DWORD handlesBefore = 0, handlesAfter = 0;
            GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
            {
                ScopedFakes fakes(GetModuleHandleW(nullptr), FakeClock::Fakes());
                ASSERT_TRUE(fakes.Apply(GetModuleHandleW(nullptr), {hold.fake})) << row;
                FakeClock::slept = 0;
                OplockBreaks::opens = 0;
                code = Capture(command.run, folder + L"\\printed.txt", printed);
                EXPECT_LE(FakeClock::slept, 50u) << row << ": waits 50 ms at most";
            }
            GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
            EXPECT_EQ(handlesAfter, handlesBefore) << row << ": no handle left open";
            EXPECT_EQ(printed.find("Log files: none"), std::string::npos) << row << ": " << printed;
            if (!hold.forGood) {
                EXPECT_EQ(code, 0) << row << ": " << printed;
                EXPECT_EQ(ReadBytes(settings) != kLoggingOn, command.writes) << row << ": the work is done";
                continue;
            }
            EXPECT_EQ(code, 1) << row << ": " << printed;
            std::string named = Narrow(app.data);  // as JSON writes it too
            for (size_t at = 0; command.name == std::string("status --json") && (at = named.find('\\', at)) != std::string::npos; at += 2)
                named.insert(at, 1, '\\');
            EXPECT_NE(printed.find(named), std::string::npos) << row << ": names the folder: " << printed;
            EXPECT_NE(printed.find(hold.said), std::string::npos) << row << ": " << printed;
            EXPECT_NE(printed.find("then try again"), std::string::npos) << row << ": what to do: " << printed;
            EXPECT_EQ(ReadBytes(settings), kLoggingOn) << row << ": untouched";
            EXPECT_EQ(ReadBytes(log), "a line\r\n") << row << ": untouched";
            EXPECT_FALSE(Exists(folder + L"\\bundle.zip")) << row << ": no archive";
        }
    DeleteAppPath();
}

namespace {

// Files of the data directory 60 days old, so that clean would delete them.
void MakeOldLogs(const Installation& app, int count) {
    for (int i = 1; i <= count; ++i) {
        const std::wstring log = app.data + L"\\upgrade_" + std::to_wstring(i) + L".log";
        WriteBytes(log, "a line\r\n");
        HANDLE file = CreateFileW(log.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER ticks = {{now.dwLowDateTime, now.dwHighDateTime}};
        ticks.QuadPart -= 60ull * 24 * 3600 * 10000000;
        const FILETIME then = {ticks.LowPart, ticks.HighPart};
        SetFileTime(file, nullptr, nullptr, &then);
        CloseHandle(file);
    }
}

std::wstring NameOf(const OBJECT_ATTRIBUTES* attributes) {
    return attributes && attributes->ObjectName
               ? std::wstring(attributes->ObjectName->Buffer, attributes->ObjectName->Length / sizeof(wchar_t))
               : std::wstring();
}

// An oplock's holder on each file that lets go after its first 20 opens.
std::map<std::wstring, int> opensOf;
NTSTATUS NTAPI EachFileHeldForItsFirst20Opens(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                              PIO_STATUS_BLOCK io, PLARGE_INTEGER allocation, ULONG fileAttributes,
                                              ULONG share, ULONG disposition, ULONG options, PVOID ea, ULONG eaLength) {
    const NTSTATUS status = REAL(NtCreateFile)(file, access, attributes, io, allocation, fileAttributes, share,
                                               disposition, options, ea, eaLength);
    if (status != 0 || !(options & FILE_COMPLETE_IF_OPLOCKED) || !(options & FILE_NON_DIRECTORY_FILE) ||
        ++opensOf[NameOf(attributes)] > 20)
        return status;
    return static_cast<NTSTATUS>(0x00000108L);  // STATUS_OPLOCK_BREAK_IN_PROGRESS
}

// A Read-Handle oplock's holder on upgrade_1.log that never acknowledges:
// an open that asks for its deletion completes while the break is under
// way, for good (and deletes nothing, since the holder's handle stays).
NTSTATUS NTAPI TheFirstLogsDeleteHeldForGood(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                             PIO_STATUS_BLOCK io, PLARGE_INTEGER allocation, ULONG fileAttributes,
                                             ULONG share, ULONG disposition, ULONG options, PVOID ea, ULONG eaLength) {
    const bool held = (options & FILE_DELETE_ON_CLOSE) && NameOf(attributes) == L"upgrade_1.log";
    const NTSTATUS status = REAL(NtCreateFile)(file, access, attributes, io, allocation, fileAttributes, share,
                                               disposition, held ? options & ~FILE_DELETE_ON_CLOSE : options, ea,
                                               eaLength);
    return status == 0 && held ? static_cast<NTSTATUS>(0x00000108L) : status;
}

// The bytes read from files, by anyone.
ULONGLONG bytesRead = 0;
BOOL WINAPI CountingReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED at) {
    const BOOL ok = REAL(ReadFile)(file, buffer, size, read, at);
    if (ok && read != nullptr) bytesRead += *read;
    return ok;
}

upgradelogctl::Arguments Output(const std::wstring& path, std::uint32_t lastMegabytes = 0) {
    upgradelogctl::Arguments arguments;
    arguments.Set(L"--output", {path});
    if (lastMegabytes != 0) {
        upgradelogctl::OptionValue last;
        last.number = lastMegabytes;
        arguments.Set(L"--last", last);
    }
    return arguments;
}

}  // namespace

// Ten logs held by another user's program: the command waits one budget in
// all, not one per file, names every file it could not take, and exits 1.
TEST(ToolFaults, TenHeldFilesCostACommandOneBudget) {
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    struct Row {
        const char* name;
        Fake hold;
        bool forGood;
        std::function<int()> command;
    };
    const std::wstring bundle = folder + L"\\bundle.zip";
    const Row rows[] = {
        {"clean, held for good", FAKE(NtCreateFile, OplockBreaks::For<OplockBreaks::kForGood>), true,
         [] { return RunNamed(L"clean"); }},
        {"collect, held for good", FAKE(NtCreateFile, OplockBreaks::For<OplockBreaks::kForGood>), true,
         [&] { return RunNamed(L"collect", Output(bundle)); }},
        {"clean, each let go after 20 opens", FAKE(NtCreateFile, EachFileHeldForItsFirst20Opens), false,
         [] { return RunNamed(L"clean"); }},
        {"collect, each let go after 20 opens", FAKE(NtCreateFile, EachFileHeldForItsFirst20Opens), false,
         [&] { return RunNamed(L"collect", Output(bundle)); }},
    };
    // On a clock whose Sleep(1) lasts a millisecond, and on one where it
    // lasts a timer tick, as on Windows: 50 ms by the clock in all.
    for (const DWORD tick : {1u, 16u})
    for (const Row& row : rows) {
        MakeOldLogs(app, 10);
        DeleteFileW(bundle.c_str());
        std::string printed;
        int code = 0;
        {
            ScopedFakes fakes(GetModuleHandleW(nullptr), FakeClock::Fakes());
            ASSERT_TRUE(fakes.Apply(GetModuleHandleW(nullptr), {row.hold})) << row.name;
            FakeClock::Reset(tick);
            OplockBreaks::opens = 0;
            opensOf.clear();
            code = Capture(row.command, folder + L"\\printed.txt", printed);
            EXPECT_LE(FakeClock::slept, 50u) << row.name << ": one budget for the whole command";
            EXPECT_LT(FakeClock::lastNapAt - FakeClock::firstNapAt, 50u) << row.name << ", tick " << tick;
            FakeClock::Reset();
        }
        EXPECT_EQ(code, 1) << row.name << ": " << printed;
        if (row.forGood)
            for (int i = 1; i <= 10; ++i)
                EXPECT_NE(printed.find("upgrade_" + std::to_string(i) + ".log"), std::string::npos)
                    << row.name << ": names upgrade_" << i << ".log: " << printed;
    }
    DeleteAppPath();
}

// clean's delete held by an oplock's holder that never acknowledges: it
// returns within its budget, names the log, exits 1, deletes the other old
// log and leaves the young one.
TEST(ToolFaults, CleansDeleteThatCannotGoThroughIsNamed) {
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    MakeOldLogs(app, 2);
    WriteBytes(app.data + L"\\upgrade_3.log", "young\r\n");
    std::string printed;
    int code = 0;
    {
        ScopedFakes fakes(GetModuleHandleW(nullptr), FakeClock::Fakes());
        ASSERT_TRUE(fakes.Apply(GetModuleHandleW(nullptr), {FAKE(NtCreateFile, TheFirstLogsDeleteHeldForGood)}));
        FakeClock::slept = 0;
        code = Capture([] { return RunNamed(L"clean"); }, folder + L"\\printed.txt", printed);
        EXPECT_LE(FakeClock::slept, 50u);
    }
    EXPECT_EQ(code, 1) << printed;
    EXPECT_NE(printed.find("Could not delete upgrade_1.log ("), std::string::npos) << printed;
    EXPECT_NE(printed.find("(an opportunistic lock)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Deleted upgrade_2.log ("), std::string::npos) << printed;
    EXPECT_TRUE(Exists(app.data + L"\\upgrade_1.log"));
    EXPECT_FALSE(Exists(app.data + L"\\upgrade_2.log"));
    EXPECT_TRUE(Exists(app.data + L"\\upgrade_3.log"));
    DeleteAppPath();
}

namespace {

// What Windows answers for the file named `refusedName` of the data
// directory where Wine, run as root, lets everything through: an open that
// writes it fails with access denied, and one that deletes it on close with
// STATUS_CANNOT_DELETE (which reads as access denied too), whether the
// cause is its read-only attribute or an access list. Opens for reading or
// attributes go through.
std::wstring refusedName;
NTSTATUS NTAPI RefusedAsWindowsRefuses(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                       PIO_STATUS_BLOCK io, PLARGE_INTEGER allocation, ULONG fileAttributes,
                                       ULONG share, ULONG disposition, ULONG options, PVOID ea, ULONG eaLength) {
    if (NameOf(attributes) == refusedName) {
        if (options & FILE_DELETE_ON_CLOSE) return static_cast<NTSTATUS>(0xC0000121L);  // STATUS_CANNOT_DELETE
        if (access & (FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE | GENERIC_ALL))
            return static_cast<NTSTATUS>(0xC0000022L);  // STATUS_ACCESS_DENIED
    }
    return REAL(NtCreateFile)(file, access, attributes, io, allocation, fileAttributes, share, disposition, options, ea,
                              eaLength);
}

constexpr NTSTATUS kDeletePending = static_cast<NTSTATUS>(0xC0000056L);  // STATUS_DELETE_PENDING
constexpr FILE_INFORMATION_CLASS kFileDispositionInformationEx = static_cast<FILE_INFORMATION_CLASS>(64);

// What happens to upgrade_1.log at clean's delete: the open with
// FILE_DELETE_ON_CLOSE, and the unmark asked for, on which handle.
enum class AtTheDelete { kStaysPending, kTakenByAnother };
AtTheDelete atTheDelete = AtTheDelete::kStaysPending;
bool deleteOpened = false;
HANDLE deleteHandle = nullptr;
HANDLE unmarkedHandle = nullptr;
std::wstring firstLog;

// Windows: a file whose last handle has not closed stays, delete pending,
// and every open of it fails with STATUS_DELETE_PENDING (the access
// denied of the Win32 calls) until it goes (NtCreateFile's documentation).
// Wine deletes at the close; the fake keeps the file instead, as another
// program's handle would. Or another user puts a file of their own at the
// name between clean's look and its delete: the delete asked for at the
// open is taken back through FileDispositionInformationEx with
// FILE_DISPOSITION_FLAG_ON_CLOSE alone (FILE_DISPOSITION_INFORMATION_EX,
// from Windows 10 1709), which Wine does not do: the fake keeps the mark
// itself and deletes at the close unless it was taken back.
NTSTATUS NTAPI AtTheDeleteOfTheFirstLog(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                        PIO_STATUS_BLOCK io, PLARGE_INTEGER allocation, ULONG fileAttributes,
                                        ULONG share, ULONG disposition, ULONG options, PVOID ea, ULONG eaLength) {
    const bool first = NameOf(attributes) == L"upgrade_1.log";
    if (first && deleteOpened && atTheDelete == AtTheDelete::kStaysPending) return kDeletePending;
    const bool deleting = first && (options & FILE_DELETE_ON_CLOSE);
    if (deleting && atTheDelete == AtTheDelete::kTakenByAnother) {
        // Made beside it and moved over it, so it is another file (a name
        // deleted first could give the new file the old one's number).
        const std::wstring made = firstLog + L".new";
        HANDLE other = REAL(CreateFileW)(made.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        DWORD written = 0;
        REAL(WriteFile)(other, "another user's file\r\n", 21, &written, nullptr);
        REAL(CloseHandle)(other);
        REAL(MoveFileExW)(made.c_str(), firstLog.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    if (deleting) options &= ~FILE_DELETE_ON_CLOSE;
    const NTSTATUS status = REAL(NtCreateFile)(file, access, attributes, io, allocation, fileAttributes, share,
                                               disposition, options, ea, eaLength);
    if (deleting && NT_SUCCESS(status)) {
        deleteOpened = true;
        deleteHandle = *file;
    }
    return status;
}
NTSTATUS NTAPI RecordTheUnmark(HANDLE file, PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                               FILE_INFORMATION_CLASS kind) {
    if (file == deleteHandle && kind == kFileDispositionInformationEx && length == sizeof(ULONG) &&
        *static_cast<ULONG*>(information) == 0x8 /* FILE_DISPOSITION_FLAG_ON_CLOSE alone */) {
        unmarkedHandle = file;
        io->Status = 0;
        return 0;
    }
    return REAL(NtSetInformationFile)(file, io, information, length, kind);
}
BOOL WINAPI DeleteAtTheClose(HANDLE file) {
    const bool marked = file == deleteHandle && unmarkedHandle != file && atTheDelete == AtTheDelete::kTakenByAnother;
    const BOOL closed = REAL(CloseHandle)(file);
    if (marked) REAL(DeleteFileW)(firstLog.c_str());
    if (file == deleteHandle) deleteHandle = INVALID_HANDLE_VALUE;
    return closed;
}

}  // namespace

// A log or logswitch.ini that Windows refuses to change: with the read-only
// attribute (which Wine as root ignores, so the refusal is made here, the
// attribute set for real), the advice names the attribute and the attrib -r
// that clears it, which elevation would not; refused by an access list
// alone, it says to run it elevated. Exit 1 either way, nothing changed.
TEST(ToolFaults, AReadOnlyFileIsNamedAsReadOnly) {
    const std::wstring folder = FreshTestFolder();
    const std::string before = "[log]\r\nupgrade=1\r\n";
    const Installation app(folder, before.c_str());
    struct Row {
        const char* name;
        const wchar_t* command;
        const wchar_t* file;
        bool readOnly;
        std::string said;
    };
    const std::string attrib = "it has the read-only attribute, which keeps everyone from changing or deleting it, "
                               "elevated or not; clear it (attrib -r \"";
    const std::string elevated = "access is denied: run it from an elevated command prompt";
    const Row rows[] = {
        {"clean, a read-only log", L"clean", L"upgrade_1.log", true,
         "Could not delete upgrade_1.log (8 bytes, last written "},
        {"clean, a log its access list refuses", L"clean", L"upgrade_1.log", false,
         "Could not delete upgrade_1.log (8 bytes, last written "},
        {"on, a read-only logswitch.ini", L"on", L"logswitch.ini", true,
         "cannot write " + Narrow(app.data) + "\\logswitch.ini: "},
        {"off, a read-only logswitch.ini", L"off", L"logswitch.ini", true,
         "cannot write " + Narrow(app.data) + "\\logswitch.ini: "},
        {"on, a logswitch.ini its access list refuses", L"on", L"logswitch.ini", false,
         "cannot write " + Narrow(app.data) + "\\logswitch.ini: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::wstring path = app.data + L"\\" + row.file;
        WriteBytes(app.data + L"\\logswitch.ini", before);
        MakeOldLogs(app, 2);
        if (row.readOnly) ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
        std::string printed;
        int code = 0;
        {
            ScopedFakes fakes(GetModuleHandleW(nullptr), {FAKE(NtCreateFile, RefusedAsWindowsRefuses)});
            refusedName = row.file;
            code = Capture([&] { return RunNamed(row.command); }, folder + L"\\printed.txt", printed);
        }
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(code, 1) << printed;
        EXPECT_NE(printed.find(row.said), std::string::npos) << printed;
        EXPECT_NE(printed.find(row.readOnly ? attrib + Narrow(path) + "\"), then run the command again" : elevated),
                  std::string::npos)
            << printed;
        EXPECT_EQ(printed.find(row.readOnly ? elevated : "read-only"), std::string::npos) << printed;
        EXPECT_EQ(ReadBytes(app.data + L"\\logswitch.ini"), before);
        EXPECT_TRUE(Exists(app.data + L"\\upgrade_1.log"));
    }
    DeleteAppPath();
}

// clean's delete that did not take the log away: a file still there, delete
// pending, is named as still there; a file another user put at the name
// between clean's look and its delete is named and left byte for byte, the
// delete asked for on its open taken back on that handle. Both exit 1, and
// the other old log is deleted.
TEST(ToolFaults, CleanSaysWhatItsDeleteLeft) {
    struct Row {
        const char* name;
        AtTheDelete what;
        const char* said;
        std::string left;  // upgrade_1.log's bytes after clean
    };
    const Row rows[] = {
        {"delete pending", AtTheDelete::kStaysPending, "Marked upgrade_1.log (", "a line\r\n"},
        {"taken by another's file", AtTheDelete::kTakenByAnother, "Could not delete upgrade_1.log (",
         "another user's file\r\n"},
    };
    for (const Row& row : rows) {
        const std::wstring folder = FreshTestFolder();
        const Installation app(folder, kLoggingOn);
        MakeOldLogs(app, 2);
        firstLog = app.data + L"\\upgrade_1.log";
        atTheDelete = row.what;
        deleteOpened = false;
        deleteHandle = unmarkedHandle = nullptr;
        std::string printed;
        int code = 0;
        {
            ScopedFakes fakes;
            ASSERT_TRUE(fakes.Apply(GetModuleHandleW(nullptr), {FAKE(NtCreateFile, AtTheDeleteOfTheFirstLog),
                                                                FAKE(NtSetInformationFile, RecordTheUnmark),
                                                                FAKE(CloseHandle, DeleteAtTheClose)}))
                << row.name;
            code = Capture([] { return RunNamed(L"clean"); }, folder + L"\\printed.txt", printed);
        }
        EXPECT_EQ(code, 1) << row.name << ": " << printed;
        EXPECT_NE(printed.find(row.said), std::string::npos) << row.name << ": " << printed;
        EXPECT_EQ(printed.find("Deleted upgrade_1.log"), std::string::npos) << row.name << ": " << printed;
        EXPECT_NE(printed.find("Deleted upgrade_2.log ("), std::string::npos) << row.name << ": " << printed;
        ASSERT_TRUE(Exists(firstLog)) << row.name;
        EXPECT_EQ(ReadBytes(firstLog), row.left) << row.name;
        EXPECT_FALSE(Exists(app.data + L"\\upgrade_2.log")) << row.name;
        if (row.what == AtTheDelete::kTakenByAnother)
            EXPECT_TRUE(unmarkedHandle != nullptr) << row.name << ": the unmark asked for on the delete's own handle";
        DeleteAppPath();
    }
}

namespace {

// A write of logswitch.ini that takes three quarters of what it is given and
// says so, then every later one fails as a full disk would; what the
// command prints goes through.
int switchWrites = 0;
BOOL WINAPI HalfWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    if (file == GetStdHandle(STD_OUTPUT_HANDLE) || file == GetStdHandle(STD_ERROR_HANDLE))
        return REAL(WriteFile)(file, data, size, written, overlapped);
    if (switchWrites++ == 0) return REAL(WriteFile)(file, data, size - size / 4, written, overlapped);
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

}  // namespace

// on and off whose write of logswitch.ini fails half way, with the old bytes
// not put back: the command line that writes it again names this program as
// it was started (the test program stands in for the tool, by its path
// from a folder where "upgradelogctl" starts another program or none).
TEST(ToolFaults, AHalfWrittenSwitchSaysHowToWriteItAgain) {
    const std::wstring folder = FreshTestFolder();
    const std::string before = "[log]\r\nupgrade=1\r\nuntil=2026-12-16T10:32:05Z\r\n";
    const Installation app(folder, before.c_str());
    wchar_t self[MAX_PATH];
    ASSERT_NE(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    for (const wchar_t* command : {L"on", L"off"}) {
        WriteBytes(app.data + L"\\logswitch.ini", before);
        std::string printed;
        int code = 0;
        {
            ScopedFakes fakes(GetModuleHandleW(nullptr), {FAKE(WriteFile, HalfWriteFile)});
            switchWrites = 0;
            code = Capture([command] { return RunNamed(command); }, folder + L"\\printed.txt", printed);
        }
        EXPECT_EQ(code, 1) << Narrow(command) << ": " << printed;
        EXPECT_NE(printed.find("writing it failed half way and its old bytes could not be put back; open it in "
                               "Notepad and check [log], or delete it and run \"" +
                               Narrow(self) + "\" on or off again\r\n"),
                  std::string::npos)
            << Narrow(command) << ": " << printed;
    }
    DeleteAppPath();
}

namespace {

// A log of `bytes` that takes no disk: a sparse file, never written.
void MakeSparseLog(const std::wstring& path, LONGLONG bytes) {
    HANDLE log = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(log, INVALID_HANDLE_VALUE) << Narrow(path);
    LARGE_INTEGER end = {};
    end.QuadPart = bytes;
    EXPECT_TRUE(SetFilePointerEx(log, end, nullptr, FILE_BEGIN) && SetEndOfFile(log));
    CloseHandle(log);
}

}  // namespace

// Seventeen logs of 64 MiB: the run reads 1 GiB at most, the last 64 MiB of
// sixteen of them, and names the one it left out for the run's bound.
TEST(ToolFaults, CollectReadsAGibibyteInOneRunAtMost) {
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    for (int i = 1; i <= 17; ++i)
        MakeSparseLog(app.data + L"\\upgrade_" + std::to_wstring(i) + L".log", 64ll << 20);
    std::string printed;
    int code = 0;
    {
        ScopedFakes counted(GetModuleHandleW(nullptr), {FAKE(ReadFile, CountingReadFile)});
        bytesRead = 0;
        code = Capture([&] { return RunNamed(L"collect", Output(folder + L"\\bundle.zip")); },
                       folder + L"\\printed.txt", printed);
    }
    EXPECT_EQ(code, 0) << printed;
    EXPECT_LE(bytesRead, (1ull << 30) + 65536) << "1 GiB of logs, logswitch.ini, and no more";
    EXPECT_GE(bytesRead, 1ull << 30) << "sixteen logs whole";
    size_t named = 0;
    for (size_t at = printed.find("collect reads at most 1024 MB in one run"); at != std::string::npos;
         at = printed.find("collect reads at most 1024 MB in one run", at + 1))
        ++named;
    EXPECT_EQ(named, 1u) << printed;
    DeleteAppPath();
}

// Three sparse logs of 1 GiB each (no disk used): collect reads the last
// part of each and no more, and names what it left out and that each is
// mostly holes, on the console and in status.txt.
TEST(ToolFaults, CollectReadsABoundedAmount) {
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    for (int i = 1; i <= 3; ++i) {
        HANDLE log = CreateFileW((app.data + L"\\upgrade_" + std::to_wstring(i) + L".log").c_str(), GENERIC_WRITE, 0,
                                 nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(log, INVALID_HANDLE_VALUE);
        LARGE_INTEGER end = {};
        end.QuadPart = 1ll << 30;
        ASSERT_TRUE(SetFilePointerEx(log, end, nullptr, FILE_BEGIN) && SetEndOfFile(log));
        CloseHandle(log);
    }
    std::string printed;
    int code = 0;
    {
        ScopedFakes counted(GetModuleHandleW(nullptr), {FAKE(ReadFile, CountingReadFile)});
        bytesRead = 0;
        code = Capture([&] { return RunNamed(L"collect", Output(folder + L"\\bundle.zip", 1)); },
                       folder + L"\\printed.txt", printed);
    }
    EXPECT_EQ(code, 0) << printed;
    EXPECT_LE(bytesRead, (3ull << 20) + 65536) << "the last MB of each log, logswitch.ini, and no more";
    const std::string archive = ReadBytes(folder + L"\\bundle.zip");
    for (int i = 1; i <= 3; ++i) {
        const std::string said = "Left out upgrade_" + std::to_string(i) +
                                 ".log (its first 1072693248 bytes): collect takes the last 1 MB of each log";
        EXPECT_NE(printed.find(said), std::string::npos) << printed;
        EXPECT_NE(archive.find("upgrade_" + std::to_string(i) + ".log"), std::string::npos) << "in the archive";
    }
    EXPECT_NE(printed.find("1073741824 bytes long but takes only"), std::string::npos) << "named as sparse: " << printed;
    DeleteAppPath();
}

namespace {

// The archive's writes fail as a full disk would; and every file marked
// for deletion through a handle (which waits for an oplock's holder).
std::wstring archivePath;
HANDLE archive = nullptr;
int marksThroughAHandle = 0;
NTSTATUS NTAPI RecordTheArchive(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, PIO_STATUS_BLOCK io,
                                PLARGE_INTEGER allocation, ULONG fileAttributes, ULONG share, ULONG disposition,
                                ULONG options, PVOID ea, ULONG eaLength) {
    const NTSTATUS status = REAL(NtCreateFile)(file, access, attributes, io, allocation, fileAttributes, share,
                                               disposition, options, ea, eaLength);
    if (NT_SUCCESS(status) && NameOf(attributes) == L"bundle.zip" && disposition == FILE_CREATE) archive = *file;
    return status;
}
BOOL WINAPI ArchiveDiskFull(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED at) {
    if (file == archive) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return REAL(WriteFile)(file, data, size, written, at);
}
NTSTATUS NTAPI CountMarks(HANDLE file, PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                          FILE_INFORMATION_CLASS kind) {
    if (kind == 13 /* FileDispositionInformation */ ||
        (kind == kFileDispositionInformationEx && (*static_cast<ULONG*>(information) & 0x1) /* DELETE */))
        ++marksThroughAHandle;
    return REAL(NtSetInformationFile)(file, io, information, length, kind);
}

}  // namespace

// collect that cannot finish its archive deletes what it made by an open
// that cannot wait for an oplock's holder, not by marking it through its
// handle; nothing is left, and it exits 1.
TEST(ToolFaults, AHalfMadeArchiveIsDeletedWithoutAWait) {
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    MakeOldLogs(app, 2);
    archivePath = folder + L"\\bundle.zip";
    marksThroughAHandle = 0;
    archive = nullptr;
    std::string printed;
    int code = 0;
    {
        ScopedFakes fakes;
        ASSERT_TRUE(fakes.Apply(GetModuleHandleW(nullptr),
                                {FAKE(NtCreateFile, RecordTheArchive), FAKE(WriteFile, ArchiveDiskFull),
                                 FAKE(NtSetInformationFile, CountMarks)}));
        code = Capture([&] { return RunNamed(L"collect", Output(archivePath)); }, folder + L"\\printed.txt", printed);
    }
    EXPECT_EQ(code, 1) << printed;
    EXPECT_NE(printed.find("cannot write " + Narrow(archivePath)), std::string::npos) << printed;
    EXPECT_EQ(printed.find("could not be deleted"), std::string::npos) << printed;
    EXPECT_FALSE(Exists(archivePath)) << printed;
    EXPECT_EQ(marksThroughAHandle, 0) << "deleted through an open with FILE_DELETE_ON_CLOSE";
    DeleteAppPath();
}

// follow meets a log that someone holds: an oplock's holder that lets go at
// once (the log is read after the retry) or never, a handle that does not
// share reading. None makes it wait past
// the command's one budget or fail: it ends on time, exit 0, leaves no
// handle open, and shows what it could read, never a part of a line.
TEST(ToolFaults, FollowWaitsOnNoHeldLog) {
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    const std::wstring log = app.data + L"\\upgrade_7.log";
    struct Row {
        const char* name;
        std::vector<Fake> fakes;
        std::function<HANDLE()> hold;  // a handle of the test's own that holds the log, closed after
        bool shown;
    };
    const Row rows[] = {
        {"an oplock let go at once", {FAKE(NtCreateFile, OplockBreaks::For<1>)}, nullptr, true},
        {"an oplock held for good", {FAKE(NtCreateFile, OplockBreaks::For<OplockBreaks::kForGood>)}, nullptr, false},
        {"a handle that does not share reading", {}, [&log] {
             return CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
         }, false},
    };
    upgradelogctl::Arguments arguments;
    arguments.Set(L"--for", {L"1s", upgradelogctl::kTicksPerSecond});
    arguments.Set(L"--from-start", {});
    for (const Row& row : rows) {
        WriteBytes(log, "a line\r\n");
        const HANDLE held = row.hold ? row.hold() : INVALID_HANDLE_VALUE;
        std::string printed;
        int code = 0;
        DWORD handlesBefore = 0, handlesAfter = 0;
        GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
        const DWORD start = GetTickCount();
        {
            ScopedFakes fakes(GetModuleHandleW(nullptr), FakeClock::Fakes());
            if (!row.fakes.empty()) ASSERT_TRUE(fakes.Apply(GetModuleHandleW(nullptr), row.fakes)) << row.name;
            FakeClock::slept = 0;
            OplockBreaks::opens = 0;
            code = Capture([&] { return RunNamed(L"follow", arguments); }, folder + L"\\printed.txt", printed);
            EXPECT_LE(FakeClock::slept, 50u) << row.name << ": waits 50 ms at most";
        }
        const DWORD took = GetTickCount() - start;
        GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_EQ(handlesAfter, handlesBefore) << row.name << ": no handle left open";
        EXPECT_EQ(code, 0) << row.name << ": " << printed;
        EXPECT_LT(took, 5000u) << row.name << ": ends on time";
        EXPECT_EQ(printed.find("[7] a line") != std::string::npos, row.shown) << row.name << ": " << printed;
        EXPECT_EQ(printed.find("upgradelogctl:"), std::string::npos) << row.name << ": " << printed;
    }
    DeleteAppPath();
}

namespace {

// What follow asks of the system: each open of a log (its access and share
// mode) and each change notification it asks for.
struct FollowOpens {
    static std::vector<std::pair<ACCESS_MASK, ULONG>> logs;
    static int notifications;
    static NTSTATUS NTAPI Create(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, PIO_STATUS_BLOCK io,
                                 PLARGE_INTEGER allocation, ULONG fileAttributes, ULONG share, ULONG disposition,
                                 ULONG options, PVOID ea, ULONG eaLength) {
        const UNICODE_STRING* name = attributes ? attributes->ObjectName : nullptr;
        if (name && name->Length > 0 && std::wstring(name->Buffer, name->Length / sizeof(wchar_t)) == L"upgrade_7.log")
            logs.push_back({access, share});
        return REAL(NtCreateFile)(file, access, attributes, io, allocation, fileAttributes, share, disposition, options,
                                  ea, eaLength);
    }
    static NTSTATUS NTAPI Notify(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID context, PIO_STATUS_BLOCK io,
                                 PVOID buffer, ULONG length, ULONG filter, BOOLEAN subtree) {
        ++notifications;
        return REAL(NtNotifyChangeDirectoryFile)(file, event, apc, context, io, buffer, length, filter, subtree);
    }
};
std::vector<std::pair<ACCESS_MASK, ULONG>> FollowOpens::logs;
int FollowOpens::notifications = 0;

}  // namespace

// follow opens a log for reading alone, sharing reading, writing and
// deleting, so that the DLL's open (append and read, sharing reading and
// writing) and clean's (delete, sharing reading) always get through; and
// it asks for the folder's change notification rather than poll alone.
TEST(ToolFaults, FollowReadsLogsSharingAllAndWaitsForChanges) {
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, kLoggingOn);
    WriteBytes(app.data + L"\\upgrade_7.log", "a line\r\n");
    upgradelogctl::Arguments arguments;
    arguments.Set(L"--for", {L"1s", upgradelogctl::kTicksPerSecond});
    arguments.Set(L"--from-start", {});
    FollowOpens::logs.clear();
    FollowOpens::notifications = 0;
    std::string printed;
    int code = 0;
    {
        ScopedFakes fakes;
        ASSERT_TRUE(fakes.Apply(GetModuleHandleW(nullptr), {FAKE(NtCreateFile, FollowOpens::Create),
                                                            FAKE(NtNotifyChangeDirectoryFile, FollowOpens::Notify)}));
        code = Capture([&] { return RunNamed(L"follow", arguments); }, folder + L"\\printed.txt", printed);
    }
    EXPECT_EQ(code, 0) << printed;
    EXPECT_NE(printed.find("[7] a line"), std::string::npos) << printed;
    ASSERT_FALSE(FollowOpens::logs.empty());
    for (const auto& [access, share] : FollowOpens::logs) {
        EXPECT_EQ(access & (FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER | FILE_WRITE_EA), 0u)
            << std::hex << access;
        EXPECT_EQ(share, static_cast<ULONG>(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    }
    EXPECT_GE(FollowOpens::notifications, 1);
    DeleteAppPath();
}
