/*
 * Runs the whole install step on a POSIX file system and checks the files, the list, the progress
 * values and the integration call. Each test goes through the fixture's install, which hands
 * install_package two callables that record into the fixture's members. The expected order is:
 * package checked, folder created, entries written with progress, uninstaller and list written,
 * integration called, 1.0 reported. The running test program stands for the installer, so its own
 * executable is what gets copied as desinstalar.exe.
 */
#include "engine/install/install_package.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_package.hpp"

namespace kavrel {
namespace {

namespace fs = std::filesystem;
using testing::make_package;
using testing::PackageEntry;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened gives an empty string, so a comparison with non-empty text also
    // proves that the file exists.
    text << in.rdbuf();
    return text.str();
}

// One install run into a fresh folder under a private temporary root, recording what the step
// handed to its progress callable and to the integration.
class InstallPackage : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name keeps the roots of different tests apart; clearing it first removes what
        // an interrupted run left.
        root_ = fs::path(::testing::TempDir()) /
                ("install-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        // Deliberately not created here: the step has to make both levels, and one test checks
        // that a bad package leaves the folder absent.
        folder_ = root_ / "Programs" / "Kavrel Plenara";
    }
    void TearDown() override { fs::remove_all(root_); }

    // Only the progress is reset, so after a second run that never reaches the integration the
    // registered values are still those of the first.
    StepResult install(const std::vector<std::uint8_t>& package, bool desktop = true) {
        progress_.clear();
        return install_package(
            package, folder_.string(), desktop, [&](float value) { progress_.push_back(value); },
            [&](const std::string& folder, bool create_desktop_shortcut, std::uint64_t size_kib) {
                registered_folder_ = folder;
                registered_desktop_ = create_desktop_shortcut;
                registered_kib_ = size_kib;
                // The integration's result becomes the result of the step; a test sets it before
                // calling install.
                return register_result_;
            });
    }

    // Everything a test may touch lies below this folder, so a file found here but outside folder_
    // has escaped the install folder.
    fs::path root_;
    fs::path folder_;
    std::vector<float> progress_;
    std::string registered_folder_;
    bool registered_desktop_ = false;
    std::uint64_t registered_kib_ = 0;
    StepResult register_result_ = StepResult::success();
};

TEST_F(InstallPackage, WritesEveryFileTheListAndTheUninstaller) {
    const std::string program(5000, 'p');
    ASSERT_TRUE(install(make_package({{"kavrel-atelo.exe", program},
                                      {"licencas/zlib.txt", "zlib licence", true},
                                      {"LEIA-ME.txt", "leia"}}),
                        false)
                    .ok());
    EXPECT_EQ(read_text(folder_ / "kavrel-atelo.exe"), program);
    EXPECT_EQ(read_text(folder_ / "licencas" / "zlib.txt"), "zlib licence");
    EXPECT_EQ(read_text(folder_ / "instalados.txt"),
              "kavrel-atelo.exe\nlicencas\\zlib.txt\nLEIA-ME.txt\ndesinstalar.exe\n");
    // The running program (this test) was copied as the uninstaller.
    const auto uninstaller_size = fs::file_size(folder_ / "desinstalar.exe");
    // Equal size with the running executable shows that the copy is complete.
    EXPECT_EQ(uninstaller_size, fs::file_size("/proc/self/exe"));
    EXPECT_EQ(registered_folder_, folder_.string());
    EXPECT_FALSE(registered_desktop_);
    // 12 and 4 are the lengths of "zlib licence" and "leia". The bytes are added first and divided
    // once, so a single remainder is dropped, and instalados.txt itself is not counted.
    EXPECT_EQ(registered_kib_, (program.size() + 12 + 4 + uninstaller_size) / 1024);
    ASSERT_FALSE(progress_.empty());
    EXPECT_EQ(progress_.back(), 1.0f);
}

