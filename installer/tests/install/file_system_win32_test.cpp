/*
 * Pins down the file layer on real Windows folders: deletion, file identity, folder creation,
 * sharing, replacing renames and copies, the sweep of old copies and the wording of errors. All
 * tests but the last work in a TestFolder. Where a conflict is wanted, HeldFile keeps a handle
 * open whose sharing flags decide what others may still do.
 */
#include "engine/files/file_system.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/files/file_error.hpp"
#include "engine/install/old_copies.hpp"
#include "win32_test_folder.hpp"

namespace kavrel {
namespace {

using testing::exists;
using testing::HeldFile;
using testing::read_text;
using testing::TestFolder;
using testing::write_text;

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters in a folder path stay
// intact.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    return text;
}

TEST(FileSystem, DeletesReadOnlyFilesAndReportsOthers) {
    TestFolder folder;
    const std::string file = folder / "somente-leitura.txt";
    write_text(file, "x");
    // Windows refuses to delete a file with this attribute, so the success below shows that
    // delete_file gets past it.
    SetFileAttributesW(to_wide(file).c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(delete_file(file), std::nullopt);
    EXPECT_FALSE(exists(file));

    const auto missing = delete_file(folder / "nada.txt");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->code, ERROR_FILE_NOT_FOUND);
    // A missing file is a failure, but not one that should ask the user to close the program.
    EXPECT_FALSE(is_in_use(*missing));

    const std::string held = folder / "aberto.txt";
    write_text(held, "x");
    // Sharing only reads leaves out FILE_SHARE_DELETE, so Windows refuses the deletion for as long
    // as this handle is open.
    HeldFile holder(held, FILE_SHARE_READ);
    const auto refused = delete_file(held);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(is_in_use(*refused)) << refused->code;
    EXPECT_TRUE(exists(held));
}

TEST(FileSystem, SameFileIsAskedOfTheFileSystem) {
    TestFolder folder;
    const std::string file = folder / "desinstalar.exe";
    write_text(file, "x");
    write_text(folder / "outro.exe", "x");
    EXPECT_TRUE(is_same_file(file, file));
    EXPECT_TRUE(is_same_file(file, upper(folder.path()) + "\\DESINSTALAR.EXE"));
    std::string slashed = file;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    EXPECT_TRUE(is_same_file(file, slashed));
    // The folder "sub" does not exist; Windows resolves "." and ".." in the text of the path
    // before it looks up the file.
    EXPECT_TRUE(is_same_file(file, folder.path() + "\\.\\sub\\..\\desinstalar.exe"));
    EXPECT_FALSE(is_same_file(file, folder / "outro.exe"));
    EXPECT_FALSE(is_same_file(file, folder / "nada.exe"));
    // Identity needs a file that exists: even two equal spellings of a missing one give false, so
    // comparing the strings first would break this.
    EXPECT_FALSE(is_same_file(folder / "nada.exe", folder / "nada.exe"));
}

TEST(FileSystem, CreatesFoldersWithTheirParents) {
    TestFolder folder;
    const std::string deep = folder / "a\\b\\c";
    EXPECT_EQ(create_folders(deep), std::nullopt);
    EXPECT_EQ(create_folders(deep), std::nullopt) << "an existing folder is no failure";
    EXPECT_TRUE(path_exists(deep));
    write_text(folder / "arquivo", "x");
    // An existing folder is accepted, but a file of that name is not, neither as the last part nor
    // as a parent.
    EXPECT_TRUE(create_folders(folder / "arquivo").has_value());
    EXPECT_TRUE(create_folders(folder / "arquivo\\filho").has_value());
}

TEST(FileSystem, OutputFileLetsOthersReadWriteAndDelete) {
    TestFolder folder;
    const std::string path = folder / "saida.bin";
    auto output = OutputFile::create(path);
    ASSERT_TRUE(output.ok());
    ASSERT_EQ(output.value().write("abc", 3), std::nullopt);
    // Opened while the output is still open. Windows checks both ways: the output must share
    // reading and writing, and this handle must share the writing that the output already has.
    HeldFile other(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   GENERIC_READ | GENERIC_WRITE);
    EXPECT_TRUE(other.valid());
    other.close();
    // Closed before the content and size are checked, so that everything written has reached the
    // file.
    EXPECT_EQ(output.value().close(), std::nullopt);
    EXPECT_EQ(read_text(path), "abc");
    EXPECT_EQ(file_size(path).value(), 3u);
}

TEST(FileSystem, ListsRenamesAndCopies) {
    TestFolder folder;
    write_text(folder / "a.txt", "a");
    write_text(folder / "b.txt", "b");
    // The target already exists, so this covers the replacing; it also takes a.txt away, which is
    // why the listing below has two names.
    EXPECT_EQ(rename_replacing(folder / "a.txt", folder / "b.txt"), std::nullopt);
    EXPECT_EQ(read_text(folder / "b.txt"), "a");
    EXPECT_EQ(copy_file_replacing(folder / "b.txt", folder / "c.txt"), std::nullopt);
    auto names = list_folder(folder.path());
    ASSERT_TRUE(names.ok());
    // Sorted because the order of a listing is not part of what is tested. The exact comparison
    // also rules out "." and "..".
    std::sort(names.value().begin(), names.value().end());
    EXPECT_EQ(names.value(), (std::vector<std::string>{"b.txt", "c.txt"}));
    EXPECT_FALSE(list_folder(folder / "nada").ok());
}

TEST(OldCopies, RemovesOnlyTopLevelFilesWithTheExactExtension) {
    TestFolder folder;
    // Only the part after the last point counts, and its case matters: "c.velho.txt" ends in "txt"
    // and "b.VELHO" differs in case. A leading point starts no extension, so ".velho" stays, while
    // "..velho" has the stem "." and goes.
    for (const char* name : {"kavrel-atelo.exe.velho", "a.velho", "..velho", ".velho", "b.VELHO",
                             "c.velho.txt", "velho"}) {
        write_text(folder / name, "x");
    }
    CreateDirectoryW(to_wide(folder / "sub").c_str(), nullptr);
    write_text(folder / "sub\\d.velho", "x");
    // A folder with the right extension must survive, as must the file one level down.
    CreateDirectoryW(to_wide(folder / "pasta.velho").c_str(), nullptr);
    write_text(folder / "em-uso.velho", "x");
    // Held without delete sharing, so this copy has to be left in place without disturbing the
    // removal of the others.
    HeldFile holder(folder / "em-uso.velho", FILE_SHARE_READ);

    remove_old_copies(folder.path());

    for (const char* gone : {"kavrel-atelo.exe.velho", "a.velho", "..velho"})
        EXPECT_FALSE(exists(folder / gone)) << gone;
    for (const char* kept : {".velho", "b.VELHO", "c.velho.txt", "velho", "sub\\d.velho",
                             "pasta.velho", "em-uso.velho"}) {
        EXPECT_TRUE(exists(folder / kept)) << kept;
    }
    remove_old_copies(folder / "nada");  // a folder that cannot be listed is no failure
}

TEST(FileError, InUseRuleAndTexts) {
    // For these codes the text names only the path and what to do; the system's message and the
    // number are left out.
    for (const std::uint32_t code : {5u, 32u, 33u, 170u}) {
        const SystemError failure = system_error(code);
        EXPECT_TRUE(is_in_use(failure)) << code;
        EXPECT_EQ(file_error_text("C:\\p\\a.dll", failure),
                  "C:\\p\\a.dll está em uso. Feche o Kavrel Plenara e tente de novo.");
    }
    for (const std::uint32_t code : {2u, 3u, 112u, 183u}) {
        const SystemError failure = system_error(code);
        EXPECT_FALSE(is_in_use(failure)) << code;
        // The percent sign and braces must come out unchanged, which fails if the path is ever
        // used as a format string.
        EXPECT_EQ(file_error_text("C:\\100%\\{}.dll", failure),
                  "não foi possível gravar C:\\100%\\{}.dll: " + failure.message + " (os error " +
                      std::to_string(code) + ")");
    }
}

}  // namespace
}  // namespace kavrel
