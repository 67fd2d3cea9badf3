// LogMessage and LogMessageW through the real DLL with logging switched on:
// the bytes that land on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/cmtrace_reader.h"
#include "support/fake_imports.h"
#include "support/library.h"
#include "support/test_env.h"

using namespace testing_support;

namespace {

class LogWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_.reset(new Installation(FreshTestFolder(), kLoggingOn));
        library_.reset(new LoadedLibrary);
        ASSERT_TRUE(library_->loaded());
        log_ = app_->LogFile();
    }
    void TearDown() override {
        library_.reset();
        DeleteAppPath();
    }

    void Log(const char* text) { library_->Log(text); }
    void Log(const wchar_t* text) { library_->Log(text); }
    std::string Logged() { return Exists(log_) ? ReadBytes(log_) : "<no file>"; }

    std::unique_ptr<Installation> app_;
    std::unique_ptr<LoadedLibrary> library_;
    std::wstring log_;
};

std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes.substr(0, 200)) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
        }
    }
    return bytes.size() > 200 ? out + "..." : out;
}

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

TEST_F(LogWriterTest, BytesOnDiskAreExact) {
    struct Row {
        const char* name;
        bool null;
        std::string text;
        std::string onDisk;
    };
    const Row rows[] = {
        {"empty", false, "", "\r\n"},
        {"LF inside", false, "a\nb", "a\r\nb\r\n"},
        {"only LFs", false, "\n\n", "\r\n\r\n\r\n"},
        {"ends in CR LF", false, "x\r\n", "x\r\r\n\r\n"},
        {"ends in CR", false, "x\r", "x\r\r\n"},
        {"format directives", false, "%d%s%n%%", "%d%s%n%%\r\n"},
        {"null text", true, "", "(null)\r\n"},
        {"longer than a chunk, LFs across its edges", false, Repeat("abcdefg\n", 5000),
         Repeat("abcdefg\r\n", 5000) + "\r\n"},
    };
    for (const Row& row : rows) {
        DeleteFileW(log_.c_str());
        Log(row.null ? nullptr : row.text.c_str());
        EXPECT_EQ(Printable(Logged()), Printable(row.onDisk)) << row.name;
        EXPECT_EQ(Logged().size(), row.onDisk.size()) << row.name;
    }
}

TEST_F(LogWriterTest, BadTextsAreWrittenExactly) {
    std::string everyByte;
    for (int c = 1; c <= 255; ++c) everyByte += static_cast<char>(c);
    std::string everyByteOnDisk;
    for (char c : everyByte) everyByteOnDisk += c == '\n' ? std::string("\r\n") : std::string(1, c);

    // 8 MiB in lines of 1 KiB: on disk each line is 1,025 bytes, so over
    // 8,192 lines the inserted CR falls on every offset of a chunk.
    const std::string line = std::string(1023, 'x') + "\n";
    const size_t lines = 8192;

    struct Row {
        const char* name;
        std::string text;
        std::string onDisk;
    };
    const Row rows[] = {
        {"every byte 1-255 in one line", everyByte, everyByteOnDisk + "\r\n"},
        {"8 MiB with LFs inside", Repeat(line, lines),
         Repeat(std::string(1023, 'x') + "\r\n", lines) + "\r\n"},
        {"ends in CR after an LF", "a\nb\r", "a\r\nb\r\r\n"},
    };
    for (const Row& row : rows) {
        DeleteFileW(log_.c_str());
        Log(row.text.c_str());
        const std::string logged = Logged();
        EXPECT_EQ(logged.size(), row.onDisk.size()) << row.name;
        EXPECT_TRUE(logged == row.onDisk) << row.name << ": first difference at byte "
                                          << std::mismatch(logged.begin(), logged.end(), row.onDisk.begin(),
                                                           row.onDisk.end()).first - logged.begin();
    }
}

// UTF-16 in, UTF-8 on disk, by LogMessage's rules. The DLL converts 512
// bytes of UTF-8 at a time: the edge rows put the character at every unit
// from a few before that edge to one after it.
TEST_F(LogWriterTest, WideTextIsWrittenAsUtf8) {
    struct Row {
        std::string name;
        bool null;
        std::wstring text;
        std::string onDisk;
    };
    const std::string replacement = "\xEF\xBF\xBD";
    const std::wstring high(1, wchar_t(0xD83D)), low(1, wchar_t(0xDE80));
    std::vector<Row> rows = {
        {"ASCII", false, L"Copying files", "Copying files\r\n"},
        {"Latin-1", false, L"Zo\u00EB", "Zo\xC3\xAB\r\n"},
        {"Cyrillic", false, L"\u0414\u043E\u043A", "\xD0\x94\xD0\xBE\xD0\xBA\r\n"},
        {"CJK", false, L"\u6587\u6863", "\xE6\x96\x87\xE6\xA1\xA3\r\n"},
        {"a surrogate pair: U+1F680", false, high + low, "\xF0\x9F\x9A\x80\r\n"},
        {"unpaired high surrogate at the start", false, high + L"a", replacement + "a\r\n"},
        {"unpaired high surrogate at the end", false, L"a" + high, "a" + replacement + "\r\n"},
        {"unpaired low surrogate at the start", false, low + L"a", replacement + "a\r\n"},
        {"unpaired low surrogate at the end", false, L"a" + low, "a" + replacement + "\r\n"},
        {"two highs, then a low", false, high + high + low, replacement + "\xF0\x9F\x9A\x80\r\n"},
        {"low before high", false, low + high, replacement + replacement + "\r\n"},
        {"LF inside, CR kept", false, L"a\nb\r\n", "a\r\nb\r\r\n\r\n"},
        {"U+FFFD and U+FFFF as they are", false, L"\uFFFD\uFFFF", "\xEF\xBF\xBD\xEF\xBF\xBF\r\n"},
        {"empty", false, L"", "\r\n"},
        {"null text", true, L"", "(null)\r\n"},
    };
    for (size_t before = 508; before <= 513; ++before) {
        const std::wstring filler(before, L'a');
        const std::string fillerBytes(before, 'a');
        const std::string at = " after " + std::to_string(before) + " units";
        rows.push_back({"high surrogate across the edge" + at, false, filler + high + L"x", fillerBytes + replacement + "x\r\n"});
        rows.push_back({"low surrogate across the edge" + at, false, filler + low + L"x", fillerBytes + replacement + "x\r\n"});
        rows.push_back({"a pair across the edge" + at, false, filler + high + low + L"x", fillerBytes + "\xF0\x9F\x9A\x80x\r\n"});
        rows.push_back({"CJK across the edge" + at, false, filler + L"\u6587x", fillerBytes + "\xE6\x96\x87x\r\n"});
    }
    // About 6 MB on disk, every kind of character in each line.
    const std::wstring mixed = L"Zo\u00EB \u0414 \u6587 " + high + low + L" " + high + L"\n";
    const std::string mixedBytes = "Zo\xC3\xAB \xD0\x94 \xE6\x96\x87 \xF0\x9F\x9A\x80 " + replacement + "\r\n";
    std::wstring manyLines;
    for (int i = 0; i < 250000; ++i) manyLines += mixed;
    rows.push_back({"several MB", false, manyLines, Repeat(mixedBytes, 250000) + "\r\n"});

    for (const Row& row : rows) {
        DeleteFileW(log_.c_str());
        Log(row.null ? nullptr : row.text.c_str());
        const std::string logged = Logged();
        EXPECT_EQ(logged.size(), row.onDisk.size()) << row.name;
        EXPECT_TRUE(logged == row.onDisk) << row.name << ": " << Printable(logged) << ", first difference at byte "
                                          << std::mismatch(logged.begin(), logged.end(), row.onDisk.begin(),
                                                           row.onDisk.end()).first - logged.begin();
    }
}

