// Runs the real setup program under Wine in silent mode and checks what it leaves behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <knownfolders.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "setup_process.hpp"

namespace kavrel::e2e {
namespace {


// Relative to a registry root that the registry helpers choose, like the other key paths in these
// tests.
const std::wstring kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KavrelAtelo";
// The exact expected text of instalados.txt, compared byte for byte, so order, backslashes and the
// bare LF endings all count. The uninstaller comes last. instalados.txt does not name itself, yet
// the uninstall test expects it to go too.
const char* const kDemoList =
    "kavrel-atelo.exe\nkavrel.exe\nLEIA-ME.txt\nkavrel-nucleo.dll\nkavrel-layout.dll\nkavrel-impressao.dll\n"
    "licencas\\fontes.txt\nlicencas\\interface.txt\nlicencas\\kavrel.txt\nlicencas\\libzip.txt\n"
    "licencas\\zlib.txt\ndesinstalar.exe\n";

// The tests install into the one default folder and write to the registry, so they share state and
// cannot run at the same time for one user. Cleaning before each test guards against leftovers of
// an aborted run; cleaning afterwards keeps this test's traces from the next.
class SilentSetup : public testing::Test {
protected:
    void SetUp() override { remove_all_traces(); }
    void TearDown() override { remove_all_traces(); }
};

// Checks the uninstall entry and the file type registrations for an installation in the given
// folder. The function returns void because ASSERT_ needs that; a failed ASSERT_ leaves only this
// helper, and the calling test goes on with its next check.
void expect_installed_integration(const std::wstring& folder) {
    const std::wstring program = folder + L"\\kavrel-atelo.exe";
    // DisplayIcon is the bare path, while UninstallString quotes the program because the folder
    // name holds a space and an argument follows.
    const struct {
        const wchar_t* name;
        std::wstring text;
    } texts[] = {
        {L"DisplayName", L"Kavrel Plenara"},
        {L"DisplayVersion", L"0.6.3"},
        {L"Publisher", L"Ostrel Software"},
        {L"DisplayIcon", program},
        {L"InstallLocation", folder},
        {L"UninstallString", L"\"" + folder + L"\\desinstalar.exe\" --desinstalar"},
    };
    for (const auto& [name, text] : texts) {
        const auto value = registry_value(kUninstallKey, name);
        ASSERT_TRUE(value) << narrow(name);
        EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ)) << narrow(name);
        // The size is in bytes with two per UTF-16 unit: "0.6.3" has 5 characters, so (5 + 1) * 2
        // = 12. Stored without its terminator it would be 10.
        EXPECT_EQ(value->data.size(), (text.size() + 1) * 2) << narrow(name);  // NUL counted
        EXPECT_EQ(value->text(), text) << narrow(name);
    }
    // With both set to 1, Windows offers only removal for this entry, neither change nor repair.
    for (const wchar_t* name : {L"NoModify", L"NoRepair"}) {
        const auto value = registry_value(kUninstallKey, name);
        ASSERT_TRUE(value) << narrow(name);
        EXPECT_EQ(value->type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(value->dword(), 1u);
    }
    // Windows reads EstimatedSize as kilobytes. Only a lower bound is checked, as the exact figure
    // changes with the size of the setup program.
    const auto size = registry_value(kUninstallKey, L"EstimatedSize");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_GT(size->dword(), 100u);  // the stand-in programs and the uninstaller

    const std::wstring icon = L"\"" + program + L"\",0";
    // The shell puts the document's path in place of %1. The quotes around it keep a path with
    // spaces one argument.
    const std::wstring command = L"\"" + program + L"\" \"%1\"";
    // An empty name reads a key's default value. The .kvrs extension gets this program as its
    // owner there, while .cdr only gains a named entry with empty text under OpenWithProgids,
    // which offers the program without taking the extension over.
    const struct {
        std::wstring key;
        std::wstring name;
        std::wstring text;
    } classes[] = {
        {L"KavrelAtelo.Projeto", L"", L"Projeto Kavrel Plenara"},
        {L"KavrelAtelo.Projeto\\DefaultIcon", L"", icon},
        {L"KavrelAtelo.Projeto\\shell\\open\\command", L"", command},
        {L"KavrelAtelo.CDR", L"", L"Arquivo CorelDRAW"},
        {L"KavrelAtelo.CDR\\DefaultIcon", L"", icon},
        {L"KavrelAtelo.CDR\\shell\\open\\command", L"", command},
        {L".kvrs", L"", L"KavrelAtelo.Projeto"},
        {L".cdr\\OpenWithProgids", L"KavrelAtelo.CDR", L""},
    };
    for (const auto& c : classes) {
        const auto value = registry_value(L"Software\\Classes\\" + c.key, c.name);
        ASSERT_TRUE(value) << narrow(c.key);
        EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ)) << narrow(c.key);
        EXPECT_EQ(value->text(), c.text) << narrow(c.key);
    }
    // The value must be missing, not merely empty: the .cdr key itself exists by now, because
    // OpenWithProgids was created below it.
    EXPECT_FALSE(registry_value(L"Software\\Classes\\.cdr", L"")) << "the .cdr owner is never set";
}

