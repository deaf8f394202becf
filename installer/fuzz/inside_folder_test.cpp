/*
 * Pins both answers of the path judge, then checks that a bad archive entry really stops the
 * process. The refused paths each differ from an accepted form in one respect, so a failure points
 * at the rule that broke.
 */
#include "inside_folder.hpp"

#include <gtest/gtest.h>

namespace kavrel::fuzz {
namespace {

// A judge that lets an escape pass would turn every fuzz run green.
TEST(InsideFolder, JudgesWhereAPathLeads) {
    constexpr std::string_view drive = "C:\\Users\\ana\\Kavrel Plenara";
    constexpr std::string_view share = "\\\\server\\share\\Kavrel Plenara";
    EXPECT_TRUE(lies_inside(drive, "C:\\Users\\ana\\Kavrel Plenara\\a\\b.txt", Inside::Strictly));
    // Case, "/" for "\", a doubled separator and "." must all make no difference.
    EXPECT_TRUE(lies_inside(drive, "c:/users//ana/./kavrel plenara/x", Inside::Strictly));
    EXPECT_TRUE(lies_inside(share, "//SERVER/share/Kavrel Plenara/x", Inside::Strictly));
    EXPECT_TRUE(lies_inside(drive, "C:\\Users\\ana\\Kavrel Plenara\\", Inside::OrSame));

    // "." is dropped, which leaves the folder itself: enough for OrSame, not for Strictly.
    EXPECT_FALSE(lies_inside(drive, "C:\\Users\\ana\\Kavrel Plenara\\.", Inside::Strictly));
    EXPECT_FALSE(lies_inside(drive, "C:\\Users\\ana\\Kavrel Plenara\\a\\..", Inside::OrSame));
    EXPECT_FALSE(lies_inside(drive, "C:\\Users\\ana\\Kavrel Plenara\\..\\x", Inside::Strictly));
    // Fails if names are ever matched as text prefixes.
    EXPECT_FALSE(lies_inside(drive, "C:\\Users\\ana\\Kavrel Plenara2\\x", Inside::Strictly));
    EXPECT_FALSE(lies_inside(drive, "D:\\Users\\ana\\Kavrel Plenara\\x", Inside::Strictly));
    // No separator after the colon, so locate finds no prefix.
    EXPECT_FALSE(lies_inside(drive, "C:Users\\ana\\Kavrel Plenara\\x", Inside::Strictly));
    EXPECT_FALSE(lies_inside(drive, "\\Users\\ana\\Kavrel Plenara\\x", Inside::Strictly));
    EXPECT_FALSE(lies_inside(drive, "\\\\?\\C:\\Users\\ana\\Kavrel Plenara\\x", Inside::Strictly));
    EXPECT_FALSE(lies_inside(share, "\\\\server\\other\\Kavrel Plenara\\x", Inside::Strictly));
    // The doubled separator leaves the share name empty.
    EXPECT_FALSE(lies_inside(share, "\\\\server\\\\share\\Kavrel Plenara\\x", Inside::Strictly));
}

TEST(InsideFolder, StopsAtAnEntryThatLeaves) {
    expect_entry_inside("a/b.txt", "a\\b.txt", false);
    expect_entry_inside("/", "", true);
    // EXPECT_DEATH runs the call in a child process and matches the pattern against its stderr, so
    // the patterns here depend on the wording of the findings.
    EXPECT_DEATH(expect_entry_inside("../x", "..\\x", false), "leaves the install folder");
    EXPECT_DEATH(expect_entry_inside("x/", "a\\..", true), "leaves the install folder");
    EXPECT_DEATH(expect_entry_inside("/x", "\\x", false), "single separators");
    EXPECT_DEATH(expect_entry_inside("C:x", "C:x", false), "drive");
}

}  // namespace
}  // namespace kavrel::fuzz