// Both exports into one file: each line in its own call's encoding, the
// old end-of-file mark cut for either.
TEST_F(LogWriterTest, EachLineKeepsItsOwnCallsEncoding) {
    WriteBytes(log_, "old\x1A");
    Log(L"Zo\u00EB");
    Log("Zo\xEB");
    Log(L"\u6587");
    EXPECT_EQ(Printable(Logged()), Printable("oldZo\xC3\xAB\r\nZo\xEB\r\n\xE6\x96\x87\r\n"));
}

TEST_F(LogWriterTest, LinesInCallOrderEachInTheFileWhenTheCallReturns) {
    std::string expected;
    for (const char* line : {"first", "second", "third"}) {
        Log(line);
        expected += std::string(line) + "\r\n";
        EXPECT_EQ(Logged(), expected) << "after logging " << line;
    }
}

TEST_F(LogWriterTest, TrailingEndOfFileMarkIsCut) {
    struct Row {
        const char* name;
        std::string before;
        std::string after;
    };
    const Row rows[] = {
        {"empty file", "", "new\r\n"},
        {"one mark", "old\r\n\x1A", "old\r\nnew\r\n"},
        {"only a mark", "\x1A", "new\r\n"},
        {"two marks: one goes", "old\x1A\x1A", "old\x1Anew\r\n"},
        {"inner mark stays", "a\x1A" "b", "a\x1A" "bnew\r\n"},
    };
    for (const Row& row : rows) {
        // Each row a load that has written no line yet: a process knows
        // where its own last line ended (below). Freed first, so the load
        // is a new one.
        library_.reset();
        library_.reset(new LoadedLibrary);
        WriteBytes(log_, row.before);
        Log("new");
        EXPECT_EQ(Printable(Logged()), Printable(row.after)) << row.name;
    }
}

// Between two lines of this process, another writer changes the log: a
// mark it left is cut, whatever it did, a rewrite to the very size this
// process's last line left included (no measure but the byte tells it).
TEST_F(LogWriterTest, AMarkAnotherWriterLeavesIsCut) {
    struct Row {
        const char* name;
        std::string before;   // the log before this process's first line
        std::string between;  // what another writer leaves after it, appended or (replace) instead
        bool replace;
        std::string after;
    };
    const Row rows[] = {
        {"nobody else writes", "", "", false, "one\r\ntwo\r\n"},
        {"another appends a mark", "", "\x1A", false, "one\r\ntwo\r\n"},
        {"another appends a line and a mark", "", "x\r\n\x1A", false, "one\r\nx\r\ntwo\r\n"},
        {"the first line cut a mark, another appends one", "old\x1A", "\x1A", false, "oldone\r\ntwo\r\n"},
        {"another empties it and writes a mark", "", "\x1A", true, "two\r\n"},
        {"another rewrites it to the same size, a mark last", "", "abcd\x1A", true, "abcdtwo\r\n"},
    };
    for (const Row& row : rows) {
        library_.reset();
        library_.reset(new LoadedLibrary);
        WriteBytes(log_, row.before);
        Log("one");
        WriteBytes(log_, row.replace ? row.between : Logged() + row.between);
        Log("two");
        EXPECT_EQ(Printable(Logged()), Printable(row.after)) << row.name;
    }
}

