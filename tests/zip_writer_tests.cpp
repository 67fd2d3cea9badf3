// ZipWriter, read back with a strict reader of its own: every record where a
// reader looks for it, the local and central headers in agreement, the
// entries back to back, every entry inflating to its recorded size and CRC.
// Also collect's last step, status.txt made room for, in writers of a few KB.
// The archives stay in the test folders for a look with other readers.
#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ctl/commands/collect.h"
#include "ctl/formats/zip_writer.h"
#include "ctl/results.h"
#include "support/test_env.h"

using upgradelogctl::kZipArchiveFull;
using upgradelogctl::kZipEntryTooLarge;
using upgradelogctl::ZipSource;
using upgradelogctl::ZipWriter;
using testing_support::FreshTestFolder;
using testing_support::Narrow;
using testing_support::ReadBytes;

namespace {

// 2024-03-05 14:07:36 UTC: an even second, which the DOS time can hold.
const SYSTEMTIME kLastWriteUtc = {2024, 3, 2, 5, 14, 7, 36, 0};
const std::uint32_t kLastWriteUnix = 1709647656;

class File {
public:
    explicit File(const std::wstring& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    std::uint64_t size() const {
        LARGE_INTEGER size = {};
        GetFileSizeEx(handle_, &size);
        return static_cast<std::uint64_t>(size.QuadPart);
    }
    void Close() {
        if (valid()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

FILETIME LastWrite() {
    FILETIME time = {};
    SystemTimeToFileTime(&kLastWriteUtc, &time);
    return time;
}

std::string RandomBytes(std::size_t size) {
    std::mt19937 random(20240305);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string LogText(std::size_t size) {
    std::string text;
    for (int line = 0; text.size() < size; ++line)
        text += "2024-03-05 14:07:36.512 [info] upgrade step " + std::to_string(line % 977) + " finished\r\n";
    text.resize(size);
    return text;
}

std::uint32_t Crc(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Bytes in memory, handed out in pieces of at most `piece` bytes as a file
// read may; `askedUpTo` is the furthest the writer asked to read.
struct StringSource {
    StringSource(const std::string& data, DWORD piece) : data(data), piece(piece) {}

    ZipSource Get() {
        return [this](void* buffer, DWORD capacity, DWORD& read) {
            askedUpTo = std::max<std::uint64_t>(askedUpTo, next + capacity);
            read = static_cast<DWORD>(std::min<std::size_t>({capacity, piece, data.size() - next}));
            std::memcpy(buffer, data.data() + next, read);
            next += read;
            return true;
        };
    }

    const std::string& data;
    DWORD piece;
    std::size_t next = 0;
    std::uint64_t askedUpTo = 0;
};

struct Entry {
    std::string name;
    std::string bytes;
    std::uint32_t crc = 0;
    std::uint16_t flags = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    bool hasUnixTime = false;
    std::uint32_t unixTime = 0;
};

bool Inflate(const char* data, std::size_t size, std::string& out) {
    z_stream stream = {};
    if (inflateInit2(&stream, -15) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(size);
    char buffer[64 * 1024];
    int result = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof(buffer);
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof(buffer) - stream.avail_out);
    } while (result == Z_OK);
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole;
}

// Walks the archive from its end record and returns what is wrong with it,
// or "" and its entries.
std::string ReadArchive(const std::string& archive, std::vector<Entry>& entries) {
    entries.clear();
    const auto u16 = [&archive](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(archive[at]) |
                                          static_cast<unsigned char>(archive[at + 1]) << 8);
    };
    const auto u32 = [&u16](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16); };

    if (archive.size() < 22) return "shorter than an end record";
    const std::size_t endAt = archive.size() - 22;
    if (u32(endAt) != 0x06054B50) return "no end record at the end";
    if (u16(endAt + 4) != 0 || u16(endAt + 6) != 0) return "disk numbers in the end record";
    const std::uint16_t count = u16(endAt + 8);
    if (u16(endAt + 10) != count) return "entry counts in the end record differ";
    const std::uint32_t directorySize = u32(endAt + 12);
    const std::uint32_t directoryAt = u32(endAt + 16);
    if (u16(endAt + 20) != 0) return "a comment";
    if (std::uint64_t{directoryAt} + directorySize != endAt) return "central directory does not end at the end record";

    std::size_t at = directoryAt;
    std::size_t nextLocal = 0;
    for (int i = 0; i < count; ++i) {
        if (at + 46 > endAt) return "central header past the directory";
        if (u32(at) != 0x02014B50) return "no central header signature";
        Entry entry;
        const std::uint16_t nameLength = u16(at + 28), extraLength = u16(at + 30), commentLength = u16(at + 32);
        if (at + 46 + nameLength + extraLength + commentLength > endAt) return "central header past the directory";
        entry.name = archive.substr(at + 46, nameLength);
        const std::string extra = archive.substr(at + 46 + nameLength, extraLength);
        const std::string where = " (" + entry.name + ")";
        entry.flags = u16(at + 8);
        entry.dosTime = u16(at + 12);
        entry.dosDate = u16(at + 14);
        entry.crc = u32(at + 16);
        const std::uint32_t compressedSize = u32(at + 20), size = u32(at + 24), offset = u32(at + 42);
        if (u16(at + 4) != 20 || u16(at + 6) != 20) return "versions" + where;
        const bool nonAscii =
            std::any_of(entry.name.begin(), entry.name.end(), [](char c) { return (c & 0x80) != 0; });
        if (entry.flags != (nonAscii ? 0x0800 : 0)) return "flags" + where;
        if (u16(at + 10) != 8) return "method" + where;
        if (commentLength != 0 || u16(at + 34) != 0 || u16(at + 36) != 0) return "comment, disk or attributes" + where;
        if (offset != nextLocal) return "gap or overlap before the local header" + where;

        // The local header must agree field by field and name by name.
        if (std::uint64_t{offset} + 30 > directoryAt) return "local header past the entries" + where;
        if (u32(offset) != 0x04034B50) return "no local header signature" + where;
        if (archive.compare(offset + 4, 26 - 4, archive, at + 6, 26 - 4) != 0) return "local fields differ" + where;
        if (u16(offset + 26) != nameLength || u16(offset + 28) != extraLength) return "local lengths" + where;
        const std::size_t dataAt = offset + 30 + nameLength + extraLength;
        if (dataAt + compressedSize > directoryAt) return "data past the entries" + where;
        if (archive.compare(offset + 30, nameLength + extraLength, archive, at + 46, nameLength + extraLength) != 0)
            return "local name or extra field differs" + where;

        if (!extra.empty()) {
            if (extra.size() != 9 || u16(at + 46 + nameLength) != 0x5455 || u16(at + 48 + nameLength) != 5 ||
                extra[4] != 1)
                return "extra field" + where;
            entry.hasUnixTime = true;
            entry.unixTime = u32(at + 51 + nameLength);
        }
        if (!Inflate(archive.data() + dataAt, compressedSize, entry.bytes)) return "deflate stream" + where;
        if (entry.bytes.size() != size) return "size" + where;
        if (Crc(entry.bytes) != entry.crc) return "CRC" + where;

        nextLocal = dataAt + compressedSize;
        at += 46 + nameLength + extraLength + commentLength;
        entries.push_back(entry);
    }
    if (at != endAt) return "central directory size disagrees with its records";
    if (nextLocal != directoryAt) return "bytes between the last entry and the central directory";
    return "";
}

std::vector<std::string> Names(const std::vector<Entry>& entries) {
    std::vector<std::string> names;
    for (const Entry& entry : entries) names.push_back(entry.name);
    return names;
}

constexpr std::uint64_t kAddBytes = ~0ULL;  // Case::size: AddBytes in place of Add

struct Case {
    std::string name;
    std::string data;      // what the source holds
    std::uint64_t size;    // passed to Add, or kAddBytes
    std::string expected;  // what the entry holds
};

TEST(ZipWriter, WritesEntriesAnyReaderCanCheck) {
    const std::string status = "collected: 3 logs, 1 settings file\r\n";
    const std::string random = RandomBytes(300 * 1000);
    const std::string log = LogText(4 * 1000 * 1000);
    const std::string shortLog = LogText(5000);
    const std::string greeting = u8"Grüße, 日本語\r\n";
    const Case cases[] = {
        {"empty.txt", "", kAddBytes, ""},
        {"status.txt", status, kAddBytes, status},
        {"logs/random.bin", random, random.size(), random},
        {"logs/upgrade.log", log, log.size(), log},
        {u8"logs/Prüfprotokoll-日本語.log", greeting, kAddBytes, greeting},
        {"logs/growing.log", log, 100001, log.substr(0, 100001)},   // stops at `size`
        {"logs/shrunk.log", shortLog, 1000 * 1000, shortLog},        // the source ends first
        {"logs/zero.log", log, 0, ""},
    };

    const std::wstring path = FreshTestFolder() + L"\\bundle.zip";
    File file(path);
    ASSERT_TRUE(file.valid());
    ZipWriter writer(file.get());
    for (const Case& c : cases) {
        if (c.size == kAddBytes) {
            ASSERT_EQ(S_OK, writer.AddBytes(c.name, LastWrite(), c.data)) << c.name;
        } else {
            StringSource source(c.data, 40000);
            ASSERT_EQ(S_OK, writer.Add(c.name, LastWrite(), c.size, source.Get())) << c.name;
            EXPECT_LE(source.askedUpTo, c.size) << c.name;
        }
    }
    std::uint64_t size = 0;
    ASSERT_EQ(S_OK, writer.Finish(&size));
    EXPECT_EQ(file.size(), size);
    file.Close();

    std::vector<Entry> entries;
    ASSERT_EQ("", ReadArchive(ReadBytes(path), entries));
    ASSERT_EQ(std::size(cases), entries.size());
    FILETIME localTime = {};
    SYSTEMTIME local = {};
    const FILETIME utc = LastWrite();
    FileTimeToLocalFileTime(&utc, &localTime);
    FileTimeToSystemTime(&localTime, &local);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Case& c = cases[i];
        const Entry& entry = entries[i];
        EXPECT_EQ(c.name, entry.name);
        EXPECT_TRUE(entry.bytes == c.expected) << c.name << ": " << entry.bytes.size() << " bytes, expected "
                                               << c.expected.size();
        EXPECT_EQ(Crc(c.expected), entry.crc) << c.name;
        EXPECT_TRUE(entry.hasUnixTime) << c.name;
        EXPECT_EQ(kLastWriteUnix, entry.unixTime) << c.name;
        EXPECT_EQ(local.wYear - 1980, entry.dosDate >> 9) << c.name;
        EXPECT_EQ(local.wMonth, (entry.dosDate >> 5) & 0x0F) << c.name;
        EXPECT_EQ(local.wDay, entry.dosDate & 0x1F) << c.name;
        EXPECT_EQ(local.wHour, entry.dosTime >> 11) << c.name;
        EXPECT_EQ(local.wMinute, (entry.dosTime >> 5) & 0x3F) << c.name;
        EXPECT_EQ(local.wSecond / 2, entry.dosTime & 0x1F) << c.name;
    }
    printf("bundle.zip: %llu bytes\n", static_cast<unsigned long long>(size));
}

TEST(ZipWriter, FailingSourceLeavesTheOtherEntries) {
    const std::wstring path = FreshTestFolder() + L"\\bundle.zip";
    File file(path);
    ASSERT_TRUE(file.valid());
    ZipWriter writer(file.get());
    ASSERT_EQ(S_OK, writer.AddBytes("first.txt", LastWrite(), "first entry\r\n"));
    const std::uint64_t sizeAfterFirst = file.size();

    // A log that is locked half way through, after some of it was written.
    const std::string second = RandomBytes(300 * 1000);
    std::size_t given = 0;
    std::uint64_t sizeWhenFailing = 0;
    const auto locked = [&](void* buffer, DWORD capacity, DWORD& read) {
        if (given >= 200 * 1000) {
            sizeWhenFailing = file.size();
            SetLastError(ERROR_LOCK_VIOLATION);
            return false;
        }
        read = std::min<DWORD>(capacity, 40000);
        std::memcpy(buffer, second.data() + given, read);
        given += read;
        return true;
    };
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION),
              writer.Add("logs/second.log", LastWrite(), second.size(), locked));
    EXPECT_GT(sizeWhenFailing, sizeAfterFirst + 100 * 1000);
    EXPECT_EQ(sizeAfterFirst, file.size());