// Both shortcuts must start the program with the install folder as working folder and show the
// program's own first icon. The ASSERT_ comes first because link is dereferenced after it.
void expect_shortcut(const std::wstring& path, const std::wstring& folder) {
    const auto link = read_shell_link(path);
    ASSERT_TRUE(link) << narrow(path);
    EXPECT_EQ(link->target, folder + L"\\kavrel-atelo.exe");
    EXPECT_EQ(link->working_folder, folder);
    EXPECT_EQ(link->icon_location, folder + L"\\kavrel-atelo.exe");
    EXPECT_EQ(link->icon_index, 0);
}

TEST_F(SilentSetup, InstallsIntoTheDefaultFolder) {
    const std::wstring work = temp_folder(L"install");
    const std::wstring result_file = work + L"\\r.txt";
    // The outcome is reported three ways, and all are checked: the exit code, standard error,
    // which stays empty on success, and the file named after --resultado.
    const ProcessResult run = run_program(config().setup, {L"--silencioso", L"--resultado", result_file});
    EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(read_file(result_file), "ok\n");

    const std::wstring folder = default_install_folder();
    EXPECT_EQ(read_file(folder + L"\\instalados.txt"), kDemoList);
    // The uninstaller is the setup program itself under another name, which the removal tests
    // start with --desinstalar.
    EXPECT_EQ(read_file(folder + L"\\desinstalar.exe"), read_file(config().setup));
    // "Kavrel Plenara 0.6.3" is exactly 20 characters long, so only the start of the file is
    // compared. A release has to change this text together with DisplayVersion above.
    EXPECT_EQ(read_file(folder + L"\\LEIA-ME.txt").substr(0, 20), "Kavrel Plenara 0.6.3");
    expect_installed_integration(folder);
    expect_shortcut(start_menu_shortcut(L"Kavrel Plenara"), folder);
    expect_shortcut(desktop_shortcut(L"Kavrel Plenara"), folder);

    // Kept for the lnkinfo check on the host side.
    CreateDirectoryW(config().links.c_str(), nullptr);
    // These copies are made inside the test because TearDown removes the originals. FALSE lets
    // them replace copies from an earlier run.
    CopyFileW(start_menu_shortcut(L"Kavrel Plenara").c_str(), (config().links + L"\\start-menu.lnk").c_str(), FALSE);
    CopyFileW(desktop_shortcut(L"Kavrel Plenara").c_str(), (config().links + L"\\desktop.lnk").c_str(), FALSE);
    write_file(config().links + L"\\install-folder.txt", narrow(folder));
    // A shortcut file records the size of its target, so the real size is written out beside the
    // copies for comparison.
    write_file(config().links + L"\\program-size.txt",
               std::to_string(read_file(folder + L"\\kavrel-atelo.exe").size()));
}

