/*
 * Registers and unregisters the program in the current user's registry and reads the raw values
 * back. The RegistryWine fixture clears the integration around each test and supplies a temporary
 * install folder. Expected values are built with the same encoders the content tests check, and
 * compared by type and bytes. Foreign values are planted beside the program's own to show that
 * they survive. The tests share the same keys, so they must not run side by side on one registry.
 */
#include <gtest/gtest.h>

#include "engine/integration/file_associations.hpp"
#include "engine/integration/integration.hpp"
#include "engine/paths/path_rules.hpp"
#include "engine/integration/registry.hpp"
#include "engine/integration/uninstall_entry.hpp"
#include "wine_sandbox.hpp"

namespace kavrel {
namespace {

using namespace kavrel::testing;
using std::string_literals::operator""s;

const std::string kUninstall(kUninstallKey);
// Held as std::string so that subkeys can be appended with "+".
const std::string kClasses(kClassesKey);

class RegistryWine : public ::testing::Test {
  protected:
    // Cleared beforehand too, since an interrupted run may have left keys that would upset the
    // checks for absence.
    void SetUp() override { clear_integration(); }
    void TearDown() override { clear_integration(); }

    // An install folder that holds the program, as the install step leaves it.
    std::string installed_folder() {
        const std::string folder = join_path(temp_.path(), "Kavrel Plenara");
        // Registration fails when the program is not there, so tests that expect success take
        // their folder from here.
        make_file(join_path(folder, "kavrel-atelo.exe"), "MZ programa");
        return folder;
    }

