/*
 * Checks the text of the installed list and the size summed over listed files, the latter on real
 * files in a temporary folder.
 */
#include "engine/install/installed_list.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kavrel {
namespace {

TEST(InstalledList, OneLineFeedEndedPathPerEntryInOrder) {
    EXPECT_EQ(installed_list_text({}), "");
    EXPECT_EQ(installed_list_text(
                  {"kavrel-atelo.exe", "licencas\\zlib.txt", "ação.txt", "desinstalar.exe"}),
              "kavrel-atelo.exe\nlicencas\\zlib.txt\nação.txt\ndesinstalar.exe\n");
}

TEST(InstalledList, SizeAddsListedFilesAndDropsTheRemainder) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "installed-size";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "sub");
    std::ofstream(folder / "a.bin") << std::string(1500, 'a');
    std::ofstream(folder / "sub" / "b.bin") << std::string(1600, 'b');
    // Counting this file as well would give 8100 bytes and so 7 KiB in the first check.
    std::ofstream(folder / "unlisted.bin") << std::string(5000, 'c');
    // 3100 bytes: 3 KiB; a missing file counts 0.
    EXPECT_EQ(installed_size_kib(folder.string(), {"a.bin", "sub\\b.bin", "missing.bin"}), 3u);
    // 1500 / 1024 drops to 1. Rounding each file down before adding would make the first check 1 +
    // 1 = 2 instead of 3.
    EXPECT_EQ(installed_size_kib(folder.string(), {"a.bin"}), 1u);
    EXPECT_EQ(installed_size_kib(folder.string(), {}), 0u);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kavrel