TEST_F(InstallPackage, ReportsProgressInThirtyTwoBitFloats) {
    std::vector<PackageEntry> entries;
    // Most fractions of 11 have no exact binary form, so a calculation in double precision or in
    // another order could differ in the last bit.
    for (int k = 1; k <= 11; ++k) entries.push_back({"f" + std::to_string(k), "x"});
    ASSERT_TRUE(install(make_package(entries)).ok());
    // The float nearest to 0.9, given by its bits: 1.8 times 2 to the power -1.
    const float ninety = std::bit_cast<float>(0x3F666666u);
    std::vector<float> expected;
    // Divide first, then multiply, all in float. For k = 11 the quotient is exactly 1, so the last
    // entry lands exactly on this value.
    for (int k = 1; k <= 11; ++k) expected.push_back(static_cast<float>(k) / 11.0f * ninety);
    expected.push_back(1.0f);
    EXPECT_EQ(progress_, expected);
    EXPECT_EQ(progress_[10], ninety);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(progress_[0]),
              std::bit_cast<std::uint32_t>(1.0f / 11.0f * ninety));
}

TEST_F(InstallPackage, DirectoryOnlyPackageListsOnlyTheUninstaller) {
    // Directory entries are created and counted in the progress, but they do not appear in the
    // list.
    ASSERT_TRUE(install(make_package({{"a/", ""}, {"a/b/", ""}, {"c/", ""}})).ok());
    EXPECT_TRUE(fs::is_directory(folder_ / "a" / "b"));
    EXPECT_TRUE(fs::is_directory(folder_ / "c"));
    EXPECT_EQ(read_text(folder_ / "instalados.txt"), "desinstalar.exe\n");
    EXPECT_EQ(progress_, (std::vector<float>{entry_progress(0, 3), entry_progress(1, 3),
                                             entry_progress(2, 3), 1.0f}));
}

