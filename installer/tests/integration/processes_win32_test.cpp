/*
 * Runs the self-delete command and the program launcher for real and looks at what they leave on
 * disk. Both start a separate process and return before it is done, so the tests poll with
 * eventually, or pause before checking that something did not happen. main stores the path of the
 * launch probe in probe_program; the tests that copy the probe stop at once without it. The probe
 * leaves "sonda.txt" beside itself as proof that it ran.
 */
#include <gtest/gtest.h>

#include "engine/launch/launch_program.hpp"
#include "engine/paths/path_rules.hpp"
#include "engine/removal/removal_step.hpp"
#include "engine/common/win32_text.hpp"
#include "wine_sandbox.hpp"

namespace kavrel {
namespace {

using namespace kavrel::testing;

std::string probe_program;  // the launch probe, from the command line

bool is_gone(const std::string& path) { return !exists(path); }

// The probe's report, UTF-16 text.
std::wstring read_report(const std::string& path) {
    const std::string bytes = read_text(path);
    // wchar_t is two bytes on Windows, so the byte count is halved. Wait for the report first:
    // read_text gives "<missing>" for a file it cannot open, which would be turned into nonsense
    // here.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()),
                        bytes.size() / sizeof(wchar_t));
}

TEST(SelfDeleteWine, PercentInThePathDeletesExactlyThatFolder) {
    TestFolder temp;
    // cmd would read %USERNAME% as the user's name: a folder of that name must stay untouched.
    wchar_t user[256];
    DWORD size = 256;
    ASSERT_TRUE(GetEnvironmentVariableW(L"USERNAME", user, size));
    const std::string folder = join_path(temp.path(), "100%USERNAME%\\Kavrel Plenara");
    // For a user named "ana" this is "100ana\Kavrel Plenara", the folder an expanded path would
    // hit.
    const std::string decoy = join_path(temp.path(), "100" + from_wide(user) + "\\Kavrel Plenara");
    const std::string other = join_path(temp.path(), "100%USERNAME%\\outra.txt");
    for (const std::string& base : {folder, decoy}) make_file(join_path(base, "desinstalar.exe"));
    make_file(other);

    schedule_self_delete(folder);
    // The command pings three times, about two seconds in all, before it deletes, so the file is
    // still there right after the call.
    EXPECT_TRUE(exists(join_path(folder, "desinstalar.exe")))
        << "the command waits before deleting";
    EXPECT_TRUE(eventually(15, is_gone, folder));
    // Leaves time for a wrong deletion to show before the checks that follow.
    Sleep(500);
    EXPECT_TRUE(exists(join_path(decoy, "desinstalar.exe")));
    EXPECT_TRUE(exists(other));
}

TEST(SelfDeleteWine, FolderThatStillHoldsFilesStays) {
    TestFolder temp;
    // "&", "%", "^" and the parentheses mean something to cmd, and "ç" and "ã" are outside ASCII.
    const std::string folder = join_path(temp.path(), "Instalação & 50% ^ (x)");
    make_file(join_path(folder, "desinstalar.exe"));
    make_file(join_path(folder, "dados.kvrs"));
    schedule_self_delete(folder);
    EXPECT_TRUE(eventually(15, is_gone, join_path(folder, "desinstalar.exe")));
    // rmdir without /s removes only an empty folder, so the data file holds the folder in place.
    // The pause lets that attempt finish after the uninstaller is gone.
    Sleep(1000);
    EXPECT_TRUE(exists(join_path(folder, "dados.kvrs")));
}

TEST(SelfDeleteWine, WorksFromInsideTheFolder) {
    TestFolder temp;
    const std::string folder = join_path(temp.path(), "Kavrel Plenara");
    make_file(join_path(folder, "desinstalar.exe"));
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    // The uninstaller usually runs with the install folder as its current folder.
    ASSERT_TRUE(SetCurrentDirectoryW(to_wide(folder).c_str()));
    schedule_self_delete(folder);
    // Windows does not remove a folder that is some process's current folder, so the test has to
    // step out before the command gets to rmdir. The started cmd must not stay in it either.
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(eventually(15, is_gone, folder));
}

TEST(LaunchProgramWine, StartsTheProgramInItsFolderWithoutArguments) {
    ASSERT_FALSE(probe_program.empty());
    TestFolder temp;
    const std::string folder = join_path(temp.path(), "Com espaço\\Kavrel Plenara");
    const std::string program = join_path(folder, "kavrel-atelo.exe");
    make_file(program, "");
    // CopyFileW creates no folders, which is why make_file comes first; FALSE lets the copy
    // replace the empty file.
    ASSERT_TRUE(CopyFileW(to_wide(probe_program).c_str(), to_wide(program).c_str(), FALSE));

    launch_program(folder);
    const std::string report = join_path(folder, "sonda.txt");
    ASSERT_TRUE(eventually(15, exists, report));
    // The second line is the whole command line: the quoted program path with nothing after it.
    // The probe renames its report into place when complete, so it can be read as soon as it
    // exists.
    EXPECT_EQ(read_report(report), to_wide(folder) + L"\n\"" + to_wide(program) + L"\"\n");
}

// Runs `action` with the current folder set to a folder that holds planted copies of cmd.exe and
// explorer.exe (the probe); true when neither of them ran.
template <class Action>
bool planted_programs_stay_unused(const std::string& folder, Action action) {
    for (const char* name : {"cmd.exe", "explorer.exe"}) {
        EXPECT_TRUE(CopyFileW(to_wide(probe_program).c_str(),
                              to_wide(join_path(folder, name)).c_str(), FALSE));
    }
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    // Windows looks in the current folder when a program is started by bare name, so a start
    // without a full path could pick up the planted copy.
    EXPECT_TRUE(SetCurrentDirectoryW(to_wide(folder).c_str()));
    action();
    SetCurrentDirectoryW(previous);
    Sleep(1000);
    // The probe writes beside its own executable, so a planted copy that ran would have left its
    // report in this folder.
    return !exists(join_path(folder, "sonda.txt"));
}

TEST(LaunchProgramWine, MissingProgramFallsBackToTheSystemsExplorer) {
    ASSERT_FALSE(probe_program.empty());
    TestFolder temp;
    // The fallback hands the path to explorer.exe from the Windows folder; nothing comes back.
    EXPECT_TRUE(planted_programs_stay_unused(
        temp.path(), [&] { launch_program(join_path(temp.path(), "Sem programa")); }));
}

TEST(SelfDeleteWine, StartsTheSystemsCmd) {
    ASSERT_FALSE(probe_program.empty());
    TestFolder temp;
    const std::string folder = join_path(temp.path(), "Kavrel Plenara");
    make_file(join_path(folder, "desinstalar.exe"));
    EXPECT_TRUE(planted_programs_stay_unused(temp.path(), [&] { schedule_self_delete(folder); }));
    // The folder still goes, which shows that a working cmd was started and not merely that the
    // planted one was passed over.
    EXPECT_TRUE(eventually(15, is_gone, folder));
}

}  // namespace
}  // namespace kavrel

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argv, so the first argument left is
    // the probe's path.
    if (argc > 1) kavrel::probe_program = argv[1];
    return RUN_ALL_TESTS();
}
