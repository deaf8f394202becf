/*
 * Checks the bytes, texts and value lists meant for the registry without touching it. The encoding
 * tests cover both directions, from UTF-8 to stored data and from typed data back to text. The
 * others compare the complete lists for the uninstall entry and the file associations, where order
 * matters because the tests pick values by position.
 */
#include <gtest/gtest.h>

#include "engine/integration/file_associations.hpp"
#include "engine/integration/registry.hpp"
#include "engine/integration/uninstall_entry.hpp"

namespace kavrel {
namespace {

using std::string_literals::operator""s;

TEST(RegistryEncoding, StringsAreUtf16WithTheirNulCounted) {
    EXPECT_EQ(registry_string_data(""), "\0\0"s);
    // Two characters and the NUL make three units, six bytes in all, with the low byte of each
    // unit first.
    EXPECT_EQ(registry_string_data("Aé"), "A\0\xE9\0\0\0"s);
    // U+1F600 becomes the units D83D and DE00, each stored low byte first.
    EXPECT_EQ(registry_string_data("\xF0\x9F\x98\x80"), "\x3D\xD8\x00\xDE\0\0"s)
        << "a surrogate pair";
    EXPECT_EQ(registry_dword_data(0x12345678), "\x78\x56\x34\x12"s);
    EXPECT_EQ(registry_dword_data(0xFFFFFFFF), "\xFF\xFF\xFF\xFF"s);
}

TEST(RegistryEncoding, ReadsTextOfStringTypesOnly) {
    // Columns are type, stored bytes and expected text, where no value means that the type is not
    // read as text. In the multi-string, the units a, NUL, b, NUL, NUL lose the two at the end,
    // and the inner NUL becomes a line feed. A lone surrogate turns into U+FFFD, the bytes EF BF
    // BD. Its literal is split because "A" is a hex digit and would otherwise be read as part of
    // the escape before it.
    const std::tuple<std::uint32_t, std::string, std::optional<std::string>> cases[] = {
        {kRegistrySz, "K\0P\0\0\0"s, "KP"},
        {kRegistrySz, "K\0P\0\0\0\0\0"s, "KP"},  // every trailing NUL goes
        {kRegistrySz, "K\0P\0X"s, "KP"},         // odd last byte ignored
        {kRegistrySz, ""s, ""},
        {kRegistrySz,
         "\x00\xD8"
         "A\0"s,
         "\xEF\xBF\xBD"
         "A"},  // unpaired surrogate
        {kRegistryExpandSz, "%\0T\0%\0\0\0"s, "%T%"},
        {kRegistryMultiSz, "a\0\0\0b\0\0\0\0\0"s, "a\nb"},  // inner NULs become line feeds
        {0, "a\0"s, std::nullopt},                          // REG_NONE
        {kRegistryBinary, "a\0"s, std::nullopt},
        {kRegistryDword, "\1\0\0\0"s, std::nullopt},
        {kRegistryQword, std::string(8, '\0'), std::nullopt},
        {12, "a\0"s, std::nullopt},
    };
    for (const auto& [type, data, expected] : cases) {
        EXPECT_EQ(registry_text(type, data), expected) << "type " << type;
    }
}

TEST(RegistryEncoding, ErrorMessage) {
    // The system's text comes between the fixed prefix and the numeric code.
    EXPECT_EQ(registry_error_message({5, "Acesso negado."}),
              "registro do Windows: Acesso negado. (os error 5)");
}

// std::get throws when the value holds the other type, so these two helpers check the kind of data
// along with its content.
std::string text_of(const RegistryValue& value) { return std::get<std::string>(value.data); }
std::uint32_t number_of(const RegistryValue& value) { return std::get<std::uint32_t>(value.data); }

TEST(UninstallEntry, NineValuesInOrder) {
    const auto values = uninstall_entry_values("C:\\Apps\\Kavrel Plenara", 1234);
    std::vector<std::string> names;
    for (const auto& value : values) names.push_back(value.name);
    // The order is part of the check: the lines below and the size test reach the values by index.
    EXPECT_EQ(names, (std::vector<std::string>{"DisplayName", "DisplayVersion", "Publisher",
                                               "DisplayIcon", "InstallLocation", "UninstallString",
                                               "NoModify", "NoRepair", "EstimatedSize"}));
    EXPECT_EQ(text_of(values[0]), "Kavrel Plenara");
    EXPECT_EQ(text_of(values[1]), "0.6.3");
    EXPECT_EQ(text_of(values[2]), "Ostrel Software");
    EXPECT_EQ(text_of(values[3]), "C:\\Apps\\Kavrel Plenara\\kavrel-atelo.exe");
    EXPECT_EQ(text_of(values[4]), "C:\\Apps\\Kavrel Plenara");
    // The quotes enclose only the path, which contains a space; the switch stays outside as a
    // separate argument.
    EXPECT_EQ(text_of(values[5]), "\"C:\\Apps\\Kavrel Plenara\\desinstalar.exe\" --desinstalar");
    EXPECT_EQ(number_of(values[6]), 1u);
    EXPECT_EQ(number_of(values[7]), 1u);
    EXPECT_EQ(number_of(values[8]), 1234u);
}

TEST(UninstallEntry, TrailingSeparatorStaysWithoutDoubling) {
    const auto values = uninstall_entry_values("D:\\Kavrel Plenara\\", 0);
    EXPECT_EQ(text_of(values[3]), "D:\\Kavrel Plenara\\kavrel-atelo.exe");
    // InstallLocation repeats the folder exactly as given, while the joined paths do not get a
    // second separator.
    EXPECT_EQ(text_of(values[4]), "D:\\Kavrel Plenara\\");
    EXPECT_EQ(text_of(values[5]), "\"D:\\Kavrel Plenara\\desinstalar.exe\" --desinstalar");
}

TEST(UninstallEntry, EstimatedSizeIsCapped) {
    // The registry value has 32 bits. 5,000,000,000 is above the largest, 4,294,967,295, and is
    // held at that figure; plain truncation would give 705,032,704.
    const std::pair<std::uint64_t, std::uint32_t> cases[] = {{0, 0},
                                                             {0xFFFFFFFE, 0xFFFFFFFE},
                                                             {0xFFFFFFFF, 0xFFFFFFFF},
                                                             {5'000'000'000, 0xFFFFFFFF},
                                                             {~0ull, 0xFFFFFFFF}};
    for (const auto& [size, expected] : cases) {
        EXPECT_EQ(number_of(uninstall_entry_values("C:\\K", size)[8]), expected) << size;
    }
}

TEST(FileAssociations, ClassesExtensionAndOpenWith) {
    // The quotes are part of this text, so the icon index follows the closing quote and "%1" gets
    // quotes of its own.
    const std::string program = "\"C:\\A b\\Kavrel Plenara\\kavrel-atelo.exe\"";
    const auto values = file_association_values("C:\\A b\\Kavrel Plenara");
    // Columns are key, value name and text, and an empty name is the key's default value. ".kvrs"
    // gets its default set to the project class, whereas ".cdr" only gains a named entry under
    // OpenWithProgids, so its present default program is left alone.
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"KavrelAtelo.Projeto", "", "Projeto Kavrel Plenara"},
        {"KavrelAtelo.Projeto\\DefaultIcon", "", program + ",0"},
        {"KavrelAtelo.Projeto\\shell\\open\\command", "", program + " \"%1\""},
        {"KavrelAtelo.CDR", "", "Arquivo CorelDRAW"},
        {"KavrelAtelo.CDR\\DefaultIcon", "", program + ",0"},
        {"KavrelAtelo.CDR\\shell\\open\\command", "", program + " \"%1\""},
        {".kvrs", "", "KavrelAtelo.Projeto"},
        {".cdr\\OpenWithProgids", "KavrelAtelo.CDR", ""},
    };
    std::vector<std::tuple<std::string, std::string, std::string>> actual;
    // Flattened to tuples so that one comparison covers content, order and number.
    for (const auto& value : values) actual.emplace_back(value.key, value.name, value.text);
    EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace kavrel