    // A source that fails without a reason still fails the call.
    const auto silent = [](void*, DWORD, DWORD&) { return false; };
    EXPECT_EQ(E_FAIL, writer.Add("logs/silent.log", LastWrite(), 10, silent));
    EXPECT_EQ(sizeAfterFirst, file.size());

    ASSERT_EQ(S_OK, writer.AddBytes("third.txt", LastWrite(), "third entry\r\n"));
    ASSERT_EQ(S_OK, writer.Finish());
    file.Close();

    std::vector<Entry> entries;
    ASSERT_EQ("", ReadArchive(ReadBytes(path), entries));
    ASSERT_EQ((std::vector<std::string>{"first.txt", "third.txt"}), Names(entries));
    EXPECT_EQ("first entry\r\n", entries[0].bytes);
    EXPECT_EQ("third entry\r\n", entries[1].bytes);
}

TEST(ZipWriter, RefusesEntriesPastFourGiB) {
    const std::wstring path = FreshTestFolder() + L"\\bundle.zip";
    File file(path);
    ASSERT_TRUE(file.valid());
    ZipWriter writer(file.get());
    ASSERT_EQ(S_OK, writer.AddBytes("status.txt", LastWrite(), "status\r\n"));
    const std::uint64_t sizeBefore = file.size();

    int calls = 0;
    const auto empty = [&calls](void*, DWORD, DWORD& read) {
        ++calls;
        read = 0;
        return true;
    };
    for (const std::uint64_t size : {0xFFFFFFFFULL, 0x100000000ULL, ~0ULL}) {
        EXPECT_EQ(kZipEntryTooLarge, writer.Add("logs/huge.log", LastWrite(), size, empty)) << size;
    }
    EXPECT_EQ(0, calls);
    EXPECT_EQ(sizeBefore, file.size());

    // Room for deflate's worst case of 4,000,000,000 bytes is left; the source
    // then ends at once.
    EXPECT_EQ(S_OK, writer.Add("logs/large.log", LastWrite(), 4000ULL * 1000 * 1000, empty));
    EXPECT_EQ(1, calls);
    // An entry taken out again leaves no trace.
    ASSERT_EQ(S_OK, writer.AddBytes("logs/taken-out.log", LastWrite(), RandomBytes(100 * 1000)));
    EXPECT_TRUE(writer.RemoveLast());
    EXPECT_TRUE(writer.Fits("settings.ini", 20));
    ASSERT_EQ(S_OK, writer.AddBytes("settings.ini", LastWrite(), "[log]\r\nenabled=1\r\n"));
    ASSERT_EQ(S_OK, writer.Finish());
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), writer.AddBytes("late.txt", LastWrite(), "late"));
    EXPECT_FALSE(writer.RemoveLast());
    file.Close();

    std::vector<Entry> entries;
    ASSERT_EQ("", ReadArchive(ReadBytes(path), entries));
    EXPECT_EQ((std::vector<std::string>{"status.txt", "logs/large.log", "settings.ini"}), Names(entries));
}