TEST_F(LogWriterTest, UnopenableFileIsSilentAndLaterCallsWork) {
    // A directory where the file should be.
    ASSERT_TRUE(CreateDirectoryW(log_.c_str(), nullptr));
    Log("lost");
    EXPECT_TRUE(IsDirectory(log_));
    ASSERT_TRUE(RemoveDirectoryW(log_.c_str()));
    Log("kept");
    EXPECT_EQ(Logged(), "kept\r\n");

    // Held open by someone who shares nothing.
    HANDLE held = CreateFileW(log_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const DWORD start = GetTickCount();
    Log("lost while held");
    EXPECT_LT(GetTickCount() - start, 5000u) << "returns promptly";
    CloseHandle(held);
    Log("after");
    EXPECT_EQ(Logged(), "kept\r\nafter\r\n");
}

// A hard link at the log's name, to a file someone else chose: neither the
// file nor the link is written through; a plain log file is.
TEST_F(LogWriterTest, NeverWritesThroughAHardLink) {
    const std::wstring elsewhere = app_->install + L"\\elsewhere.txt";
    WriteBytes(elsewhere, "precious\x1A");
    ASSERT_TRUE(CreateHardLinkW(log_.c_str(), elsewhere.c_str(), nullptr));
    Log("through the link");
    Log(L"through the link");
    EXPECT_EQ(Printable(ReadBytes(elsewhere)), Printable("precious\x1A"));
    EXPECT_EQ(Printable(ReadBytes(log_)), Printable("precious\x1A"));

    ASSERT_TRUE(DeleteFileW(log_.c_str()));
    Log("plain");
    EXPECT_EQ(Logged(), "plain\r\n");
    EXPECT_EQ(Printable(ReadBytes(elsewhere)), Printable("precious\x1A"));
}

// Someone who may write in the installation turns ProgramData into a link
// to another folder, before a program loads the DLL or while it runs:
// nothing is written there, and the program goes on.
TEST_F(LogWriterTest, NeverWritesThroughALinkedDataDirectory) {
    const std::wstring elsewhere = app_->install + L"\\Elsewhere";
    MakeDirectories(elsewhere);
    WriteBytes(elsewhere + L"\\logswitch.ini", kLoggingOn);
    const std::wstring real = app_->install + L"\\RealProgramData";
    const std::wstring logElsewhere = elsewhere + L"\\" + LogFileName();

    // While the program runs.
    ASSERT_TRUE(MoveFileW(app_->data.c_str(), real.c_str()));
    MakeUnixSymbolicLink(app_->data, elsewhere);
    Log("through the link");
    EXPECT_FALSE(Exists(logElsewhere));

    // Before the program loads the DLL: the switch is not read through the
    // link either, so that load logs nothing, anywhere.
    library_.reset();  // the last reference: the next load attaches anew
    library_.reset(new LoadedLibrary);
    ASSERT_TRUE(library_->loaded());
    Log("through the link, from the start");
    EXPECT_FALSE(Exists(logElsewhere));
    EXPECT_FALSE(Exists(real + L"\\" + LogFileName()));

    // A real folder in its place again: that load stays off, the next logs.
    RemoveLink(app_->data);
    ASSERT_TRUE(MoveFileW(real.c_str(), app_->data.c_str())) << "error " << GetLastError();
    Log("still off");
    EXPECT_EQ(Logged(), "<no file>");
    library_.reset();
    library_.reset(new LoadedLibrary);
    Log("plain");
    EXPECT_EQ(Logged(), "plain\r\n");
}

// Between two lines of one process, what is at the log's name changes (or
// the data directory becomes a link): the second line makes every check
// again, whatever the first found, and writes only to a plain log of its
// own. Each row's `make` runs after the line "first"; `left` is what the
// log's name holds after the line "second", and the file elsewhere keeps
// its bytes.
TEST_F(LogWriterTest, EachLineChecksWhatItOpensAgain) {
    const std::wstring elsewhere = app_->install + L"\\elsewhere.txt";
    const std::wstring otherFolder = app_->install + L"\\Elsewhere";
    const std::wstring real = app_->install + L"\\RealProgramData";
    const auto append = [this](const char* bytes) {
        HANDLE file = CreateFileW(log_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, bytes, static_cast<DWORD>(strlen(bytes)), &written, nullptr);
        CloseHandle(file);
    };
    // What another program writes to a FIFO at the log's name; the FIFO's
    // bytes are read back through this handle, open for both, so that no
    // open or read waits.
    HANDLE fifo = INVALID_HANDLE_VALUE;
    struct Row {
        const char* name;
        std::string left;  // at the log's name after "second"
        std::function<void()> make;
        std::function<std::string()> look;
        std::function<void()> undo;
    };
    const Row rows[] = {
        {"another writer's end-of-file mark", "first\r\nsecond\r\n", [&] { append("\x1A"); }, [&] { return Logged(); }, [] {}},
        {"another writer's line and mark", "first\r\nothersecond\r\n", [&] { append("other\x1A"); }, [&] { return Logged(); }, [] {}},
        {"a hard link to another file", "precious\x1A",
         [&] {
             ASSERT_TRUE(DeleteFileW(log_.c_str()));
             ASSERT_TRUE(CreateHardLinkW(log_.c_str(), elsewhere.c_str(), nullptr));
         },
         [&] { return Logged(); }, [&] { DeleteFileW(log_.c_str()); }},
        {"a directory", "<directory>",
         [&] {
             ASSERT_TRUE(DeleteFileW(log_.c_str()));
             ASSERT_TRUE(CreateDirectoryW(log_.c_str(), nullptr));
         },
         [&] { return std::string(IsDirectory(log_) ? "<directory>" : "<changed>"); },
         [&] { RemoveDirectoryW(log_.c_str()); }},
        {"a FIFO, no disk file", "<FIFO: |>",
         [&] {
             ASSERT_TRUE(DeleteFileW(log_.c_str()));
             MakeUnixFifo(log_);
             fifo = CreateFileW(log_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
             ASSERT_NE(fifo, INVALID_HANDLE_VALUE);
         },
         [&] {
             // Whatever the line put in is read before this mark.
             DWORD done = 0;
             WriteFile(fifo, "|", 1, &done, nullptr);
             char bytes[64] = {};
             ReadFile(fifo, bytes, sizeof(bytes), &done, nullptr);
             return "<FIFO: " + std::string(bytes, done) + ">";
         },
         [&] {
             CloseHandle(fifo);
             RemoveLink(log_);
         }},
        {"the data directory a Unix link to another folder", "first\r\n",
         [&] {
             ASSERT_TRUE(MoveFileW(app_->data.c_str(), real.c_str()));
             MakeUnixSymbolicLink(app_->data, otherFolder);
         },
         [&] {
             return Exists(otherFolder + L"\\" + LogFileName()) ? std::string("<written through the link>")
                                                                : ReadBytes(real + L"\\" + LogFileName());
         },
         [&] {
             RemoveLink(app_->data);
             ASSERT_TRUE(MoveFileW(real.c_str(), app_->data.c_str()));
         }},
    };
    MakeDirectories(otherFolder);
    for (const Row& row : rows) {
        WriteBytes(elsewhere, "precious\x1A");
        if (Exists(log_)) ASSERT_TRUE(DeleteFileW(log_.c_str())) << row.name;
        Log("first");
        row.make();
        if (HasFatalFailure()) return;
        Log("second");
        EXPECT_EQ(Printable(row.look()), Printable(row.left)) << row.name;
        EXPECT_EQ(Printable(ReadBytes(elsewhere)), Printable("precious\x1A")) << row.name;
        row.undo();
    }
    // A plain log again: lines are written.
    if (Exists(log_)) ASSERT_TRUE(DeleteFileW(log_.c_str()));
    Log("plain");
    EXPECT_EQ(Logged(), "plain\r\n");
}

// Another opener's byte-range lock past the end of a log that ends in the
// old end-of-file mark refuses both the cut and every write. A call waits
// for it once, about 50 ms in all, then drops its line; the next call,
// once the lock is gone, works. (Wine refuses only a conflicting lock, not
// a write into a locked range as Windows does: the writes' refusal is
// faked.)
TEST_F(LogWriterTest, AnothersLockCostsACallOneShortWait) {
    WriteBytes(log_, "old\x1A");
    HANDLE other = CreateFileW(log_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED pastTheEnd = {};
    pastTheEnd.Offset = 4;
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1u << 20, 0, &pastTheEnd));

    const HMODULE module = GetModuleHandleW(L"upgradelog.dll");
    FakeClock::slept = 0;
    {
        ScopedFakes clock(module, FakeClock::Fakes());
        ScopedFakes refused(module, {FAIL_WITH(WriteFile, FALSE, ERROR_LOCK_VIOLATION)});
        Log(std::string(5 * 8192, 'x').c_str());  // five chunks
    }
    EXPECT_GE(FakeClock::slept, 1u) << "the lock was met";
    EXPECT_LE(FakeClock::slept, 50u) << "one wait for the whole call";

    // The hold has cost the process its budget: the next call tries once.
    FakeClock::slept = 0;
    {
        ScopedFakes clock(module, FakeClock::Fakes());
        ScopedFakes refused(module, {FAIL_WITH(WriteFile, FALSE, ERROR_LOCK_VIOLATION)});
        Log("while the hold lasts");
    }
    EXPECT_EQ(FakeClock::slept, 0u) << "no second wait for the same hold";

    UnlockFileEx(other, 0, 1u << 20, 0, &pastTheEnd);
    CloseHandle(other);
    Log("next");
    EXPECT_EQ(Logged(), "oldnext\r\n") << "the first line after the hold is written";

    // A line got through, so a new hold is waited out again; a clock that
    // does not move bounds nothing: the naps do.
    FakeClock::slept = 0;
    {
        ScopedFakes clock(module, FakeClock::Fakes());
        ScopedFakes frozen(module, {FAIL_WITH(GetTickCount, 4711, 0), FAIL_WITH(WriteFile, FALSE, ERROR_LOCK_VIOLATION)});
        Log("with a frozen clock");
    }
    EXPECT_EQ(FakeClock::slept, 50u);
    EXPECT_EQ(Logged(), "oldnext\r\n");
}

// Threads logging at once, through one export or both: every line once,
// whole.
TEST_F(LogWriterTest, ConcurrentCallersLoseAndTearNoLine) {
    constexpr int kShortThreads = 8;
    constexpr int kShortLines = 2000;
    constexpr int kLongThreads = 2;
    constexpr int kLongLines = 10;
    const std::string longBody(100 * 1000, 'x');
    // A line as it is logged: odd threads use LogMessageW when `mixed`.
    const auto shortLine = [](int t, int i, bool wide) {
        return "short " + std::to_string(t) + " " + std::to_string(i) + (wide ? " Zo\xC3\xAB end" : " end");
    };
    const auto longLine = [&](int t, int i, bool wide) {
        return "long " + std::to_string(t) + " " + std::to_string(i) + (wide ? " \xE6\x96\x87 " : " ") + longBody;
    };
    const auto log = [&](const std::string& utf8, bool wide) {
        if (!wide) return library_->Log(utf8.c_str());
        std::wstring text(utf8.size(), L'\0');
        text.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0],
                                        static_cast<int>(text.size())));
        library_->Log(text.c_str());
    };

    for (const bool mixed : {false, true}) {
        const std::string row = mixed ? "LogMessage and LogMessageW" : "LogMessage only";
        DeleteFileW(log_.c_str());
        std::vector<std::thread> threads;
        for (int t = 0; t < kShortThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kShortLines; ++i) log(shortLine(t, i, mixed && t % 2), mixed && t % 2);
            });
        for (int t = 0; t < kLongThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLongLines; ++i) log(longLine(t, i, mixed && t % 2), mixed && t % 2);
            });
        for (auto& thread : threads) thread.join();

        std::map<std::string, int> seen;
        const std::string bytes = ReadBytes(log_);
        size_t lines = 0;
        for (size_t at = 0; at < bytes.size();) {
            const size_t end = bytes.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << "unterminated tail at byte " << at << " (" << row << ")";
            ++seen[bytes.substr(at, end - at)];
            ++lines;
            at = end + 2;
        }
        for (int t = 0; t < kShortThreads; ++t)
            for (int i = 0; i < kShortLines; ++i) {
                const std::string line = shortLine(t, i, mixed && t % 2);
                EXPECT_EQ(seen[line], 1) << line << " (" << row << ")";
            }
        for (int t = 0; t < kLongThreads; ++t)
            for (int i = 0; i < kLongLines; ++i)
                EXPECT_EQ(seen[longLine(t, i, mixed && t % 2)], 1) << "long line " << t << " " << i << " (" << row << ")";
        EXPECT_EQ(lines, static_cast<size_t>(kShortThreads * kShortLines + kLongThreads * kLongLines)) << row;
    }
}

