// The install step against files that other handles hold, read-only files and things in the way,
// on Windows' own file system rules.

#include <gtest/gtest.h>

#include "engine/install/install_package.hpp"
#include "engine/paths/path_rules.hpp"
#include "test_package.hpp"
#include "win32_test_folder.hpp"

namespace kavrel {
namespace {

using testing::exists;
using testing::HeldFile;
using testing::make_package;
using testing::read_text;
using testing::TestFolder;
using testing::write_text;

StepResult install(const std::vector<std::uint8_t>& package, const std::string& folder) {
    return install_package(
        package, folder, false, [](float) {},
        [](const std::string&, bool, std::uint64_t) { return StepResult::success(); });
}

std::string in_use_message(const std::string& path) {
    return path + " está em uso. Feche o Kavrel Plenara e tente de novo.";
}

class InstallInUse : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = folder_ / "kavrel-atelo.exe";
        write_text(program_, "old program");
    }

    TestFolder folder_;
    std::string program_;
    const std::vector<std::uint8_t> package_ = make_package({{"kavrel-atelo.exe", "new program"}});
};

TEST_F(InstallInUse, FileThatCanBeRenamedIsMovedAside) {
    // Held like a running program: no writing by others, renaming allowed.
    HeldFile running(program_, FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_TRUE(running.valid());
    const auto result = install(package_, folder_.path());
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(read_text(program_), "new program");
    EXPECT_EQ(read_text(program_ + ".velho"), "old program");
    EXPECT_EQ(read_text(folder_ / "instalados.txt"), "kavrel-atelo.exe\ndesinstalar.exe\n");
    // The next run deletes the aside copy once nothing holds it.
    running.close();
    ASSERT_TRUE(install(package_, folder_.path()).ok());
    EXPECT_FALSE(exists(program_ + ".velho"));
}

TEST_F(InstallInUse, FileThatCannotBeRenamedGivesTheInUseMessage) {
    HeldFile locked(program_, FILE_SHARE_READ);
    ASSERT_TRUE(locked.valid());
    EXPECT_EQ(install(package_, folder_.path()).message(), in_use_message(program_));
    locked.close();
    EXPECT_EQ(read_text(program_), "old program");
    EXPECT_FALSE(exists(folder_ / "instalados.txt"));
}

TEST_F(InstallInUse, EarlierAsideCopyStillInUseGivesTheInUseMessage) {
    HeldFile running(program_, FILE_SHARE_READ | FILE_SHARE_DELETE);
    write_text(program_ + ".velho", "older program");
    HeldFile older(program_ + ".velho", FILE_SHARE_READ);
    EXPECT_EQ(install(package_, folder_.path()).message(), in_use_message(program_));
    older.close();
    running.close();
    EXPECT_EQ(read_text(program_ + ".velho"), "older program");
}

TEST_F(InstallInUse, ReadOnlyFileIsMovedAsideAndReplaced) {
    SetFileAttributesW(to_wide(program_).c_str(), FILE_ATTRIBUTE_READONLY);
    const auto result = install(package_, folder_.path());
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(read_text(program_), "new program");
}

TEST_F(InstallInUse, FolderInTheWayOfAFileIsMovedAsideWhole) {
    // Opening a folder for writing is refused like a file in use; the folder then takes the
    // aside name with its content, and the file is written in its place.
    CreateDirectoryW(to_wide(folder_ / "LEIA-ME.txt").c_str(), nullptr);
    write_text(folder_ / "LEIA-ME.txt\\notas.txt", "notes");
    const auto result = install(make_package({{"LEIA-ME.txt", "leia"}}), folder_.path());
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(read_text(folder_ / "LEIA-ME.txt"), "leia");
    EXPECT_EQ(read_text(folder_ / "LEIA-ME.txt.velho\\notas.txt"), "notes");
    // Old copies are deleted as files only: the folder stays on the next run.
    ASSERT_TRUE(install(make_package({{"LEIA-ME.txt", "leia"}}), folder_.path()).ok());
    EXPECT_EQ(read_text(folder_ / "LEIA-ME.txt.velho\\notas.txt"), "notes");
}

TEST_F(InstallInUse, FileInTheWayOfAFolder) {
    write_text(folder_ / "licencas", "a file");
    const auto result = install(make_package({{"licencas/zlib.txt", "z"}}), folder_.path());
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.message().find("(os error"), std::string::npos) << result.message();
    EXPECT_EQ(read_text(folder_ / "licencas"), "a file");
}

TEST(InstallSelfCopy, UninstallerRunningUnderAnotherSpellingIsNotCopiedOntoItself) {
    // The install folder beside this executable (same drive), holding it as "desinstalar.exe".
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::string folder = join_path(
        *parent_path(from_wide(self)), "kavrel-self-copy-" + std::to_string(GetCurrentProcessId()));
    CreateDirectoryW(to_wide(folder).c_str(), nullptr);
    const std::string uninstaller = join_path(folder, "desinstalar.exe");
    const bool linked = CreateHardLinkW(to_wide(uninstaller).c_str(), self, nullptr);
    // The folder as a user may type it: other letter case, "/" separators.
    std::string spelled = folder;
    for (char& c : spelled) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c == '\\') c = '/';
    }
    const auto result =
        linked ? install(make_package({{"a.txt", "a"}}), spelled) : StepResult::success();
    const std::string list = read_text(join_path(folder, "instalados.txt"));
    for (const char* name : {"a.txt", "instalados.txt", "desinstalar.exe"}) {
        DeleteFileW(to_wide(join_path(folder, name)).c_str());
    }
    RemoveDirectoryW(to_wide(folder).c_str());
    if (!linked) GTEST_SKIP() << "no hard links here";
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(list, "a.txt\ndesinstalar.exe\n");
}

}  // namespace
}  // namespace kavrel
