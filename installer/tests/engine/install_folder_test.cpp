/*
 * Checks how the install folder is derived, once from a folder the user names and once from the
 * local application data folder. The second function asks a callback whether a file exists, so a
 * set of paths takes the place of the disk.
 */
#include "engine/folders/install_folder.hpp"

#include <gtest/gtest.h>

#include <set>

namespace kavrel {
namespace {

TEST(InstallFolder, NormalizesAFolderThatAUserNamed) {
    // The product folder is appended unless the last name already is the current or the earlier
    // product name in any ASCII letter case. The whole name must match, so "Kavrel Plenara 2"
    // still gets a subfolder. Accepted paths come back unchanged, trailing separator included.
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\Apps", "D:\\Apps\\Kavrel Plenara"},
        {"D:\\Apps\\", "D:\\Apps\\Kavrel Plenara"},
        {"D:\\Apps\\kavrel plenara", "D:\\Apps\\kavrel plenara"},
        {"D:\\Apps\\KAVREL ATELO\\", "D:\\Apps\\KAVREL ATELO\\"},
        {"D:/Apps/Kavrel Plenara", "D:/Apps/Kavrel Plenara"},
        {"D:\\Apps\\Kavrel Plenara 2", "D:\\Apps\\Kavrel Plenara 2\\Kavrel Plenara"},
        {"D:\\Apps\\Kavrel Plenara\\..", "D:\\Apps\\Kavrel Plenara\\..\\Kavrel Plenara"},
        {"D:\\", "D:\\Kavrel Plenara"},
        {"D:", "D:Kavrel Plenara"},
        {"\\\\server\\share", "\\\\server\\share\\Kavrel Plenara"},
        {"", "Kavrel Plenara"},
        // Only ASCII letters fold: a non-ASCII look-alike is another name.
        {"D:\\Kavrel Plenára", "D:\\Kavrel Plenára\\Kavrel Plenara"},
    };
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(normalize_install_folder(given), expected) << given;
    }
}

TEST(InstallFolder, DefaultFolderPrefersTheEarlierInstallation) {
    std::set<std::string> files;
    // The set is captured by reference, so the path inserted further down changes the answer of
    // the second call.
    const auto is_file = [&](const std::string& path) { return files.count(path) > 0; };
    const std::string local = "C:\\Users\\ana\\AppData\\Local";
    EXPECT_EQ(default_install_folder_under(local, is_file),
              "C:\\Users\\ana\\AppData\\Local\\Programs\\Kavrel Plenara");
    files.insert("C:\\Users\\ana\\AppData\\Local\\Programs\\Kavrel Atelo\\kavrel-atelo.exe");
    EXPECT_EQ(default_install_folder_under(local, is_file),
              "C:\\Users\\ana\\AppData\\Local\\Programs\\Kavrel Atelo");
    // The temporary folder ends in a separator: no doubled separator before Programs.
    EXPECT_EQ(default_install_folder_under("C:\\Users\\ana\\AppData\\Local\\Temp\\", is_file),
              "C:\\Users\\ana\\AppData\\Local\\Temp\\Programs\\Kavrel Plenara");
}

}  // namespace
}  // namespace kavrel