namespace {

// The local time as the system gives it, in milliseconds since 1601, and the
// offset from UTC in minutes; for the prefix's check.
struct Clock {
    ULONGLONG localMs;
    int offsetMinutes;
};
Clock ReadLocalClock() {
    FILETIME utc, local;
    GetSystemTimeAsFileTime(&utc);
    FileTimeToLocalFileTime(&utc, &local);
    const auto ms = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10000; };
    return {ms(local), static_cast<int>((static_cast<LONGLONG>(ms(local)) - static_cast<LONGLONG>(ms(utc))) / 60000)};
}

// A text for either export.
struct Text {
    Text(const char* text) : narrow(text) {}
    Text(const wchar_t* text) : wide(text) {}
    const char* narrow = nullptr;
    const wchar_t* wide = nullptr;
};

// The lines of a log, without their CR LF.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

}  // namespace

// The keys besides upgrade, each in a load of its own: what they do to the
// lines on disk. With none of them the bytes are those of every test above.
// With timestamps, every line of a text carries the prefix, and maxsize
// counts each line's: a text of three lines that ends exactly at the limit
// is written, one byte more and the notice comes in its place.
TEST(LogKeys, MaxSizeCountsThePrefixOfEveryLine) {
    const std::string notice = "upgradelog: size limit of 1 MB reached; later lines are dropped\r\n";
    const std::wstring folder = FreshTestFolder();
    // The prefix's length in this process and thread, as written.
    size_t prefix = 0;
    {
        const Installation probe(folder, "[log]\r\nupgrade=1\r\ntimestamps=1\r\n", L"Probe");
        {
            LoadedLibrary library;
            ASSERT_TRUE(library.loaded());
            library.Log("probe");
        }
        prefix = ReadBytes(probe.LogFile()).size() - std::string("probe\r\n").size();
        ASSERT_GT(prefix, 30u);
    }
    const std::string text = "one\ntwo\nsix";  // 3 lines of 3 characters
    const size_t needs = 3 * (prefix + 3 + 2);
    for (const size_t room : {needs, needs - 1}) {
        const std::string row = room == needs ? "ends at the limit" : "one byte past the limit";
        const Installation app(folder, "[log]\r\nupgrade=1\r\ntimestamps=1\r\nmaxsize=1\r\n",
                               L"App" + std::to_wstring(room));
        const std::string before((1u << 20) - room, 'f');
        WriteBytes(app.LogFile(), before);
        {
            LoadedLibrary library;
            ASSERT_TRUE(library.loaded()) << row;
            library.Log(text.c_str());
            library.Log("x");
        }
        const std::string logged = ReadBytes(app.LogFile());
        ASSERT_EQ(logged.substr(0, before.size()), before) << row;
        const std::string added = logged.substr(before.size());
        if (room == needs) {
            // The notice carries a prefix too.
            ASSERT_EQ(added.size(), needs + prefix + notice.size()) << Printable(added) << " (" << row << ")";
            const std::vector<std::string> lines = Lines(added.substr(0, needs));
            ASSERT_EQ(lines.size(), 3u) << Printable(added) << " (" << row << ")";
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ(lines[i].substr(prefix), std::string(i == 0 ? "one" : i == 1 ? "two" : "six")) << row;
            EXPECT_EQ(added.substr(needs + prefix), notice) << row;
        } else {
            EXPECT_EQ(added.size(), prefix + notice.size()) << Printable(added) << " (" << row << ")";
            EXPECT_EQ(added.substr(prefix), notice) << row;
        }
    }
}