TEST_F(InstallPackage, SkipsUnsafeNamesWithoutProgressAndWritesNothingOutside) {
    // The first seven names are skipped: three climb out, one has a drive inside, one is a device
    // name, and two end in a point or space, which Windows would strip. A leading "/" or "C:/" is
    // only cut off, so those two files land inside the folder.
    const auto package = make_package({
        {"../x", "climb"},
        {"..\\x", "climb"},
        {"a/../../x", "climb"},
        {"x/C:/y", "drive inside"},
        {"CON", "device"},
        {"trailing.", "point"},
        {"trailing ", "space"},
        {"/rooted.txt", "rooted"},
        {"C:/drive.txt", "drive"},
        {"ok.txt", "ok"},
    });
    // Skipped entries do not fail the step, and they still count in the total: the first value
    // reported is that of index 7 of 10, about 0.72.
    ASSERT_TRUE(install(package).ok());
    // Only the last three entries (indexes 7, 8, 9 of 10) are written and reported.
    EXPECT_EQ(progress_, (std::vector<float>{entry_progress(7, 10), entry_progress(8, 10),
                                             entry_progress(9, 10), 1.0f}));
    EXPECT_EQ(read_text(folder_ / "instalados.txt"),
              "rooted.txt\ndrive.txt\nok.txt\ndesinstalar.exe\n");
    std::vector<std::string> outside;
    for (const auto& item : fs::recursive_directory_iterator(root_)) {
        const auto relative = fs::relative(item.path(), folder_).string();
        // The parent "Programs" is above the folder by design and is exempt. A backslash is an
        // ordinary character here, so a file literally named "..\x" inside the folder would be
        // caught too.
        if (relative.rfind("..", 0) == 0 && item.path() != folder_.parent_path())
            outside.push_back(item.path());
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(outside.empty()) << outside.front();
}

TEST_F(InstallPackage, FailsOnBadPackagesWithTheirMessages) {
    const std::string text = "not a zip";
    const auto not_zip = install({text.begin(), text.end()});
    EXPECT_EQ(not_zip.message(), "pacote do instalador inválido: Not a zip archive");
    // A well-formed archive without entries, which must give a different message from a broken
    // one.
    const std::vector<std::uint8_t> empty = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0,
                                             0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(install(empty).message(), "este instalador foi gerado sem os arquivos do programa");
    EXPECT_FALSE(fs::exists(folder_)) << "no folder before the package is known to hold entries";
    EXPECT_TRUE(progress_.empty());
}

TEST_F(InstallPackage, BadCrcLeavesThePartFileAndNamesIt) {
    auto package =
        make_package({{"first.txt", "fine"}, {"bad.bin", "payload that will be damaged", true}});
    // The entry is stored, so its text appears unchanged in the package and can be found; flipping
    // one bit is enough to spoil the checksum.
    const std::string data = "payload that will be damaged";
    auto at = std::search(package.begin(), package.end(), data.begin(), data.end());
    ASSERT_NE(at, package.end());
    *at ^= 1;
    const auto result = install(package);
    // The path in the message is joined with a backslash on this platform too, although the file
    // itself is at folder_ / "bad.bin".
    EXPECT_EQ(result.message(),
              "não foi possível gravar " + folder_.string() + "\\bad.bin: CRC error");
    EXPECT_TRUE(fs::exists(folder_ / "bad.bin"));
    // Progress is reported after an entry succeeds, so the damaged second one adds nothing, and
    // the list, written after the entries, is absent.
    EXPECT_EQ(progress_, std::vector<float>{entry_progress(0, 2)});
    EXPECT_FALSE(fs::exists(folder_ / "instalados.txt"));
}

TEST_F(InstallPackage, IntegrationFailureEndsTheStepWithItsMessage) {
    register_result_ = StepResult::failure("registro do Windows: negado");
    const auto result = install(make_package({{"a.txt", "a"}}));
    EXPECT_EQ(result.message(), "registro do Windows: negado");
    // The closing 1.0 is missing because it follows a successful integration; the list was already
    // written by then.
    EXPECT_EQ(progress_, std::vector<float>{entry_progress(0, 1)});
    EXPECT_TRUE(fs::exists(folder_ / "instalados.txt"));
}

TEST_F(InstallPackage, SecondRunReplacesTheListAndRemovesOldCopies) {
    ASSERT_TRUE(install(make_package({{"old.txt", "1"}, {"both.txt", "1"}})).ok());
    // Stands for a copy that an earlier run moved aside. The temporary stream closes at the end of
    // the statement, before the next install.
    std::ofstream(folder_ / "both.txt.velho") << "aside";
    ASSERT_TRUE(install(make_package({{"both.txt", "2"}, {"new.txt", "2"}})).ok());
    EXPECT_EQ(read_text(folder_ / "instalados.txt"), "both.txt\nnew.txt\ndesinstalar.exe\n");
    EXPECT_TRUE(fs::exists(folder_ / "old.txt")) << "files the new package lacks stay";
    EXPECT_FALSE(fs::exists(folder_ / "both.txt.velho"));
}

TEST_F(InstallPackage, FileInTheWayOfAFolderGivesTheSystemsMessage) {
    fs::create_directories(folder_);
    std::ofstream(folder_ / "licencas") << "a file";
    const auto result = install(make_package({{"licencas/zlib.txt", "z"}}));
    EXPECT_FALSE(result.ok());
    // Only the fixed part of the text is checked, since the system's own wording can vary.
    EXPECT_NE(result.message().find("(os error"), std::string::npos) << result.message();
}

TEST_F(InstallPackage, RunningFromTheUninstallerCopiesNothingOntoItself) {
    fs::create_directories(folder_);
    // The uninstaller is this very program under another name (a hard link).
    if (::link("/proc/self/exe", (folder_ / "desinstalar.exe").c_str()) != 0) {
        // link does not follow the symbolic link under /proc, so the second attempt uses the real
        // path. It can still fail across file systems, and then the test is skipped.
        const auto self = fs::read_symlink("/proc/self/exe");
        if (::link(self.c_str(), (folder_ / "desinstalar.exe").c_str()) != 0)
            GTEST_SKIP() << "no hard links here";
    }
    struct stat before {};
    ::stat((folder_ / "desinstalar.exe").c_str(), &before);
    ASSERT_TRUE(install(make_package({{"a.txt", "a"}})).ok());
    struct stat after {};
    ::stat((folder_ / "desinstalar.exe").c_str(), &after);
    // A new inode would mean that the file was replaced; a changed size, that it was truncated by
    // being copied onto itself.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(read_text(folder_ / "instalados.txt"), "a.txt\ndesinstalar.exe\n");
}

}  // namespace
}  // namespace kavrel
