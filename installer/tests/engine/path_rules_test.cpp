/*
 * Pins down the path rules as plain text cases, with no file system involved in the expectations.
 * Splitting a path into components is checked first, through a compact notation; the later tests
 * cover last name, joining, parent, absoluteness and comparison, whose results follow the same
 * division into prefix, root and names.
 */
#include "engine/paths/path_rules.hpp"

#include <gtest/gtest.h>

namespace kavrel {
namespace {

// Writes the components in a short form that the table below can hold: "C:rel\\x" becomes
// P(C:)[rel][x], and the missing R shows that the path has no root.
std::string describe(std::string_view path) {
    std::string out;
    for (const auto& component : path_components(path)) {
        switch (component.kind) {
            case PathComponent::Kind::Prefix: out += "P(" + std::string(component.text) + ")"; break;
            case PathComponent::Kind::Root: out += "R"; break;
            case PathComponent::Kind::CurrentFolder: out += "."; break;
            case PathComponent::Kind::ParentFolder: out += ".."; break;
            case PathComponent::Kind::Name: out += "[" + std::string(component.text) + "]"; break;
        }
    }
    return out;
}

TEST(PathRules, SplitsIntoComponents) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Users\\ana", "P(C:)R[Users][ana]"},
        {"C:", "P(C:)"},
        {"C:rel\\x", "P(C:)[rel][x]"},
        {"D:/Apps//Kavrel Plenara/", "P(D:)R[Apps][Kavrel Plenara]"},
        {"\\\\server\\share\\dir", "P(\\\\server\\share)R[dir]"},
        {"\\\\server\\share", "P(\\\\server\\share)"},
        {"\\\\?\\C:\\x", "P(\\\\?\\C:)R[x]"},
        {"\\\\?\\UNC\\srv\\sh\\x", "P(\\\\?\\UNC\\srv\\sh)R[x]"},
        {"\\\\.\\COM1", "P(\\\\.\\COM1)"},
        {"\\top", "R[top]"},
        {".\\a\\.\\b", ".[a][b]"},
        {"a\\..\\b", "[a]..[b]"},
        {"C:\\.\\a", "P(C:)R[a]"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(describe(path), expected) << path;
}

TEST(PathRules, LastName) {
    // A trailing separator or "." is skipped, but ".." is not a name, so "a\\.." has none, just
    // like a bare drive or share.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"D:\\Apps\\", "Apps"},       {"D:\\Apps\\.", "Apps"},  {"D:\\Apps", "Apps"},
        {"C:\\", std::nullopt},       {"C:", std::nullopt},     {"\\\\server\\share", std::nullopt},
        {"", std::nullopt},           {"a\\..", std::nullopt},  {"relative", "relative"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(last_name(path), expected) << path;
}

TEST(PathRules, Join) {
    // A separator is added only where it is needed. After "D:" it would change the meaning, since
    // "D:x" is relative to the drive's current folder and "D:\\x" is not.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"D:\\Apps", "x", "D:\\Apps\\x"}, {"D:\\Apps\\", "x", "D:\\Apps\\x"},
        {"D:/Apps/", "x", "D:/Apps/x"},   {"D:", "x", "D:x"},
        {"", "x", "x"},                   {"\\\\server\\share", "x", "\\\\server\\share\\x"},
        {"D:\\a\\..", "x", "D:\\a\\..\\x"},
    };
    for (const auto& [path, name, expected] : cases) EXPECT_EQ(join_path(path, name), expected) << path;
}

TEST(PathRules, Parent) {
    // "x.exe" has an empty parent, while a bare root or prefix has none at all; callers must tell
    // the two apart. A root keeps its separator, so "C:\\x.exe" gives "C:\\" and not "C:".
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"C:\\Users\\ana\\AppData\\Local\\Programs\\Kavrel Plenara\\desinstalar.exe",
         "C:\\Users\\ana\\AppData\\Local\\Programs\\Kavrel Plenara"},
        {"C:\\x.exe", "C:\\"},
        {"C:\\dir\\", "C:\\"},
        {"\\\\server\\share\\x.exe", "\\\\server\\share\\"},
        {"C:\\", std::nullopt},
        {"C:", std::nullopt},
        {"\\\\server\\share", std::nullopt},
        {"", std::nullopt},
        {"x.exe", ""},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(parent_path(path), expected) << path;
}

TEST(PathRules, AbsolutePaths) {
    EXPECT_TRUE(is_absolute_path("C:\\x"));
    EXPECT_TRUE(is_absolute_path("C:/"));
    EXPECT_TRUE(is_absolute_path("\\\\server\\share"));
    EXPECT_TRUE(is_absolute_path("\\\\?\\C:\\x"));
    // A drive alone is not enough, and neither is a leading separator without a drive: both still
    // depend on the process's current folder or drive.
    EXPECT_FALSE(is_absolute_path("D:Kavrel Plenara"));
    EXPECT_FALSE(is_absolute_path("\\top"));
    EXPECT_FALSE(is_absolute_path("apps\\Kavrel Plenara"));
    EXPECT_FALSE(is_absolute_path(""));
}

TEST(PathRules, ComparesComponentByComponent) {
    EXPECT_TRUE(path_starts_with("C:\\Apps\\K\\a.txt", "C:\\Apps\\K"));
    EXPECT_TRUE(path_starts_with("C:/Apps//K/a.txt", "C:\\Apps\\K\\"));
    EXPECT_TRUE(path_starts_with("c:\\Apps\\K\\a.txt", "C:\\Apps\\K"));  // drive letter case
    // As plain text the first path does start with the second; comparing whole components keeps
    // the sibling folder Kx out.
    EXPECT_FALSE(path_starts_with("C:\\Apps\\Kx\\a.txt", "C:\\Apps\\K"));
    // Names are case-sensitive by default, although the drive letter above was not; ignoring case
    // must be asked for.
    EXPECT_FALSE(path_starts_with("C:\\apps\\k\\a.txt", "C:\\Apps\\K"));
    EXPECT_TRUE(path_starts_with("C:\\apps\\k\\a.txt", "C:\\Apps\\K", LetterCase::Insensitive));
    EXPECT_TRUE(same_path("C:\\Apps\\K\\", "C:\\Apps\\K"));
    EXPECT_FALSE(same_path("C:\\Apps\\K\\a", "C:\\Apps\\K"));
    EXPECT_TRUE(same_path("C:\\APPS\\K\\DESINSTALAR.EXE", "c:/Apps/k/desinstalar.exe",
                          LetterCase::Insensitive));
}

}  // namespace
}  // namespace kavrel