TEST(LogKeys, WhatEachKeyDoesToTheLines) {
    const std::string nearlyFull((1u << 20) - 20, 'f');  // 20 bytes short of 1 MB
    const std::string notice = "upgradelog: size limit of 1 MB reached; later lines are dropped\r\n";
    struct Row {
        const char* name;
        std::string keys;    // more lines of [log], after upgrade=1
        std::string before;  // the log's bytes before the load
        std::vector<Text> texts;
        std::string after;  // the log's bytes after; "<prefixed>": checked line by line below
    };
    const Row rows[] = {
        {"no key: the bytes as ever", "", "", {"a\nb", "c"}, "a\r\nb\r\nc\r\n"},
        {"unknown keys", "colour=blue\r\ntimestamps=no\r\n", "", {"a"}, "a\r\n"},
        {"timestamps: every line of a call carries one prefix", "timestamps=1\r\n", "", {"first\nsecond", "", L"third"},
         "<prefixed>"},
        {"a line that fits, then the notice once, then nothing", "maxsize=1\r\n", nearlyFull,
         {"fits", "0123456789abcdef", "x", L"", ""}, nearlyFull + "fits\r\n" + notice},
        {"a line that ends exactly at the limit is written", "maxsize=1\r\n", nearlyFull,
         {"0123456789abcdefgh", "x"}, nearlyFull + "0123456789abcdefgh\r\n" + notice},
        {"UTF-8 counted in bytes on disk: 7 CJK characters are 23 bytes", "maxsize=1\r\n", nearlyFull,
         {L"\u6587\u6587\u6587\u6587\u6587\u6587\u6587", "x"}, nearlyFull + notice},
        {"6 CJK characters and CR LF end exactly at the limit", "maxsize=1\r\n", nearlyFull,
         {L"\u6587\u6587\u6587\u6587\u6587\u6587", L"x"},
         nearlyFull + "\xE6\x96\x87\xE6\x96\x87\xE6\x96\x87\xE6\x96\x87\xE6\x96\x87\xE6\x96\x87\r\n" + notice},
        // An LF inside the text is written as CR LF: two bytes, not one.
        {"an LF costs two bytes: the text with it ends exactly at the limit", "maxsize=1\r\n", nearlyFull,
         {"0123456789abcde\nf", "x"}, nearlyFull + "0123456789abcde\r\nf\r\n" + notice},
        {"an LF costs two bytes: one more character passes the limit", "maxsize=1\r\n", nearlyFull,
         {"0123456789abcdef\ng", "x"}, nearlyFull + notice},
        {"a file already past the limit gets the notice", "maxsize=1\r\n", nearlyFull + std::string(40, 'g'), {"x", "y"},
         nearlyFull + std::string(40, 'g') + notice},
        {"maxsize=0 is no limit", "maxsize=0\r\n", nearlyFull, {"0123456789abcdefghijklm"},
         nearlyFull + "0123456789abcdefghijklm\r\n"},
        {"until in the past", "until=2020-01-01T00:00:00Z\r\n", "", {"a", L"a"}, "<no file>"},
        {"until in the future", "until=2999-01-01T00:00:00Z\r\n", "", {"a"}, "a\r\n"},
        {"until malformed", "until=next week\r\n", "", {"a"}, "<no file>"},
        {"flush: the bytes as ever", "flush=1\r\n", "old\r\n", {"a\nb", L"c"}, "old\r\na\r\nb\r\nc\r\n"},
        {"format=plain: the bytes as ever", "format=plain\r\n", "", {"a\r\nb", L"error: c"}, "a\r\r\nb\r\nerror: c\r\n"},
        {"a format of no word: plain lines", "format=xml\r\n", "", {"a]LOG]!>", L"c"}, "a]LOG]!>\r\nc\r\n"},
        {"the policy's number in the file is no word: plain lines", "format=1\r\n", "", {"a"}, "a\r\n"},
    };

    const std::wstring folder = FreshTestFolder();
    int n = 0;
    for (const Row& row : rows) {
        const Installation app(folder, ("[log]\r\nupgrade=1\r\n" + row.keys).c_str(), L"App" + std::to_wstring(n++));
        if (!row.before.empty()) WriteBytes(app.LogFile(), row.before);
        const Clock start = ReadLocalClock();
        {
            LoadedLibrary library;
            ASSERT_TRUE(library.loaded()) << row.name;
            for (const Text& text : row.texts)
                if (text.wide != nullptr)
                    library.Log(text.wide);
                else
                    library.Log(text.narrow);
        }
        const Clock end = ReadLocalClock();
        const std::string logged = Exists(app.LogFile()) ? ReadBytes(app.LogFile()) : "<no file>";
        if (row.after != "<prefixed>") {
            EXPECT_EQ(logged.size(), row.after.size()) << row.name;
            EXPECT_TRUE(logged == row.after) << Printable(logged.substr(logged.size() > 200 ? logged.size() - 200 : 0)) << " (" << row.name << ")";
            continue;
        }

        // "2026-12-14 10:32:05.123 +01:00 [4711:4712] text"
        const std::regex form("(\\d{4})-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3}) ([+-])(\\d\\d):(\\d\\d) "
                              "\\[(\\d+):(\\d+)\\] (.*)");
        const std::vector<std::string> lines = Lines(logged);
        const std::vector<std::string> texts = {"first", "second", "", "third"};
        ASSERT_EQ(lines.size(), texts.size()) << Printable(logged) << " (" << row.name << ")";
        std::string firstCallPrefix;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(lines[i], m, form)) << lines[i] << " (" << row.name << ")";
            EXPECT_EQ(m[13].str(), texts[i]) << lines[i] << " (" << row.name << ")";
            EXPECT_EQ(std::stoul(m[11].str()), GetCurrentProcessId()) << lines[i] << " (" << row.name << ")";
            EXPECT_EQ(std::stoul(m[12].str()), GetCurrentThreadId()) << lines[i] << " (" << row.name << ")";
            const int offset = (m[8].str() == "-" ? -1 : 1) * (std::stoi(m[9].str()) * 60 + std::stoi(m[10].str()));
            EXPECT_EQ(offset, start.offsetMinutes) << lines[i] << " (" << row.name << ")";
            SYSTEMTIME shown = {};
            shown.wYear = static_cast<WORD>(std::stoi(m[1].str()));
            shown.wMonth = static_cast<WORD>(std::stoi(m[2].str()));
            shown.wDay = static_cast<WORD>(std::stoi(m[3].str()));
            shown.wHour = static_cast<WORD>(std::stoi(m[4].str()));
            shown.wMinute = static_cast<WORD>(std::stoi(m[5].str()));
            shown.wSecond = static_cast<WORD>(std::stoi(m[6].str()));
            shown.wMilliseconds = static_cast<WORD>(std::stoi(m[7].str()));
            FILETIME shownTime;
            ASSERT_TRUE(SystemTimeToFileTime(&shown, &shownTime)) << lines[i] << " (" << row.name << ")";
            const ULONGLONG shownMs = (static_cast<ULONGLONG>(shownTime.dwHighDateTime) << 32 | shownTime.dwLowDateTime) / 10000;
            EXPECT_GE(shownMs, start.localMs) << lines[i] << ": before the test's own first reading" << " (" << row.name << ")";
            EXPECT_LE(shownMs, end.localMs) << lines[i] << ": after the test's own last reading" << " (" << row.name << ")";
            const std::string prefix = lines[i].substr(0, lines[i].size() - texts[i].size());
            if (i == 0) firstCallPrefix = prefix;
            if (i == 1) EXPECT_EQ(prefix, firstCallPrefix) << "one clock reading per call" << " (" << row.name << ")";
        }
    }
    DeleteAppPath();
}

