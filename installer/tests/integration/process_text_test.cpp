/*
 * Checks the texts that the uninstaller and launcher build before any process starts: the
 * self-delete command, its environment block, quoted arguments and shortcut paths. The functions
 * are given their folders and variables as arguments, so the expected strings are fixed and
 * nothing on the machine is changed. Strings with embedded NULs use the s literal, which keeps
 * them.
 */
#include <gtest/gtest.h>

#include "engine/launch/process_start.hpp"
#include "engine/removal/self_delete_command.hpp"
#include "engine/integration/shortcut_paths.hpp"
#include "engine/common/text_encoding.hpp"

namespace kavrel {
namespace {

using std::string_literals::operator""s;

// The command line names only variables, so its text is the same for any folder, and characters
// special to cmd stay in the variable values.
TEST(SelfDeleteCommand, NamesThePathsThroughVariables) {
    const auto command = self_delete_command("C:\\P\\Kavrel Plenara");
    EXPECT_EQ(
        command.text,
        "ping 127.0.0.1 -n 3 > nul & del /q \"%KAVREL_DESINSTALADOR%\" & rmdir \"%KAVREL_PASTA%\"");
    using Variables = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(command.variables,
              (Variables{{"KAVREL_DESINSTALADOR", "C:\\P\\Kavrel Plenara\\desinstalar.exe"},
                         {"KAVREL_PASTA", "C:\\P\\Kavrel Plenara"}}));
    EXPECT_TRUE(command.hidden_variables.empty());

    // A folder given with its trailing separator keeps it, and the file name is joined without a
    // second one.
    const auto trailing = self_delete_command("D:\\Kavrel Plenara\\");
    EXPECT_EQ(trailing.variables[0].second, "D:\\Kavrel Plenara\\desinstalar.exe");
    EXPECT_EQ(trailing.variables[1].second, "D:\\Kavrel Plenara\\");
}

TEST(SelfDeleteCommand, HidesEveryVariableThatThePathsName) {
    // Six "%" signs give five names, because the sign that closes one name also opens the next.
    // "PATH:~0,3" is cut at the colon to "PATH".
    const auto command = self_delete_command("C:\\100%USERNAME%\\a%b%c%PATH:~0,3%\\Kavrel Plenara");
    // Both paths hold the same names; each pair of "%" signs is a candidate, up to a ":".
    const std::vector<std::string> names = {"USERNAME", "\\a", "b", "c", "PATH"};
    std::vector<std::string> expected = names;
    // The names come once for the uninstaller path and once for the folder, and the repeats are
    // kept.
    expected.insert(expected.end(), names.begin(), names.end());
    EXPECT_EQ(command.hidden_variables, expected);
}

std::vector<std::u16string> entries(std::initializer_list<const char*> texts) {
    std::vector<std::u16string> out;
    for (const char* text : texts) out.push_back(utf8_to_utf16(text));
    return out;
}

TEST(SelfDeleteCommand, EnvironmentBlock) {
    // Names are matched without regard to case: "kavrel_pasta=old" gives way to the new
    // KAVREL_PASTA, and "username" removes USERNAME. The new variables are sorted in among the
    // old, and "=C:" stays first although its name begins with "=".
    const auto block = environment_block(
        entries({"=C:=C:\\x", "Path=C:\\w", "USERNAME=ana", "kavrel_pasta=old", "Zeta=1", "é=2"}),
        {{"KAVREL_PASTA", "C:\\100%USERNAME%"}, {"KAVREL_DESINSTALADOR", "C:\\u"}}, {"username"});
    EXPECT_EQ(utf16_to_utf8(block),
              "=C:=C:\\x\0KAVREL_DESINSTALADOR=C:\\u\0KAVREL_PASTA=C:\\100%USERNAME%\0"
              "Path=C:\\w\0Zeta=1\0é=2\0\0"s);
    // A block without variables still takes two NULs.
    EXPECT_EQ(environment_block({}, {}, {}), std::u16string(2, u'\0'));
}

TEST(ProcessStart, QuotesArgumentsByTheUsualRules) {
    // Quotes are added for a space, a tab, a quote or an empty argument. Backslashes count only
    // before a quote: the one in a\"b is doubled and another escapes the quote, making three, and
    // a trailing one is doubled so that it does not escape the closing quote. Elsewhere, as in
    // "a\b c", they stay single.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\K\\kavrel-atelo.exe", "C:\\K\\kavrel-atelo.exe"},
        {"C:\\A b\\kavrel-atelo.exe", "\"C:\\A b\\kavrel-atelo.exe\""},
        {"a\tb", "\"a\tb\""},
        {"", "\"\""},
        {"C:\\A b\\", "\"C:\\A b\\\\\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"a\\b c", "\"a\\b c\""},
    };
    for (const auto& [argument, expected] : cases)
        EXPECT_EQ(quote_argument(argument), expected) << argument;
}

TEST(ShortcutPaths, StartMenuAndDesktopEntries) {
    const auto both =
        shortcut_paths_in("C:\\u\\AppData\\Roaming", "C:\\u\\Desktop\\", "Kavrel Atelo");
    EXPECT_EQ(
        both.start_menu,
        "C:\\u\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Kavrel Atelo.lnk");
    EXPECT_EQ(both.desktop, "C:\\u\\Desktop\\Kavrel Atelo.lnk");
    // A folder that is not known leaves out its own shortcut and does not affect the other.
    const auto none = shortcut_paths_in(std::nullopt, std::nullopt, "Kavrel Plenara");
    EXPECT_FALSE(none.start_menu);
    EXPECT_FALSE(none.desktop);
    EXPECT_EQ(shortcut_paths_in(std::nullopt, "D:\\d", "Kavrel Plenara").desktop,
              "D:\\d\\Kavrel Plenara.lnk");
}

}  // namespace
}  // namespace kavrel
