/*
 * Runs the removal step on real files, registry keys and shortcuts under Wine and checks what
 * goes, what stays and when. Deletion has two phases: the listed files and the integration are
 * gone when run_removal returns, while the uninstaller and an emptied install folder go later
 * through a delayed command, so those checks poll with eventually. Registry keys and shortcuts
 * belong to the user and outlive the temporary folder, so the fixture clears them before and after
 * each test.
 */
#include <gtest/gtest.h>

#include "engine/integration/file_associations.hpp"
#include "engine/folders/install_folder.hpp"
#include "engine/integration/integration.hpp"
#include "engine/paths/path_rules.hpp"
#include "engine/removal/removal_step.hpp"
#include "engine/integration/shortcut_paths.hpp"
#include "engine/integration/uninstall_entry.hpp"
#include "engine/common/win32_text.hpp"
#include "wine_sandbox.hpp"

namespace kavrel {
namespace {

using namespace kavrel::testing;

// A named function because eventually takes a function pointer of this signature, and exists would
// wait for the opposite.
bool is_gone(const std::string& path) { return !exists(path); }

class RemovalWine : public ::testing::Test {
  protected:
    void SetUp() override {
        clear_integration();
        // Just the path is set; make_file creates the folder along with the first file a test puts
        // there.
        folder_ = join_path(temp_.path(), "Kavrel Plenara");
    }
    void TearDown() override { clear_integration(); }

    std::string at(const std::string& relative) const { return join_path(folder_, relative); }

    // An installation as the install step leaves it, registered.
    void install(const std::string& list) {
        for (const char* file : {"kavrel-atelo.exe", "desinstalar.exe", "LEIA-ME.txt",
                                 "licencas\\zlib.txt", "licencas\\kavrel.txt", "a\\b\\c.txt"}) {
            make_file(at(file));
        }
        make_file(at("instalados.txt"), list);
        ASSERT_TRUE(register_integration(folder_, true, 1).ok());
    }

    TestFolder temp_;
    std::string folder_;
};

// Names the uninstaller too, which the list step skips and the delayed command deletes.
const char* kList =
    "kavrel-atelo.exe\nLEIA-ME.txt\nlicencas\\zlib.txt\nlicencas\\kavrel.txt\na\\b\\c.txt\n"
    "desinstalar.exe\n";

TEST_F(RemovalWine, RemovesTheListedFilesAndTheIntegration) {
    install(kList);
    make_file(at("dados.kvrs"));  // made by the application: stays
    make_file(at("LEIA-ME.txt.velho"));
    const StepResult result = run_removal(folder_);
    ASSERT_TRUE(result.ok()) << result.message();

    // Neither instalados.txt nor the .velho file is in kList; the removal takes them on its own
    // account. "licencas" holds two listed files, so it can go only after the second one is
    // deleted.
    for (const char* gone : {"kavrel-atelo.exe", "LEIA-ME.txt", "licencas", "a\\b",
                             "instalados.txt", "LEIA-ME.txt.velho"}) {
        EXPECT_FALSE(exists(at(gone))) << gone;
    }
    EXPECT_TRUE(exists(at("a"))) << "only one level of emptied folders goes";
    EXPECT_TRUE(exists(at("dados.kvrs")));
    EXPECT_FALSE(key_exists(std::string(kUninstallKey)));
    EXPECT_FALSE(key_exists(join_path(kClassesKey, kProjectClass)));
    EXPECT_FALSE(exists(*shortcut_paths(kDisplayName).start_menu));
    EXPECT_FALSE(exists(*shortcut_paths(kDisplayName).desktop));

    // The delayed command takes the uninstaller; the folder still holds files, so it stays.
    EXPECT_TRUE(eventually(15, is_gone, at("desinstalar.exe")));
    // Gives a wrong deletion of the folder time to show after the uninstaller is gone.
    Sleep(500);
    EXPECT_TRUE(exists(folder_));
}

TEST_F(RemovalWine, AnEmptiedFolderGoesAfterTheUninstaller) {
    // Nothing is registered here, so the removal must also succeed when there is no integration to
    // undo.
    make_file(at("kavrel-atelo.exe"));
    make_file(at("desinstalar.exe"));
    make_file(at("instalados.txt"), "kavrel-atelo.exe\r\ndesinstalar.exe\r\n");
    ASSERT_TRUE(run_removal(folder_).ok());
    EXPECT_TRUE(eventually(15, is_gone, folder_));
    EXPECT_TRUE(exists(temp_.path()));
}

TEST_F(RemovalWine, DelayedDeletionLeftToTheCallerWaitsForIt) {
    make_file(at("kavrel-atelo.exe"));
    make_file(at("desinstalar.exe"));
    make_file(at("instalados.txt"), "kavrel-atelo.exe\ndesinstalar.exe\n");
    ASSERT_TRUE(run_removal(folder_, SelfDelete::ByCaller).ok());
    EXPECT_FALSE(exists(at("kavrel-atelo.exe")));
    // Longer than the delayed command's pause: nothing has been started yet.
    Sleep(4000);
    EXPECT_TRUE(exists(at("desinstalar.exe")));
    // With ByCaller, run_removal has deleted the program but left this call to the caller; it
    // takes both the uninstaller and the emptied folder.
    schedule_self_delete(folder_);
    EXPECT_TRUE(eventually(15, is_gone, folder_));
}

TEST_F(RemovalWine, ProgramInUseStopsBeforeAnythingElse) {
    install(kList);
    const std::string program = at("kavrel-atelo.exe");
    // Share mode 0 refuses other opens of the file, deletion included, for as long as this handle
    // is open.
    HANDLE held =
        CreateFileW(to_wide(program).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const StepResult result = run_removal(folder_);
    // Closed before the assertions, since a failed ASSERT returns at once and would leave the
    // program locked.
    CloseHandle(held);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), program + " está em uso. Feche o Kavrel Plenara e tente de novo.");
    // The program is tried before the rest, so a refusal leaves the other files, the list, the
    // registry and the shortcuts in place and a second attempt starts from a complete
    // installation.
    EXPECT_TRUE(exists(at("LEIA-ME.txt")));
    EXPECT_TRUE(exists(at("instalados.txt")));
    EXPECT_TRUE(key_exists(std::string(kUninstallKey)));
    EXPECT_TRUE(exists(*shortcut_paths(kDisplayName).start_menu));