TEST_F(SilentSetup, ReadOnlySetupFileLeavesAWritableUninstaller) {
    // As when started from read-only media: the copy must not keep the attribute, or the next
    // install could not replace it and the delayed "del" could not delete it.
    const std::wstring setup = temp_folder(L"read-only") + L"\\kavrel-plenara-setup.exe";
    ASSERT_TRUE(CopyFileW(config().setup.c_str(), setup.c_str(), FALSE));
    ASSERT_TRUE(SetFileAttributesW(setup.c_str(), FILE_ATTRIBUTE_READONLY));
    const ProcessResult run = run_program(setup, {L"--silencioso"});
    ASSERT_EQ(run.exit_code, 0u) << run.standard_error;

    const std::wstring uninstaller = default_install_folder() + L"\\desinstalar.exe";
    const DWORD attributes = GetFileAttributesW(uninstaller.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the read-only bit included. Without this check a
    // missing uninstaller would be reported as a read-only one.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_NE(GetFileAttributesW(setup.c_str()) & FILE_ATTRIBUTE_READONLY, 0u)
        << "the setup file itself is left as it was";
    // Windows refuses to delete a read-only file, so the attribute is cleared to keep the
    // temporary copy removable.
    SetFileAttributesW(setup.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SilentSetup, UpdateMovesAFileInUseAsideAndTheNextRunDeletesIt) {
    ASSERT_EQ(run_program(config().setup, {L"--silencioso"}).exit_code, 0u);
    const std::wstring folder = default_install_folder();
    DeleteFileW(desktop_shortcut(L"Kavrel Plenara").c_str());  // the user removed it

    // Stands in for a running program: others may read, rename or delete the file, but opening it
    // for writing fails. The installer therefore has to rename it before it can write the new one.
    HeldFile running(folder + L"\\kavrel-atelo.exe", FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_TRUE(running.held());
    const ProcessResult update = run_program(config().setup, {L"--silencioso", L"--atualizacao"});
    EXPECT_EQ(update.exit_code, 0u) << update.standard_error;
    // Both names exist now: the held old file under the .velho name and the new file under the
    // original one.
    EXPECT_TRUE(exists(folder + L"\\kavrel-atelo.exe.velho"));
    EXPECT_TRUE(exists(folder + L"\\kavrel-atelo.exe"));
    EXPECT_FALSE(exists(desktop_shortcut(L"Kavrel Plenara"))) << "an update keeps no removed Desktop shortcut";
    EXPECT_TRUE(exists(start_menu_shortcut(L"Kavrel Plenara")));

    // The handle has to close before the second update, which can then really remove the .velho
    // file.
    running.release();
    const ProcessResult next = run_program(config().setup, {L"--silencioso", L"--atualizacao"});
    ASSERT_EQ(next.exit_code, 0u) << next.standard_error;
    EXPECT_FALSE(exists(folder + L"\\kavrel-atelo.exe.velho"));
}

TEST_F(SilentSetup, UpdateGivesUpOnAFileThatCanBeNeitherWrittenNorMoved) {
    ASSERT_EQ(run_program(config().setup, {L"--silencioso"}).exit_code, 0u);
    const std::wstring folder = default_install_folder();
    // Share mode 0 refuses every other open, including the one a rename needs, so moving the file
    // aside fails as well.
    HeldFile locked(folder + L"\\kavrel.exe", 0);
    ASSERT_TRUE(locked.held());
    const auto started = std::chrono::steady_clock::now();
    const ProcessResult update = run_program(config().setup, {L"--silencioso", L"--atualizacao"});
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(update.exit_code, 1u);
    EXPECT_EQ(update.standard_error,
              narrow(folder) + "\\kavrel.exe está em uso. Feche o Kavrel Plenara e tente de novo.\n");
    // 120 pauses of 0.5 s make 60 s; the bound of 59 leaves a second for timer rounding. This test
    // therefore takes about a minute.
    EXPECT_GE(elapsed, std::chrono::seconds(59)) << "120 pauses of half a second";
}

TEST_F(SilentSetup, UpdateWithOpenStartsTheApplicationOnceInItsFolder) {
    ASSERT_EQ(run_program(config().setup, {L"--silencioso"}).exit_code, 0u);
    const std::wstring work = temp_folder(L"open");
    const std::wstring log = work + L"\\starts.txt";
    // The log path travels in an environment variable through the setup program to the application
    // it starts, which writes its record there.
    const ProcessResult update = run_program(config().setup, {L"--silencioso", L"--atualizacao", L"--abrir"},
                                             {{L"KAVREL_ATELO_REGISTRO", log}});
    EXPECT_EQ(update.exit_code, 0u) << update.standard_error;
    // The setup program can exit before the application has written anything, so the log is polled
    // for up to 15 seconds.
    ASSERT_TRUE(wait_until([&] { return !read_file(log).empty(); }, std::chrono::seconds(15)));
    // One more second gives an unwanted second start time to show up in the log before it is read.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string record = read_file(log);
    const std::string folder = narrow(default_install_folder());
    // A record begins with the program path, a bar, the working folder and another bar. rfind with
    // position 0 is a "starts with" test, and what follows the second bar is not checked. The
    // single line end counted next means a single start.
    EXPECT_EQ(record.rfind(folder + "\\kavrel-atelo.exe|" + folder + "|", 0), 0u) << record;
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 1);
}

TEST_F(SilentSetup, InstalledUninstallerRemovesTheInstallation) {
    ASSERT_EQ(run_program(config().setup, {L"--silencioso"}).exit_code, 0u);
    const std::wstring folder = default_install_folder();
    write_file(folder + L"\\licencas\\do-usuario.txt", "criado pelo aplicativo");
    // --pasta names a different folder on purpose. The checks below look at the folder the
    // uninstaller lies in, so they fail if the argument wins.
    const ProcessResult removal =
        run_program(folder + L"\\desinstalar.exe", {L"--silencioso", L"--desinstalar", L"--pasta", L"C:\\"});
    EXPECT_EQ(removal.exit_code, 0u) << removal.standard_error;

    // desinstalar.exe is left out here: it is the program that was running, and it disappears only
    // after a delay, which the next test waits for.
    for (const wchar_t* name : {L"kavrel-atelo.exe", L"kavrel.exe", L"LEIA-ME.txt", L"licencas\\zlib.txt",
                                L"instalados.txt"}) {
        EXPECT_FALSE(exists(folder + L"\\" + name)) << narrow(name);
    }
    EXPECT_TRUE(exists(folder + L"\\licencas\\do-usuario.txt")) << "files the list does not name stay";
    EXPECT_FALSE(exists(start_menu_shortcut(L"Kavrel Plenara")));
    EXPECT_FALSE(exists(desktop_shortcut(L"Kavrel Plenara")));
    EXPECT_FALSE(registry_key_exists(kUninstallKey));
    EXPECT_FALSE(registry_key_exists(L"Software\\Classes\\KavrelAtelo.Projeto"));
    EXPECT_FALSE(registry_key_exists(L"Software\\Classes\\KavrelAtelo.CDR"));
    EXPECT_FALSE(registry_key_exists(L"Software\\Classes\\.kvrs"));
    EXPECT_FALSE(registry_value(L"Software\\Classes\\.cdr\\OpenWithProgids", L"KavrelAtelo.CDR"));
    // Only this program's entry leaves the list; the key stays because other programs may register
    // under it too.
    EXPECT_TRUE(registry_key_exists(L"Software\\Classes\\.cdr\\OpenWithProgids"));
}

TEST_F(SilentSetup, UninstallerAndEmptyFolderGoAFewSecondsLater) {
    ASSERT_EQ(run_program(config().setup, {L"--silencioso"}).exit_code, 0u);
    const std::wstring folder = default_install_folder();
    // With another owner in place, removal must leave .kvrs alone. In the test above the owner was
    // still this program, and the whole key went.
    set_registry_text(L"Software\\Classes\\.kvrs", L"", L"Outro.Programa");  // taken over since
    const ProcessResult removal = run_program(folder + L"\\desinstalar.exe", {L"--silencioso", L"--desinstalar"});
    EXPECT_EQ(removal.exit_code, 0u) << removal.standard_error;
    // Nothing foreign lies in the folder this time, so it can go once the uninstaller has been
    // deleted. That happens after the process has exited, hence the wait.
    EXPECT_TRUE(wait_until([&] { return !exists(folder); }, std::chrono::seconds(20)))
        << "the uninstaller and the empty folder stay";
    const auto owner = registry_value(L"Software\\Classes\\.kvrs", L"");
    ASSERT_TRUE(owner) << "a foreign .kvrs owner stays";
    EXPECT_EQ(owner->text(), L"Outro.Programa");
}

}  // namespace
}  // namespace kavrel::e2e