// The archive is full at 65,535 entries: one more is refused without a
// trace, and taking one out makes room again.
TEST(ZipWriter, HoldsAtMost65535Entries) {
    const std::wstring path = FreshTestFolder() + L"\\bundle.zip";
    File file(path);
    ASSERT_TRUE(file.valid());
    ZipWriter writer(file.get());
    EXPECT_FALSE(writer.Fits("huge.log", 0xFFFFFFF0ULL)) << "too large for any archive";
    for (int i = 0; i < 65535; ++i) ASSERT_EQ(S_OK, writer.AddBytes(std::to_string(i), LastWrite(), "")) << i;
    const std::uint64_t sizeWhenFull = file.size();
    EXPECT_FALSE(writer.Fits("status.txt", 0));
    EXPECT_EQ(kZipArchiveFull, writer.AddBytes("status.txt", LastWrite(), "status\r\n"));
    EXPECT_EQ(sizeWhenFull, file.size());
    ASSERT_TRUE(writer.RemoveLast());
    EXPECT_TRUE(writer.Fits("status.txt", 8));
    ASSERT_EQ(S_OK, writer.AddBytes("status.txt", LastWrite(), "status\r\n"));
    ASSERT_EQ(S_OK, writer.Finish());
    file.Close();

    std::vector<Entry> entries;
    ASSERT_EQ("", ReadArchive(ReadBytes(path), entries));
    ASSERT_EQ(entries.size(), 65535u);
    EXPECT_EQ(entries[65533].name, "65533");
    EXPECT_EQ(entries[65534].name, "status.txt");
    EXPECT_EQ(entries[65534].bytes, "status\r\n");
}