    // Once the application is closed, the removal goes through.
    ASSERT_TRUE(run_removal(folder_).ok());
    EXPECT_FALSE(exists(program));
    EXPECT_FALSE(exists(at("LEIA-ME.txt")));
}

TEST_F(RemovalWine, ReadOnlyProgramIsDeletedToo) {
    install(kList);
    // On Windows, DeleteFileW refuses a file with this attribute, so the removal has to do more
    // than call it once.
    SetFileAttributesW(to_wide(at("kavrel-atelo.exe")).c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(run_removal(folder_).ok());
    EXPECT_FALSE(exists(at("kavrel-atelo.exe")));
}

TEST_F(RemovalWine, MissingProgramOrUnreadableListStillRemovesTheRest) {
    // The byte C3 must be followed by a continuation byte and 28 is not one, so the text is not
    // UTF-8. The whole list is then dropped, including its valid first line.
    install("LEIA-ME.txt\n\xC3\x28 inv\xE1lido\n");
    DeleteFileW(to_wide(at("kavrel-atelo.exe")).c_str());
    make_file(at("x.velho"));
    ASSERT_TRUE(run_removal(folder_).ok());
    EXPECT_TRUE(exists(at("LEIA-ME.txt"))) << "a list that is not UTF-8 counts as empty";
    EXPECT_FALSE(exists(at("instalados.txt")));
    EXPECT_FALSE(exists(at("x.velho")));
    EXPECT_FALSE(key_exists(std::string(kUninstallKey)));
}

TEST_F(RemovalWine, LinesNamingTheFolderItselfOrOutsideTouchNothing) {
    // A sibling file and an empty sibling folder outside the install folder.
    const std::string outside = join_path(temp_.path(), "fora.txt");
    const std::string empty_sibling = join_path(temp_.path(), "vazia");
    make_file(outside);
    CreateDirectoryW(to_wide(empty_sibling).c_str(), nullptr);
    // In order: the folder as ".", the folder by its full path, the sibling by its full path,
    // through "..", from the drive's root, and through a subfolder. substr(3) cuts the drive and
    // separator, such as "C:\", and the "\" before it makes the line root-relative. In the last
    // line, the first ".." undoes "vazia" and the second leaves the install folder.
    install(".\n" + folder_ + "\n" + outside + "\n..\\fora.txt\n\\" + outside.substr(3) +
            "\nvazia\\..\\..\\fora.txt\n");
    ASSERT_TRUE(run_removal(folder_).ok());
    EXPECT_TRUE(exists(outside));
    EXPECT_TRUE(exists(empty_sibling));
    EXPECT_TRUE(exists(at("LEIA-ME.txt")));
}

}  // namespace
}  // namespace kavrel