namespace {

// The system's clock as the DLL reads it, while ScopedFakes of FixedClock
// are applied: always `fixedTime`.
FILETIME fixedTime = {};
void WINAPI FixedClock(LPFILETIME time) { *time = fixedTime; }

FILETIME TimeOf(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD milliseconds) {
    SYSTEMTIME fields = {};
    fields.wYear = year;
    fields.wMonth = month;
    fields.wDay = day;
    fields.wHour = hour;
    fields.wMinute = minute;
    fields.wSecond = second;
    fields.wMilliseconds = milliseconds;
    FILETIME time = {};
    SystemTimeToFileTime(&fields, &time);
    return time;
}

// This program's file name, the component of its records.
std::string ThisProgramsName() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring whole = path;
    return Narrow(whole.substr(whole.rfind(L'\\') + 1));
}

// The tail of a record of this program's thread at 2026-12-19 14:30:45.123 UTC.
std::string TailAt(unsigned type, const std::string& component = ThisProgramsName()) {
    return "]LOG]!><time=\"14:30:45.123+000\" date=\"12-19-2026\" component=\"" + component +
           "\" context=\"\" type=\"" + std::to_string(type) + "\" thread=\"" + std::to_string(GetCurrentThreadId()) +
           "\" file=\"\">\r\n";
}

// A zone 14 hours east of UTC, as far as zones go, for the DLL only: what
// it asks the system about the local time says UTC+14.
DWORD WINAPI FarZoneInformation(LPTIME_ZONE_INFORMATION zone) {
    *zone = {};
    zone->Bias = -14 * 60;
    return TIME_ZONE_ID_UNKNOWN;
}
BOOL WINAPI FarLocalTime(const TIME_ZONE_INFORMATION*, const SYSTEMTIME* utc, LPSYSTEMTIME local) {
    FILETIME time;
    if (!SystemTimeToFileTime(utc, &time)) return FALSE;
    ULARGE_INTEGER ticks = {{time.dwLowDateTime, time.dwHighDateTime}};
    ticks.QuadPart += 14ull * 3600 * 10000000;
    time = {ticks.LowPart, ticks.HighPart};
    return FileTimeToSystemTime(&time, local);
}

}  // namespace