// collect's last step in an archive full by bytes: the logs added last (the
// oldest, since collect adds the newest first) come out again, as few as
// make room for status.txt, each named in it as left out for room;
// logswitch.ini stays, and the archive holds what is left, sound.
// The rows' limits are set against deflate's bound for status.txt (zlib
// 1.2.13): a few bytes to spare, or just short of room with one log fewer
// out, so that a room check some 50 bytes too strict or too lenient takes a
// different number of logs out.
TEST(CollectStatusLast, TakesOutTheLogsAddedLastUntilStatusFits) {
    using upgradelogctl::Bundle;
    using upgradelogctl::LeftOut;
    constexpr int kLogs = 8;
    struct Row {
        const char* name;
        std::uint64_t mostBytes;  // the archive's limit
        std::size_t out;          // logs that come out again
    };
    const Row rows[] = {
        {"room for status.txt as it is: none comes out (26 bytes to spare)", 6020, 0},
        {"exactly room for status.txt as it is: none comes out", 5994, 0},
        {"a byte short of room: one comes out", 5993, 1},
        {"several come out (46 bytes to spare)", 4520, 5},
        {"several come out (with one fewer out, 42 bytes short)", 5040, 4},
        {"all but logswitch.ini come out", 3720, kLogs},
    };
    const std::string log = RandomBytes(300);  // deflated to 305 bytes
    const std::string ini = "[log]\r\nupgrade=1\r\n";
    const std::wstring folder = FreshTestFolder();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::wstring path = folder + L"\\bundle-" + std::to_wstring(row.mostBytes) + L".zip";
        File file(path);
        ASSERT_TRUE(file.valid());
        Bundle bundle(file.get(), row.mostBytes);
        // logswitch.ini, then upgrade_0008.log (newest) to upgrade_0001.log.
        std::vector<std::string> names = {"logswitch.ini"};
        for (int age = kLogs; age >= 1; --age) names.push_back("upgrade_000" + std::to_string(age) + ".log");
        for (const std::string& name : names) {
            ASSERT_EQ(S_OK, bundle.zip.AddBytes(name, LastWrite(), name == names[0] ? ini : log)) << name;
            bundle.added.push_back(std::wstring(name.begin(), name.end()));
        }
        // status.txt in short: 2000 bytes, then a line for each file left out.
        const auto status = [](const std::vector<LeftOut>& leftOut) {
            std::string text = LogText(2000);
            for (const LeftOut& file : leftOut) text += "  " + Narrow(file.name) + ": " + Narrow(file.why) + "\r\n";
            return text;
        };

        ASSERT_EQ(S_OK, upgradelogctl::AddStatusLast(bundle, 1, LastWrite(), status));
        std::uint64_t size = 0;
        ASSERT_EQ(S_OK, bundle.zip.Finish(&size));
        EXPECT_LE(size, row.mostBytes);
        EXPECT_EQ(file.size(), size);
        file.Close();

        // The oldest come out, the last added first.
        const std::vector<std::string> kept(names.begin(), names.end() - row.out);
        std::vector<std::string> out(names.rbegin(), names.rbegin() + row.out);
        std::vector<std::string> leftOut;
        for (const LeftOut& file : bundle.leftOut) {
            leftOut.push_back(Narrow(file.name));
            EXPECT_EQ(Narrow(file.why), Narrow(upgradelogctl::ReasonForResult(kZipArchiveFull))) << leftOut.back();
            EXPECT_FALSE(file.tellNow) << leftOut.back();
        }
        EXPECT_EQ(out, leftOut);
        EXPECT_EQ(row.out, bundle.noRoom);
        EXPECT_EQ(kept.size(), bundle.added.size());

        std::vector<Entry> entries;
        ASSERT_EQ("", ReadArchive(ReadBytes(path), entries));
        std::vector<std::string> expected = kept;
        expected.push_back("status.txt");
        EXPECT_EQ(expected, Names(entries));
        EXPECT_EQ(ini, entries.front().bytes);
        for (std::size_t i = 1; i + 1 < entries.size(); ++i) EXPECT_TRUE(entries[i].bytes == log) << entries[i].name;
        EXPECT_EQ(status(bundle.leftOut), entries.back().bytes);
    }
}

}  // namespace