    // Outlives TearDown, so the folder is removed only after the registry has been cleared.
    TestFolder temp_;
};

// The data includes the closing NUL, so a value stored without it would not compare equal.
RawValue sz(const std::string& text) { return {REG_SZ, registry_string_data(text)}; }
RawValue dword(std::uint32_t value) { return {REG_DWORD, registry_dword_data(value)}; }

void expect_value(const std::string& key, const std::string& name, const RawValue& expected) {
    const auto value = raw_value(key, name);
    // Stops this helper before it reads an absent value; the calling test carries on with its next
    // check.
    ASSERT_TRUE(value) << key << " " << name;
    EXPECT_EQ(value->type, expected.type) << key << " " << name;
    EXPECT_EQ(value->data, expected.data) << key << " " << name;
}

TEST_F(RegistryWine, RegisterWritesTheUninstallEntryAndTheClasses) {
    const std::string folder = installed_folder();
    const std::string program = join_path(folder, "kavrel-atelo.exe");
    // Another program owns the ".cdr" default; it must stay.
    set_raw_value(kClasses + "\\.cdr", "", REG_SZ, registry_string_data("CorelDRAW.Graphic.24"));
    // A foreign value inside the uninstall key itself: registering has to add to the key and not
    // replace it.
    set_raw_value(kUninstall, "Outro", REG_SZ, registry_string_data("fica"));

    for (int run = 0; run < 2; ++run) {  // a second run gives the same content
        // The size is above 32 bits on purpose and has to arrive as 0xFFFFFFFF below.
        const StepResult result = register_integration(folder, false, 5'000'000'000ull);
        ASSERT_TRUE(result.ok()) << result.message();

        expect_value(kUninstall, "DisplayName", sz("Kavrel Plenara"));
        expect_value(kUninstall, "DisplayVersion", sz("0.6.3"));
        expect_value(kUninstall, "Publisher", sz("Ostrel Software"));
        expect_value(kUninstall, "DisplayIcon", sz(program));
        expect_value(kUninstall, "InstallLocation", sz(folder));
        expect_value(kUninstall, "UninstallString",
                     sz("\"" + join_path(folder, "desinstalar.exe") + "\" --desinstalar"));
        expect_value(kUninstall, "NoModify", dword(1));
        expect_value(kUninstall, "NoRepair", dword(1));
        expect_value(kUninstall, "EstimatedSize", dword(0xFFFFFFFF));
        expect_value(kUninstall, "Outro", sz("fica"));

        const std::string icon = "\"" + program + "\",0";
        const std::string command = "\"" + program + "\" \"%1\"";
        expect_value(kClasses + "\\KavrelAtelo.Projeto", "", sz("Projeto Kavrel Plenara"));
        expect_value(kClasses + "\\KavrelAtelo.Projeto\\DefaultIcon", "", sz(icon));
        expect_value(kClasses + "\\KavrelAtelo.Projeto\\shell\\open\\command", "", sz(command));
        expect_value(kClasses + "\\KavrelAtelo.CDR", "", sz("Arquivo CorelDRAW"));
        expect_value(kClasses + "\\KavrelAtelo.CDR\\DefaultIcon", "", sz(icon));
        expect_value(kClasses + "\\KavrelAtelo.CDR\\shell\\open\\command", "", sz(command));
        expect_value(kClasses + "\\.kvrs", "", sz("KavrelAtelo.Projeto"));
        // Two zero bytes are an empty string with its NUL; the value's name alone carries the
        // program's identifier.
        expect_value(kClasses + "\\.cdr\\OpenWithProgids", "KavrelAtelo.CDR", {REG_SZ, "\0\0"s});
        // Still the other program's default, after both the first and the repeated registration.
        expect_value(kClasses + "\\.cdr", "", sz("CorelDRAW.Graphic.24"));
    }
}

TEST_F(RegistryWine, EstimatedSizeBelowTheCapIsKept) {
    ASSERT_TRUE(register_integration(installed_folder(), false, 0).ok());
    expect_value(kUninstall, "EstimatedSize", dword(0));
    // One below the 32-bit maximum, so it is stored as it is. The second call also shows that the
    // earlier 0 is overwritten.
    ASSERT_TRUE(register_integration(installed_folder(), false, 4294967294ull).ok());
    expect_value(kUninstall, "EstimatedSize", dword(4294967294u));
}

TEST_F(RegistryWine, MissingProgramStopsBeforeTheRegistry) {
    // The folder is named but never created, so the program cannot be found in it.
    const std::string folder = join_path(temp_.path(), "vazia");
    const StepResult result = register_integration(folder, true, 1);
    ASSERT_FALSE(result.ok());
    // rfind with position 0 tests for a prefix. The rest of the message holds the system's own
    // wording, so only the fixed parts are compared.
    EXPECT_EQ(result.message().rfind("atalho: io:", 0), 0u) << result.message();
    EXPECT_NE(result.message().find("(os error "), std::string::npos) << result.message();
    // Neither key exists, which shows that the failure came before these were written and left no
    // half-made registration.
    EXPECT_FALSE(key_exists(kUninstall));
    EXPECT_FALSE(key_exists(kClasses + "\\KavrelAtelo.Projeto"));
}

TEST_F(RegistryWine, UnregisterRemovesOnlyWhatIsOurs) {
    ASSERT_TRUE(register_integration(installed_folder(), true, 10).ok());
    set_raw_value(kClasses + "\\.cdr", "", REG_SZ, registry_string_data("CorelDRAW.Graphic.24"));
    // Another program's entry in the same list, so the key has to outlive the removal of ours.
    set_raw_value(kClasses + "\\.cdr\\OpenWithProgids", "Outro.Programa", REG_SZ, "\0\0"s);

    unregister_integration();
    EXPECT_FALSE(key_exists(kUninstall));
    EXPECT_FALSE(key_exists(kClasses + "\\KavrelAtelo.Projeto"));
    EXPECT_FALSE(key_exists(kClasses + "\\KavrelAtelo.CDR"));
    EXPECT_FALSE(key_exists(kClasses + "\\.kvrs"));
    // Only the named value goes; the key that holds it is shared.
    EXPECT_FALSE(raw_value(kClasses + "\\.cdr\\OpenWithProgids", "KavrelAtelo.CDR"));
    expect_value(kClasses + "\\.cdr\\OpenWithProgids", "Outro.Programa", {REG_SZ, "\0\0"s});
    expect_value(kClasses + "\\.cdr", "", sz("CorelDRAW.Graphic.24"));

    unregister_integration();  // nothing left to remove is no trouble
    EXPECT_TRUE(key_exists(kClasses + "\\.cdr\\OpenWithProgids"));
}

TEST_F(RegistryWine, ExtensionTakenOverByAnotherProgramStays) {
    ASSERT_TRUE(register_integration(installed_folder(), false, 10).ok());
    // The default value of ".kvrs" decides whose the extension is. Once it names another program,
    // unregistering leaves the key alone.
    set_raw_value(kClasses + "\\.kvrs", "", REG_SZ, registry_string_data("Outro.Projeto"));
    unregister_integration();
    expect_value(kClasses + "\\.kvrs", "", sz("Outro.Projeto"));

    // Our identifier in another string type, or a differently spelled one, is not ours either.
    set_raw_value(kClasses + "\\.kvrs", "", REG_SZ, registry_string_data("kavrelatelo.projeto"));
    // The comparison is by exact spelling, so an identifier in lower case counts as foreign.
    unregister_integration();
    EXPECT_TRUE(key_exists(kClasses + "\\.kvrs"));
    // The string type plays no part in the match: the exact identifier stored as REG_EXPAND_SZ is
    // still taken as ours, and the key is removed.
    set_raw_value(kClasses + "\\.kvrs", "", REG_EXPAND_SZ,
                  registry_string_data("KavrelAtelo.Projeto"));
    // A subkey is added because the removal has to take the whole tree, not just a key without
    // children.
    set_raw_value(kClasses + "\\.kvrs\\ShellNew", "NullFile", REG_SZ, "\0\0"s);
    unregister_integration();
    EXPECT_FALSE(key_exists(kClasses + "\\.kvrs"))
        << "its value reads as our identifier, subkeys go too";
}

TEST_F(RegistryWine, UnnamedValueReadsWholeAndByType) {
    const std::string key = "Software\\KavrelTesteLeitura";
    // 3003 characters and the NUL come to 3004 units, or 6008 bytes, and the "fim" at the end
    // shows whether the text was cut short.
    const std::string long_text = std::string(3000, 'k') + "fim";  // over 6000 bytes in UTF-16
    struct Case {
        DWORD type;
        std::string data;
        std::optional<std::string> text;  // none: ERROR_BAD_FILE_TYPE
    };
    // Strings of the three types come back as text. The multi-string loses its two closing NULs
    // and keeps the inner one as a line feed, giving "um\ndois", while a low surrogate on its own
    // becomes U+FFFD. Numbers and binary data give an error and no text.
    const Case cases[] = {
        {REG_SZ, registry_string_data(long_text), long_text},
        {REG_SZ, registry_string_data(std::string(1023, 'a')),
         std::string(1023, 'a')},  // 2048 bytes
        {REG_MULTI_SZ, "u\0m\0\0\0d\0o\0i\0s\0\0\0\0\0"s, "um\ndois"},
        {REG_EXPAND_SZ, registry_string_data("%TEMP%\\x"), "%TEMP%\\x"},
        {REG_SZ,
         "\x00\xDC"
         "a\0\0\0"s,
         "\xEF\xBF\xBD"
         "a"},
        {REG_DWORD, registry_dword_data(7), std::nullopt},
        {REG_BINARY, "ab"s, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each pass overwrites the same unnamed value, type included, so the order of the cases
        // does not matter.
        set_raw_value(key, "", c.type, c.data);
        auto opened = RegistryKey::current_user().open(key, RegistryKey::Access::Read);
        // Checked before value() is used, since a failed open has no key to read from.
        ASSERT_TRUE(opened.ok());
        const auto text = opened.value().unnamed_text();
        if (c.text) {
            ASSERT_TRUE(text.ok()) << text.error().message;
            EXPECT_EQ(text.value(), *c.text);
        } else {
            ASSERT_FALSE(text.ok());
            EXPECT_EQ(text.error().code, static_cast<std::uint32_t>(ERROR_BAD_FILE_TYPE));
        }
    }
    // The key belongs to this test alone, so the test removes it itself.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KavrelTesteLeitura");
}

TEST_F(RegistryWine, KeyFailuresCarryTheSystemsError) {
    auto missing =
        RegistryKey::current_user().open("Software\\KavrelNaoExiste", RegistryKey::Access::Read);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    // The wording depends on the system's language, so it is taken from the error; only the prefix
    // and the code, 2 for ERROR_FILE_NOT_FOUND, are fixed.
    EXPECT_EQ(registry_error_message(missing.error()),
              "registro do Windows: " + missing.error().message + " (os error 2)");
}

}  // namespace
}  // namespace kavrel