// format=cmtrace: every text of either export is one record, byte for byte,
// which the reader's own pattern reads back with the message the text had.
TEST(CmtraceRecords, EachTextOfEitherExportIsOneRecordByteForByte) {
    struct Row {
        const char* name;
        Text text;
        std::string message;  // as the record holds it
        unsigned type;
    };
    const std::string big(100 * 1024, 'x');
    const std::wstring bigWide(100 * 1024, L'x');
    // LogMessageW converts 512 bytes at a time: the marker across that edge.
    const std::wstring acrossPieces = std::wstring(509, L'a') + L"]LOG]!>";
    const std::string acrossPiecesBytes = std::string(509, 'a') + "]LOG]! >";
    const Row rows[] = {
        {"plain ASCII", "Copying files", "Copying files", 1},
        {"plain ASCII, wide", L"Copying files", "Copying files", 1},
        {"CJK, an emoji and a lone surrogate, wide", L"\u6587\u6863 \U0001F680 \xD83D!",
         "\xE6\x96\x87\xE6\xA1\xA3 \xF0\x9F\x9A\x80 \xEF\xBF\xBD!", 1},
        {"an ANSI byte above 0x7F", "Zo\xEB", "Zo\xEB", 1},
        {"empty", "", "", 1},
        {"empty, wide", L"", "", 1},
        {"a null text", static_cast<const char*>(nullptr), "(null)", 1},
        {"CR LF inside, and an LF alone", "a\r\nb\nc", "a\r\nb\r\nc", 1},
        {"CR LF inside, wide", L"a\r\nb", "a\r\nb", 1},
        {"the end marker inside", "a]LOG]!>b", "a]LOG]! >b", 1},
        {"the end marker inside, wide", L"]LOG]!>", "]LOG]! >", 1},
        {"the end marker across LogMessageW's pieces", acrossPieces.c_str(), acrossPiecesBytes, 1},
        {"error:", "error: disk full", "error: disk full", 3},
        {"ERROR and a space", "ERROR disk full", "ERROR disk full", 3},
        {"Error:, wide", L"Error: disk full", "Error: disk full", 3},
        {"warning:", "warning: retrying", "warning: retrying", 2},
        {"WARNING and a space, wide", L"WARNING retrying", "WARNING retrying", 2},
        {"Warning:", "Warning:", "Warning:", 2},
        {"errors: 0 is no error", "errors: 0", "errors: 0", 1},
        {"warnings is no warning, wide", L"warnings", "warnings", 1},
        {"100 KB", big.c_str(), big, 1},
        {"100 KB, wide", bigWide.c_str(), big, 1},
    };
    const Installation app(FreshTestFolder(), "[log]\r\nupgrade=1\r\nformat=cmtrace\r\n");
    LoadedLibrary library;
    ASSERT_TRUE(library.loaded());
    fixedTime = TimeOf(2026, 12, 19, 14, 30, 45, 123);
    ScopedFakes clock(GetModuleHandleW(L"upgradelog.dll"), {FAKE(GetSystemTimeAsFileTime, FixedClock)});
    for (const Row& row : rows) {
        DeleteFileW(app.LogFile().c_str());
        if (row.text.wide != nullptr)
            library.Log(row.text.wide);
        else
            library.Log(row.text.narrow);
        const std::string logged = Exists(app.LogFile()) ? ReadBytes(app.LogFile()) : "<no file>";
        const std::string expected = "<![LOG[" + row.message + TailAt(row.type);
        EXPECT_EQ(logged.size(), expected.size()) << row.name;
        EXPECT_TRUE(logged == expected) << Printable(logged) << " (" << row.name << ")";
        const ReadRecord read = ReadCmtraceRecord(logged);
        EXPECT_TRUE(read.read) << Printable(logged) << " (" << row.name << ")";
        EXPECT_TRUE(read.message == row.message) << Printable(read.message) << " (" << row.name << ")";
        EXPECT_EQ(read.type, row.type) << row.name;
        EXPECT_EQ(read.thread, GetCurrentThreadId()) << row.name;
        EXPECT_EQ(read.component, ThisProgramsName()) << row.name;
        EXPECT_EQ(read.rest, "\r\n") << row.name;
    }
    DeleteAppPath();
}

// The time is the system's clock in UTC, exactly, whatever the zone: the
// zone the DLL sees is 14 hours east (its plain lines with timestamps=1
// say +14:00), and a record still says the UTC time and +000. timestamps=1
// adds no prefix to a record, which carries the time and the thread.
TEST(CmtraceRecords, TheTimeIsTheSystemClockInUtcAcrossMidnightAndAYearsEnd) {
    struct Row {
        const char* name;
        FILETIME clock;
        const char* fields;  // time and date as the record has them
    };
    const Row rows[] = {
        {"an afternoon", TimeOf(2026, 12, 19, 14, 30, 45, 123), "time=\"14:30:45.123+000\" date=\"12-19-2026\""},
        {"the last millisecond of a year", TimeOf(2026, 12, 31, 23, 59, 59, 999),
         "time=\"23:59:59.999+000\" date=\"12-31-2026\""},
        {"midnight of the new year", TimeOf(2027, 1, 1, 0, 0, 0, 0), "time=\"00:00:00.000+000\" date=\"01-01-2027\""},
        {"the morning of a leap day, local time the next day", TimeOf(2028, 2, 29, 10, 0, 0, 7),
         "time=\"10:00:00.007+000\" date=\"02-29-2028\""},
    };
    const std::wstring folder = FreshTestFolder();
    int n = 0;
    for (const char* format : {"plain", "cmtrace"}) {
        const Installation app(folder, (std::string("[log]\r\nupgrade=1\r\ntimestamps=1\r\nformat=") + format + "\r\n").c_str(),
                               L"App" + std::to_wstring(n++));
        ArmAtLoad({FAKE(GetTimeZoneInformation, FarZoneInformation),
                   FAKE(SystemTimeToTzSpecificLocalTime, FarLocalTime)});
        LoadedLibrary library;
        const HMODULE module = GetModuleHandleW(L"upgradelog.dll");
        DisarmAtLoad();
        ASSERT_TRUE(library.loaded()) << format;
        ScopedFakes clock(module, {FAKE(GetSystemTimeAsFileTime, FixedClock)});
        for (const Row& row : rows) {
            DeleteFileW(app.LogFile().c_str());
            fixedTime = row.clock;
            library.Log("a");
            const std::string logged = ReadBytes(app.LogFile());
            if (std::string(format) == "plain") {
                // The fakes reach the DLL: its local time is 14 hours ahead.
                EXPECT_NE(logged.find(" +14:00 ["), std::string::npos) << logged << " (" << row.name << ")";
                continue;
            }
            const std::string expected = "<![LOG[a]LOG]!><" + std::string(row.fields) + " component=\"" +
                                         ThisProgramsName() + "\" context=\"\" type=\"1\" thread=\"" +
                                         std::to_string(GetCurrentThreadId()) + "\" file=\"\">\r\n";
            EXPECT_EQ(Printable(logged), Printable(expected)) << row.name;
            EXPECT_TRUE(ReadCmtraceRecord(logged).read) << row.name;
        }
    }
    DeleteAppPath();
}

