// The parts of upgradelogctl linked into the test program: every result
// code's sentence, and the command line read against the command table.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "ctl/results.h"
#include "support/test_env.h"

using namespace upgradelogctl;
using testing_support::Narrow;
using testing_support::ReadBytes;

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
