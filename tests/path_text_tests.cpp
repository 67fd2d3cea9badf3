// Path text: tables of cases; a failure names its row.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "text/path_text.h"
#include "support/test_env.h"

using namespace upgradelog;
using testing_support::Narrow;

namespace {

// Null pointer for an absent argument, distinct from "".
struct Text {
    const wchar_t* value;
    std::string Show() const { return value ? "\"" + Narrow(value) + "\"" : "null"; }
};

Path Of(const wchar_t* text) {
    Path path;
    EXPECT_TRUE(path.Assign(text)) << Narrow(text);
    return path;
}

}  // namespace

TEST(PathText, PathNeverCutsText) {
    const std::wstring full(Path::kCapacity, L'x');
    Path path;
    EXPECT_TRUE(path.Assign(full.c_str()));
    EXPECT_EQ(path.size(), Path::kCapacity);
    EXPECT_FALSE(path.Append(L"y")) << "one past the capacity";
    EXPECT_FALSE(path.Append(L'y'));
    EXPECT_EQ(Narrow(path.c_str()), Narrow(full)) << "unchanged by a failed append";

    const std::wstring tooLong(Path::kCapacity + 1, L'z');
    EXPECT_FALSE(path.Assign(tooLong.c_str()));
    EXPECT_EQ(Narrow(path.c_str()), Narrow(full)) << "unchanged by a failed assignment";

    path.Assign(L"C:\\a");
    EXPECT_TRUE(path.Append(std::wstring(Path::kCapacity - 4, L'b').c_str()));
    EXPECT_EQ(path.size(), Path::kCapacity);

    Path directory = Of(std::wstring(Path::kCapacity - 3, L'd').c_str());
    EXPECT_FALSE(AppendPath(directory, L"abc")) << "joined, one character too many";
    EXPECT_EQ(directory.size(), Path::kCapacity - 3);
    EXPECT_TRUE(AppendPath(directory, L"ab"));
    EXPECT_EQ(directory.size(), Path::kCapacity);
}

TEST(PathText, AppendDecimal) {
    struct Row {
        long value;
        const wchar_t* out;
    };
    const Row rows[] = {
        {0, L"x0"}, {7, L"x7"}, {1234, L"x1234"}, {-1, L"x-1"}, {INT_MAX, L"x2147483647"}, {INT_MIN, L"x-2147483648"},
    };
    for (const Row& row : rows) {
        Path path = Of(L"x");
        EXPECT_TRUE(AppendDecimal(path, row.value));
        EXPECT_EQ(Narrow(path.c_str()), Narrow(row.out)) << "AppendDecimal(" << row.value << ")";
    }
    Path full = Of(std::wstring(Path::kCapacity - 2, L'x').c_str());
    EXPECT_FALSE(AppendDecimal(full, 123)) << "does not fit";
    EXPECT_EQ(full.size(), Path::kCapacity - 2);
}

TEST(PathText, RemoveFileSpec) {
    struct Row {
        const wchar_t* in;
        const wchar_t* out;
        bool changed;
    };
    const Row rows[] = {
        {L"C:\\a\\b.dll", L"C:\\a", true},
        {L"C:\\b.dll", L"C:\\", true},
        {L"C:\\", L"C:\\", false},
        {L"C:", L"C:", false},
        {L"C:foo", L"C:", true},
        {L"C:foo\\bar", L"C:foo", true},
        {L"C:\\a\\", L"C:\\a", true},
        {L"C:\\a\\\\b", L"C:\\a", true},
        {L"C:\\a\\\\\\b", L"C:\\a\\", true},
        {L"\\a", L"\\", true},
        {L"\\", L"\\", false},
        {L"a", L"", true},
        {L"", L"", false},
        {L"\\\\server\\share\\x.dll", L"\\\\server\\share", true},
        {L"\\\\server\\share", L"\\\\server", true},
        {L"\\\\server", L"\\\\", true},
        {L"\\\\?\\C:\\a\\b", L"\\\\?\\C:\\a", true},
        {L"\\\\?\\C:\\b", L"\\\\?\\C:\\", true},
        {L"\\\\?\\C:\\", L"\\\\?\\C:\\", false},
        {L"\\\\?\\UNC\\srv\\share\\x", L"\\\\?\\UNC\\srv\\share", true},
        {L"\\\\?\\unc\\srv\\share", L"\\\\?\\unc\\srv", true},
        {L"C:\\Program Files\\App\\bin\\x.dll", L"C:\\Program Files\\App\\bin", true},
    };
    for (const Row& row : rows) {
        Path path = Of(row.in);
        const bool changed = RemoveFileSpec(path);
        EXPECT_EQ(Narrow(path.c_str()), Narrow(row.out)) << "RemoveFileSpec(\"" << Narrow(row.in) << "\")";
        EXPECT_EQ(changed, row.changed) << "RemoveFileSpec(\"" << Narrow(row.in) << "\") result";
    }
}

TEST(PathText, CombinePath) {
    struct Row {
        Text directory;
        Text part;
        const wchar_t* before;  // what the result string held
        const wchar_t* out;
    };
    const Row rows[] = {
        {{L"C:\\a"}, {L"ProgramData"}, L"", L"C:\\a\\ProgramData"},
        {{L"C:\\a\\\\"}, {L"\\ProgramData"}, L"", L"C:\\a\\ProgramData"},
        {{L"C:\\"}, {L"ProgramData"}, L"", L"C:\\ProgramData"},
        {{L""}, {L"ProgramData"}, L"", L"\\ProgramData"},
        {{nullptr}, {L"ProgramData"}, L"old", L"\\ProgramData"},
        {{L"C:\\a"}, {L"\\\\"}, L"", L"C:\\a"},
        {{L"C:\\a"}, {L""}, L"", L"C:\\a"},
        {{L"C:\\a\\"}, {L""}, L"", L"C:\\a\\"},
        {{L"C:\\a"}, {nullptr}, L"old", L"C:\\a"},
        {{nullptr}, {nullptr}, L"old", L"old"},
        {{nullptr}, {L"\\"}, L"old", L""},
        {{L"\\\\srv\\share"}, {L"x\\y"}, L"", L"\\\\srv\\share\\x\\y"},
    };
    for (const Row& row : rows) {
        Path result = Of(row.before);
        EXPECT_TRUE(CombinePath(result, row.directory.value, row.part.value));
        EXPECT_EQ(Narrow(result.c_str()), Narrow(row.out))
            << "CombinePath(" << row.directory.Show() << ", " << row.part.Show() << ")";
    }
}

