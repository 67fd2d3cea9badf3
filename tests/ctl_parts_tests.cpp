// The parts of upgradelogctl linked into the test program: every result
// code's sentence, and the tool's file work with OS calls failing (the
// faults of the tool's own file work live here, faked through this
// program's imports; the DLL's are in fault_tests.cpp).
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "ctl/files/switch_file.h"
#include "ctl/results.h"
#include "datadir/data_files.h"
#include "support/fake_imports.h"
#include "support/test_env.h"

using namespace upgradelogctl;
using namespace testing_support;

namespace {

// The names of the result codes defined in the header `path`.
std::set<std::string> CodesDefinedIn(const std::wstring& path) {
    const std::string text = ReadBytes(path);
    std::set<std::string> names;
    const std::regex definition("constexpr\\s+HRESULT\\s+(k\\w+)\\s*=");
    for (std::sregex_iterator at(text.begin(), text.end(), definition), end; at != end; ++at) names.insert((*at)[1]);
    return names;
}

}  // namespace

// Each code of the library and of the tool is said in words, never as the
// number the system's message table does not know.
TEST(UpgradelogctlResults, EveryCodeHasASentence) {
    std::set<std::string> listed;
    for (const NamedResult& result : ResultsWithSentences()) {
        std::string name = result.name;
        name = name.substr(name.rfind(':') == std::string::npos ? 0 : name.rfind(':') + 1);
        listed.insert(name);
        const std::string sentence = Narrow(ReasonForResult(result.code));
        EXPECT_FALSE(sentence.empty()) << name;
        EXPECT_FALSE(std::regex_search(sentence, std::regex("error -?\\d+|0x[0-9A-Fa-f]{8}|^\\d+$"))) << name << ": "
                                                                                                       << sentence;
    }
    const std::wstring source = UPGRADELOG_TEST_SOURCE_DIR;
    for (const wchar_t* header : {L"\\result.h", L"\\ctl\\results.h"})
        for (const std::string& name : CodesDefinedIn(source + header))
            EXPECT_EQ(listed.count(name), 1u) << name << " (" << Narrow(header) << ") has no sentence in results.cpp";
    EXPECT_GE(listed.size(), 10u) << "the headers were read";
}

namespace {

// A write that takes three quarters of what it is given and says so, once; every
// later write fails as a full disk would, or goes through.
int shortWrites = 0;
bool failAfterShortWrite = false;
BOOL WINAPI ShortWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    if (shortWrites++ == 0) return REAL(WriteFile)(file, data, size - size / 4, written, overlapped);
    if (failAfterShortWrite) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return REAL(WriteFile)(file, data, size, written, overlapped);
}

}  // namespace

// Each OS call of EditSwitchFile failing in turn: the result names the
// failure, and logswitch.ini is either as it was or, only when the old
// bytes could not be put back either, said to be half written.
TEST(UpgradelogctlFileFaults, TheSwitchIsNeverLeftHalfWritten) {
    const std::string shrinking = "[log]\r\nupgrade=1\r\nuntil=2026-12-16T10:32:05Z\r\n";  // the edit makes it shorter
    const std::string growing = "[log]\r\nupgrade=0\r\n";                                 // the edit makes it longer
    const std::vector<SwitchKey> keys = {{L"upgrade", std::wstring(L"1")}, {L"until", std::nullopt},
                                         {L"timestamps", std::wstring(L"1")}};
    const std::string edited = "[log]\r\nupgrade=1\r\ntimestamps=1\r\n";  // from either
    struct Row {
        const char* name;
        Fake fake;
        bool failAfterShortWrite;
        const std::string& before;
        HRESULT result;
        const char* left;  // "before", "after" or "half": what the file holds afterwards
    };
    const Row rows[] = {
        {"read", FAIL_WITH(ReadFile, FALSE, ERROR_IO_DEVICE), false, shrinking, HRESULT_FROM_WIN32(ERROR_IO_DEVICE),
         "before"},
        {"seek", FAIL_WITH(SetFilePointerEx, FALSE, ERROR_INVALID_PARAMETER), false, shrinking,
         HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), "before"},
        {"write", FAIL_WITH(WriteFile, FALSE, ERROR_DISK_FULL), false, growing, HRESULT_FROM_WIN32(ERROR_DISK_FULL),
         "before"},
        {"short write, growing", FAKE(WriteFile, ShortWriteFile), false, growing, HRESULT_FROM_WIN32(ERROR_WRITE_FAULT),
         "before"},
        {"short write, shrinking", FAKE(WriteFile, ShortWriteFile), false, shrinking,
         HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), "before"},
        {"cut", FAIL_WITH(SetEndOfFile, FALSE, ERROR_ACCESS_DENIED), false, shrinking,
         HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "before"},
        {"flush", FAIL_WITH(FlushFileBuffers, FALSE, ERROR_IO_DEVICE), false, growing,
         HRESULT_FROM_WIN32(ERROR_IO_DEVICE), "before"},
        {"short write, then the old bytes cannot go back", FAKE(WriteFile, ShortWriteFile), true, shrinking,
         kSwitchFileHalfWritten, "half"},
        {"no fault", Fake{}, false, shrinking, S_OK, "after"},
    };
    const std::wstring folder = FreshTestFolder();
    const std::wstring path = folder + L"\\logswitch.ini";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteBytes(path, row.before);
        shortWrites = 0;
        failAfterShortWrite = row.failAfterShortWrite;
        upgradelog::UniqueFile directory;
        ASSERT_EQ(upgradelog::OpenDataDirectory(folder.c_str(), directory), S_OK);
        HRESULT result;
        {
            ScopedFakes fakes;
            if (row.fake.function) ASSERT_TRUE(fakes.Apply(GetModuleHandleW(nullptr), {row.fake}));
            result = EditSwitchFile(directory.get(), keys);
        }
        EXPECT_EQ(result, row.result) << Narrow(ReasonForResult(result));
        const std::string left = ReadBytes(path);
        if (std::string(row.left) == "before") EXPECT_EQ(left, row.before);
        if (std::string(row.left) == "after") EXPECT_EQ(left, edited);
        if (std::string(row.left) == "half") EXPECT_TRUE(left != row.before && left != edited) << left;
    }
}
