/*
 * Checks, on strings alone, how the text of a removal list becomes deletions: it is split into
 * lines, each line is joined to the install folder, and the results that may be deleted are picked
 * out. Splitting and joining have tables of their own before listed_removals is tested as a whole,
 * so a failing table shows which stage changed.
 */
#include <gtest/gtest.h>

#include "engine/removal/removal_list.hpp"

namespace kavrel {
namespace {

// A line ends at "\n", and a single "\r" just before it is dropped too, so "a\r\r\n" gives "a\r".
// Text after the last "\n" counts as a line when there is some: "\n" gives one empty line, ""
// gives none.
TEST(RemovalList, Lines) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\nb\r", {"a", "b\r"}},  // a last line without "\n" is used whole
        {"a\r\r\n", {"a\r"}},
        {"\n", {""}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) {
        const auto lines = list_lines(text);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), expected) << text;
    }
}

// A line with its own drive or share replaces the folder, even the drive-relative "D:x". One that
// starts with a separator keeps just the folder's root, which for a share is "\\srv\share".
// Separators are not normalized: "/x" gives "C:/x".
TEST(RemovalList, PushPath) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"C:\\K", "a\\b.txt", "C:\\K\\a\\b.txt"},
        {"C:\\K\\", "a.txt", "C:\\K\\a.txt"},
        {"C:\\K", "D:\\x", "D:\\x"},
        {"C:\\K", "D:x", "D:x"},
        {"C:\\K", "\\\\srv\\share\\x", "\\\\srv\\share\\x"},
        {"C:\\K", "\\x", "C:\\x"},
        {"C:\\K", "/x", "C:/x"},
        {"\\\\srv\\share\\K", "\\x", "\\\\srv\\share\\x"},
    };
    for (const auto& [folder, line, expected] : cases) {
        EXPECT_EQ(push_path(folder, line), expected) << folder << " + " << line;
    }
}

// What the list asks for in C:\P\Kavrel Plenara: each line deleted (with the folder to try
// afterwards) or skipped.
TEST(RemovalList, LinesDeletedOrSkipped) {
    const std::string folder = "C:\\P\\Kavrel Plenara";
    struct Case {
        const char* line;
        std::optional<std::string> path;  // none: skipped
        std::optional<std::string> emptied_folder;
    };
    // Lines containing ".." are skipped by their text, not by where they lead: "a\..\x.txt" would
    // stay inside the folder, and "a..b.txt" is an ordinary name, yet neither is deleted.
    const Case cases[] = {
        {"kavrel-atelo.exe", folder + "\\kavrel-atelo.exe", std::nullopt},
        {"dados\\a.txt", folder + "\\dados\\a.txt", folder + "\\dados"},
        {"a\\b\\c.txt", folder + "\\a\\b\\c.txt", folder + "\\a\\b"},  // one level only
        {"dados/a.txt", folder + "\\dados/a.txt", folder + "\\dados"},
        {"C:\\P\\Kavrel Plenara\\x.txt", folder + "\\x.txt", std::nullopt},  // absolute inside
        {"", std::nullopt, std::nullopt},
        {"desinstalar.exe", std::nullopt, std::nullopt},
        {"C:\\P\\outra\\x.txt", std::nullopt, std::nullopt},
        {"\\P\\Kavrel Plenara\\x.txt", "C:\\P\\Kavrel Plenara\\x.txt", std::nullopt},
        {"\\x.txt", std::nullopt, std::nullopt},
        {"D:x.txt", std::nullopt, std::nullopt},
        {"..\\x.txt", std::nullopt, std::nullopt},
        {"a\\..\\..\\x.txt", std::nullopt, std::nullopt},
        {"a\\..\\x.txt", std::nullopt, std::nullopt},
        {"a..b.txt", std::nullopt, std::nullopt},
        {"c:\\p\\kavrel plenara\\x.txt", std::nullopt, std::nullopt},  // names compare exactly
        // The folder itself never counts, so its parent is never tried.
        {".", std::nullopt, std::nullopt},
        {".\\", std::nullopt, std::nullopt},
        {"C:\\P\\Kavrel Plenara", std::nullopt, std::nullopt},
        {"C:\\P\\Kavrel Plenara\\", std::nullopt, std::nullopt},
        {"\\P\\Kavrel Plenara", std::nullopt, std::nullopt},
        {".\\a.txt", folder + "\\.\\a.txt", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto removals = listed_removals(folder, std::string(c.line) + "\n");
        if (!c.path) {
            EXPECT_TRUE(removals.empty()) << c.line;
            // Goes on before removals[0] is read, which an empty result does not have.
            continue;
        }
        ASSERT_EQ(removals.size(), 1u) << c.line;
        EXPECT_EQ(removals[0].path, *c.path) << c.line;
        EXPECT_EQ(removals[0].emptied_folder, c.emptied_folder) << c.line;
    }
}

TEST(RemovalList, KeepsListOrderAndAcceptsCrLf) {
    const auto removals =
        listed_removals("C:\\K\\", "b.txt\r\ndesinstalar.exe\r\n\r\nd\\a.txt\r\nd\\b.txt");
    // Five lines leave three removals: the uninstaller and the blank line drop out. The folder's
    // trailing separator is not doubled in the paths.
    ASSERT_EQ(removals.size(), 3u);
    EXPECT_EQ(removals[0].path, "C:\\K\\b.txt");
    EXPECT_EQ(removals[1].path, "C:\\K\\d\\a.txt");
    EXPECT_EQ(removals[2].path, "C:\\K\\d\\b.txt");
    EXPECT_EQ(removals[2].emptied_folder, "C:\\K\\d");
}

}  // namespace
}  // namespace kavrel