TEST(PathText, AppendPath) {
    struct Row {
        const wchar_t* path;
        Text part;
        const wchar_t* out;
        bool result;
    };
    const Row rows[] = {
        {L"C:\\Program Files\\App", {L"ProgramData"}, L"C:\\Program Files\\App\\ProgramData", true},
        {L"C:\\Program Files\\App\\", {L"ProgramData"}, L"C:\\Program Files\\App\\ProgramData", true},
        {L"", {L"ProgramData"}, L"\\ProgramData", true},
        {L"C:\\a", {nullptr}, L"C:\\a", false},
        {L"C:\\a", {L""}, L"C:\\a", true},
    };
    for (const Row& row : rows) {
        Path path = Of(row.path);
        const bool result = AppendPath(path, row.part.value);
        EXPECT_EQ(Narrow(path.c_str()), Narrow(row.out)) << "AppendPath(\"" << Narrow(row.path) << "\", " << row.part.Show() << ")";
        EXPECT_EQ(result, row.result) << "AppendPath(\"" << Narrow(row.path) << "\", " << row.part.Show() << ") result";
    }
}

TEST(PathText, IsUncPath) {
    struct Row {
        Text text;
        bool unc;
    };
    const Row rows[] = {
        {{nullptr}, false},
        {{L""}, false},
        {{L"\\\\server\\share"}, true},
        {{L"\\\\"}, true},
        {{L"\\\\.\\pipe"}, true},
        {{L"\\\\?\\UNC\\srv\\share"}, true},
        {{L"\\\\?\\unc\\srv"}, true},
        {{L"\\\\?\\C:\\a"}, false},
        {{L"\\\\?\\UN"}, false},
        {{L"\\\\?"}, false},
        {{L"\\a"}, false},
        {{L"C:\\a"}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsUncPath(row.text.value), row.unc) << "IsUncPath(" << row.text.Show() << ")";
}

TEST(PathText, IsAbsolutePath) {
    struct Row {
        Text text;
        bool absolute;
    };
    const Row rows[] = {
        {{L"C:\\App"}, true},
        {{L"z:\\"}, true},
        {{L"C:\\App\\"}, true},
        {{L"\\\\server\\share\\App"}, true},
        {{L"\\\\?\\C:\\App"}, true},
        {{L"\\\\?\\UNC\\srv\\share"}, true},
        {{L"\\\\.\\C:\\App"}, true},
        {{nullptr}, false},
        {{L""}, false},
        {{L"App"}, false},
        {{L"\\App"}, false},
        {{L"C:App"}, false},
        {{L"C:"}, false},
        {{L"1:\\App"}, false},
        {{L"%ProgramFiles%\\App"}, false},
        {{L"\\\\?x"}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsAbsolutePath(row.text.value), row.absolute) << "IsAbsolutePath(" << row.text.Show() << ")";
}

TEST(PathText, SlashesAsSeparators) {
    struct Row {
        const wchar_t* text;
        const wchar_t* after;
    };
    const Row rows[] = {
        {L"C:/Program Files/App", L"C:\\Program Files\\App"},
        {L"C:\\a/b\\", L"C:\\a\\b\\"},
        {L"//srv/share", L"\\\\srv\\share"},
        {L"\\\\?\\C:/a", L"\\\\?\\C:/a"},
        {L"", L""},
    };
    for (const Row& row : rows) {
        std::wstring text = row.text;
        SlashesAsSeparators(&text[0]);
        EXPECT_EQ(Narrow(text), Narrow(row.after)) << "SlashesAsSeparators(\"" << Narrow(row.text) << "\")";
    }
    SlashesAsSeparators(nullptr);
}

TEST(PathText, DirectoryPrefixLengths) {
    struct Row {
        const wchar_t* path;
        std::vector<const wchar_t*> prefixes;
    };
    const Row rows[] = {
        {L"C:\\A\\B", {L"C:", L"C:\\A", L"C:\\A\\B"}},
        {L"C:\\A\\B\\", {L"C:", L"C:\\A", L"C:\\A\\B"}},
        {L"C:\\a\\\\b", {L"C:", L"C:\\a", L"C:\\a\\", L"C:\\a\\\\b"}},
        {L"\\\\srv\\x", {L"", L"\\", L"\\\\srv", L"\\\\srv\\x"}},
        {L"\\ProgramData", {L"", L"\\ProgramData"}},
        {L"name", {L"name"}},
        {L"\\", {L""}},
        {L"", {}},
    };
    for (const Row& row : rows) {
        const Path path = Of(row.path);
        std::vector<std::string> got, want;
        DirectoryPrefixLengths prefixes(path);
        for (size_t length = 0; prefixes.Next(length);)
            got.push_back(Narrow(std::wstring(path.c_str()).substr(0, length)));
        for (const wchar_t* prefix : row.prefixes) want.push_back(Narrow(prefix));
        EXPECT_EQ(got, want) << "DirectoryPrefixLengths(\"" << Narrow(row.path) << "\")";
    }
}
