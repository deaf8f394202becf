// Bad packages, files in the way and tampered lists: each ends with its message and writes
// nothing outside the install folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>

#include "setup_process.hpp"

namespace kavrel::e2e {
namespace {

// Clears up before each test as well as after it, so that what an interrupted run left behind
// cannot affect the next.
class BadInput : public testing::Test {
protected:
    void SetUp() override { remove_all_traces(); }
    void TearDown() override { remove_all_traces(); }
};

// Every file under the folder whose creation or write time is at or after `since`.
void collect_written(const std::wstring& folder, const FILETIME& since, std::set<std::wstring>& out) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    // A folder that cannot be opened for listing adds nothing and does not fail the scan.
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Junctions and other reparse points are not entered: one that leads back to a parent
            // folder would make the recursion go round in circles.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) collect_written(path, since, out);
        } else if (CompareFileTime(&found.ftLastWriteTime, &since) >= 0 ||
                   CompareFileTime(&found.ftCreationTime, &since) >= 0) {
            out.insert(path);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// One faulty setup program and how its run must end. `package` is the name given to `variant`, and
// `status` the expected exit code.
struct PackageCase {
    const wchar_t* package;
    DWORD status;
    std::string message_start;  // the start of standard error; the whole of it when `whole`
    bool whole;
};

TEST_F(BadInput, BrokenPackagesEndWithTheirMessage) {
    const std::wstring folder = temp_folder(L"pacote") + L"\\Kavrel Plenara";
    const std::string folder8 = narrow(folder);
    const PackageCase cases[] = {
        {L"not-a-zip", 1, "pacote do instalador inválido: ", false},
        {L"empty", 1, "este instalador foi gerado sem os arquivos do programa\n", true},
        {L"bad-crc", 1, "não foi possível gravar " + folder8 + "\\dados.txt: ", false},
        {L"only-directories", 1, "atalho: io:", false},
    };
    for (const auto& c : cases) {
        // Each case starts without the folder, so nothing unpacked by the one before can change
        // its outcome.
        delete_tree(folder);
        // Stands beside the folder, not in it, as the suffix is added to the folder's own name;
        // deleting the folder therefore leaves it alone.
        const std::wstring result_file = folder + L".resultado.txt";
        const ProcessResult run = run_program(variant(c.package), {L"--silencioso", L"--pasta", folder,
                                                                   L"--resultado", result_file});
        const std::string name = narrow(c.package);
        EXPECT_EQ(run.exit_code, c.status) << name;
        if (c.whole) {
            EXPECT_EQ(run.standard_error, c.message_start) << name;
        } else {
            // A search limited to position 0 tests for a prefix: it gives 0 when the text starts
            // with the message and `npos` otherwise.
            EXPECT_EQ(run.standard_error.rfind(c.message_start, 0), 0u) << name << ": " << run.standard_error;
        }
        // The result file must hold the line "erro" and then exactly what went to standard error.
        EXPECT_EQ(read_file(result_file), "erro\n" + run.standard_error) << name;
    }
    // An empty package fails before the folder is made; directories are created and listed as nothing.
    delete_tree(folder);
    run_program(variant(L"empty"), {L"--silencioso", L"--pasta", folder});
    EXPECT_FALSE(exists(folder));
    run_program(variant(L"only-directories"), {L"--silencioso", L"--pasta", folder});
    // This package fails at the shortcut, as the case above expects, which is after unpacking: the
    // folders and the list are already there and stay. The list names only the uninstaller.
    EXPECT_TRUE(exists(folder + L"\\pasta\\sub"));
    EXPECT_TRUE(exists(folder + L"\\outra"));
    EXPECT_EQ(read_file(folder + L"\\instalados.txt"), "desinstalar.exe\n");
}

TEST_F(BadInput, UnsafeNamesAreSkippedAndNothingIsWrittenOutsideTheFolder) {
    const std::wstring base = temp_folder(L"inseguro");
    const std::wstring folder = base + L"\\a\\b\\Kavrel Plenara";
    // The system time read below advances in steps of roughly 10 to 16 ms, and the scan counts a
    // file with a time equal to `start`. The pause keeps files made during the preparation clearly
    // before it.
    Sleep(20);
    FILETIME start;
    GetSystemTimeAsFileTime(&start);
    const ProcessResult run = run_program(variant(L"unsafe-names"), {L"--silencioso", L"--pasta", folder});
    EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
    // The run succeeds despite the skipped entries, and the list holds just the names that were
    // kept, with the uninstaller last.
    EXPECT_EQ(read_file(folder + L"\\instalados.txt"),
              "kavrel-atelo.exe\nb\nraiz\\seguro.txt\ndrive\\seguro.txt\nok\\seguro.txt\ndesinstalar.exe\n");

    std::set<std::wstring> written;
    // Without a final backslash, because the scan adds one itself: it searches "C:\*" and yields
    // paths such as "C:\windows\…", the form compared below.
    collect_written(L"C:", start, written);
    // Guards the loop below, which would pass without testing anything if the scan found no files.
    EXPECT_EQ(written.count(folder + L"\\kavrel-atelo.exe"), 1u) << "the scan sees what the run wrote";
    const std::set<std::wstring> allowed = {start_menu_shortcut(L"Kavrel Plenara"),
                                            desktop_shortcut(L"Kavrel Plenara")};
    for (const auto& path : written) {
        // Compares only as many characters as the folder's path has, ignoring case as Windows does
        // for file names.
        const bool inside = CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                                                 static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
        const bool wine_own = path.rfind(L"C:\\windows\\", 0) == 0;  // Wine's own bookkeeping
        const bool shortcut = std::any_of(allowed.begin(), allowed.end(), [&](const std::wstring& a) {
            return CompareStringOrdinal(a.c_str(), -1, path.c_str(), -1, TRUE) == CSTR_EQUAL;
        });
        EXPECT_TRUE(inside || wine_own || shortcut) << "written outside the folder: " << narrow(path);
    }
    // Checked by name as well, so these two do not depend on the scan or on file times.
    EXPECT_FALSE(exists(base + L"\\a\\b\\fora-1.txt"));
    EXPECT_FALSE(exists(base + L"\\a\\fora-3.txt"));
}

// The blocks share one folder and run in order, each starting from what the previous one left.
TEST_F(BadInput, FilesInTheWay) {
    const std::wstring folder = temp_folder(L"caminho") + L"\\Kavrel Plenara";
    CreateDirectoryW(folder.c_str(), nullptr);

    {  // held open without any sharing: cannot be written or moved aside
        write_file(folder + L"\\kavrel.exe", "antigo");
        HeldFile locked(folder + L"\\kavrel.exe", 0);
        // Without the hold the install would meet no obstacle and the checks below would mean
        // nothing, so the test stops here.
        ASSERT_TRUE(locked.held());
        const ProcessResult run = run_program(config().setup, {L"--silencioso", L"--pasta", folder});
        EXPECT_EQ(run.exit_code, 1u);
        EXPECT_EQ(run.standard_error,
                  narrow(folder) + "\\kavrel.exe está em uso. Feche o Kavrel Plenara e tente de novo.\n");
    }
    {  // a read-only file is replaced (moved aside where the system refuses to write it; Wine
       // running as root writes it in place)
        write_file(folder + L"\\kavrel.exe", "antigo");
        SetFileAttributesW((folder + L"\\kavrel.exe").c_str(), FILE_ATTRIBUTE_READONLY);
        const ProcessResult run = run_program(config().setup, {L"--silencioso", L"--pasta", folder});
        EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
        EXPECT_NE(read_file(folder + L"\\kavrel.exe"), "antigo");
        // Both ways of replacing the file pass, but if the old one was moved aside it must still
        // have its content.
        if (exists(folder + L"\\kavrel.exe.velho")) {
            EXPECT_EQ(read_file(folder + L"\\kavrel.exe.velho"), "antigo");
        }
    }
    {  // a file where a folder of the package must go
        // The successful install above may have left a folder of this name, which must go before a
        // file can take its place.
        delete_tree(folder + L"\\licencas");
        write_file(folder + L"\\licencas", "no caminho");
        const ProcessResult run = run_program(config().setup, {L"--silencioso", L"--pasta", folder});
        EXPECT_EQ(run.exit_code, 1u);
        // Looks only for the fixed part of the message, since the number after it comes from the
        // system.
        EXPECT_NE(run.standard_error.find(" (os error "), std::string::npos) << run.standard_error;
        // The obstacle itself must survive the failed install unchanged.
        EXPECT_EQ(read_file(folder + L"\\licencas"), "no caminho");
    }
}

TEST_F(BadInput, RemovalWithoutProgramOrWithATamperedList) {
    const std::wstring base = temp_folder(L"remocao");
    const std::wstring folder = base + L"\\Kavrel Plenara";
    ASSERT_EQ(run_program(config().setup, {L"--silencioso", L"--pasta", folder}).exit_code, 0u);
    write_file(base + L"\\fora.txt", "fora");
    // The two dots are inside the name and do not lead out of the folder. The list below names
    // this file, yet it is expected to stay.
    write_file(folder + L"\\a..b.txt", "dois pontos");
    DeleteFileW((folder + L"\\kavrel-atelo.exe").c_str());  // the program is already gone
    // Mixes one ordinary name with lines that need care: an empty line, a path through the parent,
    // an absolute path outside, a path from the drive's root, "." and the install folder itself,
    // then the dotted name and an absolute path inside the folder. The line ends are CR LF, unlike
    // the plain LF of the installer's own list, and the last line has none.
    write_file(folder + L"\\instalados.txt",
               "kavrel.exe\r\n\r\n..\\fora.txt\r\n" + narrow(base) + "\\fora.txt\r\n\\fora.txt\r\n.\r\n" +
                   narrow(folder) + "\r\na..b.txt\r\n" + narrow(folder) + "\\LEIA-ME.txt\r\ndesinstalar.exe");
    // Runs the uninstaller from the very folder it is removing, so its own file is in use
    // meanwhile; the checks below say nothing about that file.
    const ProcessResult removal = run_program(folder + L"\\desinstalar.exe", {L"--silencioso", L"--desinstalar"});
    EXPECT_EQ(removal.exit_code, 0u) << removal.standard_error;
    EXPECT_FALSE(exists(folder + L"\\kavrel.exe"));
    EXPECT_FALSE(exists(folder + L"\\LEIA-ME.txt")) << "an absolute line inside the folder counts";
    EXPECT_EQ(read_file(base + L"\\fora.txt"), "fora");
    EXPECT_TRUE(exists(folder + L"\\a..b.txt"));
    EXPECT_TRUE(exists(folder + L"\\kavrel-nucleo.dll")) << "files the list does not name stay";
    EXPECT_TRUE(exists(base)) << "the folder's parent is never touched";

    // A list that is not UTF-8 counts as empty: files stay, the integration goes.
    const std::wstring other = base + L"\\Outra\\Kavrel Plenara";
    ASSERT_EQ(run_program(config().setup, {L"--silencioso", L"--pasta", other}).exit_code, 0u);
    // The byte E9 opens a three-byte UTF-8 sequence, but a line feed follows, so the text is
    // malformed. The first line is sound by itself and still must not be acted on, which the check
    // on kavrel.exe confirms.
    write_file(other + L"\\instalados.txt", "kavrel.exe\nLEIA-ME.txt\xE9\n");
    const ProcessResult latin1 = run_program(other + L"\\desinstalar.exe", {L"--silencioso", L"--desinstalar"});
    EXPECT_EQ(latin1.exit_code, 0u) << latin1.standard_error;
    EXPECT_TRUE(exists(other + L"\\kavrel.exe"));
    // The list itself is removed even though none of its lines were followed.
    EXPECT_FALSE(exists(other + L"\\instalados.txt"));
    EXPECT_FALSE(registry_key_exists(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KavrelAtelo"));
    EXPECT_FALSE(exists(start_menu_shortcut(L"Kavrel Plenara")));
}

}  // namespace
}  // namespace kavrel::e2e
