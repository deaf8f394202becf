/*
 * Checks how names with either kind of slash become relative Windows paths, and which names are
 * refused. Tables pair each input with the path safe_relative_path should return, or with no value
 * for a refusal. Single components are also put straight to is_valid_windows_name, up to the limit
 * of 255 UTF-16 units.
 */
#include "engine/install/safe_relative_path.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kavrel {
namespace {

struct Case {
    std::string name;
    // No value means refused; an empty string is an accepted name with no components left, as for
    // "./".
    std::optional<std::string> relative;
};

TEST(SafeRelativePath, FollowsTheComponentRules) {
    // ".." drops the component before it: "a/b/../../c" loses b, then a, and leaves "c", while the
    // second ".." of "a/../../x" has nothing to drop and the name is refused. A drive or device
    // prefix is stripped at the front only, so "C:x" gives "x" but "x/y:z" is refused.
    const Case cases[] = {
        {"kavrel-atelo.exe", "kavrel-atelo.exe"},
        {"licencas/zlib.txt", "licencas\\zlib.txt"},
        {"licencas\\zlib.txt", "licencas\\zlib.txt"},
        {"a//b/", "a\\b"},
        {"./a/./b", "a\\b"},
        {"a/../b", "b"},
        {"a/b/../../c", "c"},
        {"../x", std::nullopt},
        {"..\\x", std::nullopt},
        {"a/../../x", std::nullopt},
        {"..", std::nullopt},
        {"/etc/passwd", "etc\\passwd"},
        {"\\x", "x"},
        {"C:/Windows/win.ini", "Windows\\win.ini"},
        {"C:x", "x"},
        {"a:b", "b"},
        {"\\\\server\\share\\x", "x"},
        {"\\\\?\\C:\\x", "x"},
        {"\\\\.\\COM1\\x", "x"},
        {"x/C:/y", std::nullopt},
        {"x/y:z", std::nullopt},
        {"a/", "a"},
        {"./", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(safe_relative_path(c.name), c.relative) << c.name;
    }
}

TEST(SafeRelativePath, RefusesANameWithANul) {
    // The explicit length keeps the NUL inside the string; built from the literal alone it would
    // stop at "a".
    EXPECT_EQ(safe_relative_path(std::string("a\0b", 3)), std::nullopt);
    EXPECT_EQ(safe_relative_path(std::string("a/\0", 3)), std::nullopt);
}

TEST(SafeRelativePath, RefusesInvalidWindowsNames) {
    const char* refused[] = {
        "CON",           "con",        "Con.txt",  "PRN",       "aux.h",     "NUL",
        "nul.tar.gz",    "COM1",       "com9.log", "LPT1",      "lpt9",      "COM\u00B9",
        "lpt\u00B2.txt", "COM\u00B3",  "NUL .txt", "a<b",       "a>b",       "a\"b",
        "a|b",           "a?b",        "a*b",      "trailing.", "trailing ", "...",
        "tab\there",     "line\nfeed", "del\x7f",  "c1\u0085",
    };
    for (const char* name : refused) {
        EXPECT_FALSE(is_valid_windows_name(name)) << name;
        // Behind "dir/" the name is a later component, which shows that the check is not limited
        // to the first one.
        EXPECT_EQ(safe_relative_path(std::string("dir/") + name), std::nullopt) << name;
    }
    const char* accepted[] = {
        "COM",      "COM0",      "COM10",  "LPT", "CONSOLE",  "con-fig", "xCON",
        "NULL.txt", "COM\u2074", ".velho", "a b", "ação.txt", "日本語",  "a.b.c",
    };
    for (const char* name : accepted) EXPECT_TRUE(is_valid_windows_name(name)) << name;
}

TEST(SafeRelativePath, CountsLengthInUtf16Units) {
    EXPECT_TRUE(is_valid_windows_name(std::string(255, 'a')));
    EXPECT_FALSE(is_valid_windows_name(std::string(256, 'a')));
    // "ç" is two bytes in UTF-8 but one unit in UTF-16; "😀" is four bytes and two units.
    std::string wide;
    for (int i = 0; i < 255; ++i) wide += "ç";
    EXPECT_TRUE(is_valid_windows_name(wide));
    std::string pairs;
    for (int i = 0; i < 127; ++i) pairs += "😀";
    // 127 pairs make 254 units, so "a" reaches the limit of 255 and "ab" passes it.
    EXPECT_TRUE(is_valid_windows_name(pairs + "a"));
    EXPECT_FALSE(is_valid_windows_name(pairs + "ab"));
}

}  // namespace
}  // namespace kavrel