// The other keys with format=cmtrace: maxsize's notice is a record of type
// 2 in its line's place, counted as the whole record; flush changes no byte.
TEST(CmtraceRecords, TheSizeLimitsNoticeIsAWarningRecord) {
    const std::string notice = "upgradelog: size limit of 1 MB reached; later lines are dropped";
    const std::string fits = "<![LOG[fits" + TailAt(1);
    const std::string nearlyFull((1u << 20) - fits.size(), 'f');
    struct Row {
        const char* name;
        std::string keys;
        std::vector<Text> texts;
        std::string after;  // after nearlyFull
    };
    const Row rows[] = {
        {"a record that ends exactly at the limit, then the notice", "maxsize=1\r\n", {"fits", "x", "y"},
         fits + "<![LOG[" + notice + TailAt(2)},
        {"one byte more, and the notice comes in its place", "maxsize=1\r\n", {"fits!", L"x"},
         "<![LOG[" + notice + TailAt(2)},
        {"an error passes the limit as any record does", "maxsize=1\r\n", {"error: big!"},
         "<![LOG[" + notice + TailAt(2)},
        {"flush: the bytes as ever", "flush=1\r\n", {"fits", L"warning: x"}, fits + "<![LOG[warning: x" + TailAt(2)},
    };
    const std::wstring folder = FreshTestFolder();
    int n = 0;
    for (const Row& row : rows) {
        const Installation app(folder, ("[log]\r\nupgrade=1\r\nformat=cmtrace\r\n" + row.keys).c_str(),
                               L"App" + std::to_wstring(n++));
        WriteBytes(app.LogFile(), nearlyFull);
        {
            LoadedLibrary library;
            ASSERT_TRUE(library.loaded()) << row.name;
            fixedTime = TimeOf(2026, 12, 19, 14, 30, 45, 123);
            ScopedFakes clock(GetModuleHandleW(L"upgradelog.dll"), {FAKE(GetSystemTimeAsFileTime, FixedClock)});
            for (const Text& text : row.texts)
                if (text.wide != nullptr)
                    library.Log(text.wide);
                else
                    library.Log(text.narrow);
        }
        const std::string logged = ReadBytes(app.LogFile());
        ASSERT_EQ(logged.substr(0, nearlyFull.size()), nearlyFull) << row.name;
        const std::string added = logged.substr(nearlyFull.size());
        EXPECT_EQ(Printable(added), Printable(row.after)) << row.name;
        for (const std::string& record : CmtraceRecords(added))
            EXPECT_TRUE(ReadCmtraceRecord(record).read) << Printable(record) << " (" << row.name << ")";
    }
    DeleteAppPath();
}

// The component is the host's executable name, without its folder: as
// UTF-8, cut to 100 bytes at a whole character, and "upgradelog" when the
// system cannot give it.
TEST(CmtraceRecords, TheComponentIsTheHostsNameOrUpgradelog) {
    // The DLL's own folder is asked for by its handle; only the
    // executable's name (no handle) fails.
    struct NoExecutableName {
        static DWORD WINAPI Call(HMODULE module, LPWSTR path, DWORD size) {
            if (module == nullptr) {
                SetLastError(ERROR_ACCESS_DENIED);
                return 0;
            }
            return REAL(GetModuleFileNameW)(module, path, size);
        }
    };
    {
        const Installation app(FreshTestFolder(), "[log]\r\nupgrade=1\r\nformat=cmtrace\r\n");
        ArmAtLoad({FAKE(GetModuleFileNameW, NoExecutableName::Call)});
        LoadedLibrary library;
        DisarmAtLoad();
        ASSERT_TRUE(library.loaded());
        library.Log("no name");
        const ReadRecord read = ReadCmtraceRecord(ReadBytes(app.LogFile()));
        EXPECT_TRUE(read.read);
        EXPECT_EQ(read.message, "no name");
        EXPECT_EQ(read.component, "upgradelog");
    }

    struct Row {
        const char* name;
        std::wstring host;     // its file name
        std::string component;
    };
    const Row rows[] = {
        {"non-ASCII", L"Zo\u00EB \u6587\U0001F680.exe", "Zo\xC3\xAB \xE6\x96\x87\xF0\x9F\x9A\x80.exe"},
        {"longer than 100 bytes", std::wstring(97, L'n') + L"\u6587.exe", std::string(97, 'n') + "\xE6\x96\x87"},
        {"a long name whose cut falls inside a character", std::wstring(98, L'n') + L"\u6587.exe", std::string(98, 'n')},
    };
    const std::wstring folder = FreshTestFolder();
    const Installation app(folder, "[log]\r\nupgrade=1\r\nformat=cmtrace\r\n");
    for (const Row& row : rows) {
        const std::wstring host = folder + L"\\" + row.host;
        ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\log_host.exe").c_str(), host.c_str(), FALSE)) << row.name;
        std::string output;
        ASSERT_EQ(RunProcess(Quoted(host) + L" " + Quoted(LibraryUnderTest()) + L" hello", &output), 0u) << row.name;
        const unsigned long pid = std::stoul(output.substr(output.find("pid ") + 4));
        const ReadRecord read = ReadCmtraceRecord(ReadBytes(app.LogFile(pid)));
        EXPECT_TRUE(read.read) << row.name;
        EXPECT_EQ(read.message, "hello") << row.name;
        EXPECT_EQ(Printable(read.component), Printable(row.component)) << row.name;
        DeleteFileW(host.c_str());
    }
    DeleteAppPath();
}
