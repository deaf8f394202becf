/*
 * Runs the folder functions against the real system: known folders, files on disk, the running
 * executable, the current directory and system error texts. The default folder depends on what
 * lies on disk at the time of the call, so the test that creates the earlier installation also
 * removes it again.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/files/file_system.hpp"
#include "engine/folders/install_folder.hpp"
#include "engine/folders/known_folders.hpp"
#include "engine/paths/path_rules.hpp"
#include "engine/common/win32_text.hpp"

namespace kavrel {
namespace {

TEST(InstallFolderWine, DefaultFolderIsUnderLocalAppData) {
    const auto local = known_folder_path(KnownFolder::LocalAppData);
    ASSERT_TRUE(local);
    // The comparison is case-sensitive, and Wine spells this folder "users" in lower case.
    EXPECT_EQ(local->rfind("C:\\users\\", 0), 0u) << *local;
    EXPECT_EQ(default_install_folder(), *local + "\\Programs\\Kavrel Plenara");
}

TEST(InstallFolderWine, SwitchesToTheEarlierFolderWhenItHoldsTheProgram) {
    const std::string programs = *known_folder_path(KnownFolder::LocalAppData) + "\\Programs";
    const std::string earlier = programs + "\\Kavrel Atelo";
    const std::string program = earlier + "\\kavrel-atelo.exe";
    // Programs may already exist, so the result is ignored; the next line fails if it could not be
    // made.
    CreateDirectoryW(to_wide(programs).c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryW(to_wide(earlier).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);

    // The folder alone, or a folder named like the program, does not count.
    EXPECT_EQ(default_install_folder(), programs + "\\Kavrel Plenara");
    ASSERT_TRUE(CreateDirectoryW(to_wide(program).c_str(), nullptr));
    EXPECT_EQ(default_install_folder(), programs + "\\Kavrel Plenara");
    // The folder has to go first, or CREATE_NEW below would fail on the name.
    RemoveDirectoryW(to_wide(program).c_str());

    HANDLE file = CreateFileW(to_wide(program).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_EQ(default_install_folder(), earlier);

    // The file goes before its folder, because RemoveDirectoryW removes only empty folders. The
    // last check shows that the choice is made afresh on each call.
    DeleteFileW(to_wide(program).c_str());
    RemoveDirectoryW(to_wide(earlier).c_str());
    EXPECT_EQ(default_install_folder(), programs + "\\Kavrel Plenara");
}

TEST(InstallFolderWine, OwnFolderHoldsTheRunningExecutable) {
    const auto executable = running_executable_path();
    ASSERT_TRUE(executable.ok());
    const auto folder = own_install_folder();
    ASSERT_TRUE(folder);
    // Folder and file name joined must give back the executable's path exactly.
    EXPECT_EQ(join_path(*folder, *last_name(executable.value())), executable.value());
    EXPECT_TRUE(path_exists(*folder));
    EXPECT_FALSE(is_existing_file(*folder));
}

TEST(InstallFolderWine, RelativeFoldersBecomeAbsolute) {
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_EQ(absolute_path("apps\\Kavrel Plenara"), join_path(from_wide(current), "apps\\Kavrel Plenara"));
    EXPECT_EQ(absolute_path("D:\\Apps\\KAVREL ATELO\\"), "D:\\Apps\\KAVREL ATELO\\");
    // "D:name" depends on the current folder of drive D, so only the form of the result is
    // checked.
    EXPECT_TRUE(is_absolute_path(absolute_path("D:Kavrel Plenara")));
}

TEST(InstallFolderWine, SystemErrorsCarryTheSystemsMessage) {
    const SystemError error = system_error(ERROR_ACCESS_DENIED);
    EXPECT_EQ(error.code, 5u);
    EXPECT_FALSE(error.message.empty());
    // Windows ends its message texts with a line break. Left in, it would push " (os error 5)"
    // onto a line of its own.
    EXPECT_NE(error.message.back(), '\n');
    EXPECT_EQ(system_error_text(error), error.message + " (os error 5)");
}

}  // namespace
}  // namespace kavrel
