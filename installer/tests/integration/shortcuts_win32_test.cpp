/*
 * Writes the Start Menu and Desktop shortcuts for real and reads them back through Wine's
 * shell-link object and the host's lnkinfo, so that readers independent of the writer judge them.
 * current() and earlier() give the paths under the two display names, and registering replaces the
 * earlier name's shortcuts with the current one's. The files lie in the user's own folders,
 * outside the temporary one, so the fixture clears them around each test. It also initializes COM
 * first, which load_link needs.
 */
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/folders/install_folder.hpp"
#include "engine/integration/integration.hpp"
#include "engine/paths/path_rules.hpp"
#include "engine/integration/shortcut_paths.hpp"
#include "engine/integration/shortcut_writer.hpp"
#include "engine/common/win32_text.hpp"
#include "wine_sandbox.hpp"

namespace kavrel {
namespace {

using namespace kavrel::testing;

// What Wine's own shell-link reader finds in a link file.
struct LoadedLink {
    std::string path;
    // Worked out from the ID list alone, so that the list is checked apart from what GetPath
    // reports.
    std::string id_list_path;
    std::string working_folder;
    std::string icon;
    // Starts at a value the tests do not expect, so a failed read cannot pass for icon 0.
    int icon_index = -1;
    std::string description;
    std::string arguments;
    int show = 0;
};

// Gives nothing when the object cannot be created or the file does not load. A getter that fails
// leaves its field at the default, and the caller's comparison then shows it.
std::optional<LoadedLink> load_link(const std::string& file) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        return std::nullopt;
    }
    IPersistFile* persist = nullptr;
    std::optional<LoadedLink> loaded;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
        SUCCEEDED(persist->Load(to_wide(file).c_str(), STGM_READ))) {
        LoadedLink out;
        wchar_t text[1024];
        // Compared with S_OK because GetPath answers S_FALSE, which SUCCEEDED would accept, when
        // the link has no path. SLGP_RAWPATH asks for the path without expanding environment
        // variables.
        if (link->GetPath(text, 1024, nullptr, SLGP_RAWPATH) == S_OK) out.path = from_wide(text);
        PIDLIST_ABSOLUTE items = nullptr;
        // SHGetPathFromIDListW takes no buffer size and may write up to MAX_PATH characters, which
        // the 1024 of text cover.
        if (link->GetIDList(&items) == S_OK && SHGetPathFromIDListW(items, text)) {
            out.id_list_path = from_wide(text);
        }
        // The list returned by GetIDList belongs to the caller. CoTaskMemFree accepts null, so a
        // failed call needs no separate branch.
        CoTaskMemFree(items);
        if (link->GetWorkingDirectory(text, 1024) == S_OK) out.working_folder = from_wide(text);
        if (link->GetIconLocation(text, 1024, &out.icon_index) == S_OK) out.icon = from_wide(text);
        if (link->GetDescription(text, 1024) == S_OK) out.description = from_wide(text);
        if (link->GetArguments(text, 1024) == S_OK) out.arguments = from_wide(text);
        link->GetShowCmd(&out.show);
        loaded = out;
    }
    // Null when QueryInterface failed. Each interface pointer holds its own reference, so both
    // must be released.
    if (persist != nullptr) persist->Release();
    link->Release();
    return loaded;
}

class ShortcutsWine : public ::testing::Test {
  protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        clear_integration();
    }
    void TearDown() override {
        clear_integration();
        // Pairs with the CoInitializeEx in SetUp, after the test has released its COM objects.
        CoUninitialize();
    }

    std::string installed_folder(const std::string& name = "Kavrel Plenara") {
        const std::string folder = join_path(temp_.path(), name);
        // The 1234 bytes matter: LinksParseWithLnkinfo looks for that file size in the link.
        make_file(join_path(folder, "kavrel-atelo.exe"), std::string(1234, 'p'));
        return folder;
    }

    TestFolder temp_;
};

ShortcutPaths current() { return shortcut_paths(kDisplayName); }
ShortcutPaths earlier() { return shortcut_paths(kEarlierDisplayName); }

TEST_F(ShortcutsWine, KnownFoldersOfTheUser) {
    const ShortcutPaths paths = current();
    ASSERT_TRUE(paths.start_menu);
    ASSERT_TRUE(paths.desktop);
    // Searched for rather than compared whole, because the start of the path depends on the user's
    // profile.
    EXPECT_NE(
        paths.start_menu->find(
            "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Kavrel Plenara.lnk"),
        std::string::npos)
        << *paths.start_menu;
    EXPECT_EQ(*last_name(*paths.desktop), "Kavrel Plenara.lnk");
}

TEST_F(ShortcutsWine, LinksResolveThroughTheSystemsReader) {
    // The second name adds a nested folder and a letter outside ASCII. Nothing is cleared between
    // the rounds, so the second one must also overwrite the first one's shortcuts.
    for (const std::string name : {"Kavrel Plenara", "Área de Trabalho\\Kavrel Plenara"}) {
        const std::string folder = installed_folder(name);
        const std::string program = join_path(folder, "kavrel-atelo.exe");
        const StepResult result = register_integration(folder, true, 1);
        ASSERT_TRUE(result.ok()) << result.message();
        for (const auto& file : {current().start_menu, current().desktop}) {
            ASSERT_TRUE(file && exists(*file));
            const auto link = load_link(*file);
            ASSERT_TRUE(link) << *file;
            EXPECT_EQ(link->path, program);
            EXPECT_EQ(link->id_list_path, program);
            EXPECT_EQ(link->working_folder, folder);
            EXPECT_EQ(link->icon, program);
            EXPECT_EQ(link->icon_index, 0);
            EXPECT_EQ(link->description, "Kavrel Plenara");
            EXPECT_EQ(link->arguments, "");
            EXPECT_EQ(link->show, SW_SHOWNORMAL);
        }
    }
}

TEST_F(ShortcutsWine, LinksParseWithLnkinfo) {
    const std::string folder = installed_folder("Kavrel Plenara\\");  // trailing separator kept
    ASSERT_TRUE(register_integration(folder, false, 1).ok());
    // Single quotes keep the spaces of "Start Menu" together in the host's shell.
    const std::string info = run_host_command(
        "/usr/bin/lnkinfo '" + host_path(*current().start_menu) + "'", temp_.path());
    const std::string program = join_path(folder, "kavrel-atelo.exe");
    // The tabs are part of lnkinfo's output and must match exactly.
    for (const std::string& expected : std::vector<std::string>{
             "File size\t\t\t: 1234 bytes", "Description\t\t\t: Kavrel Plenara",
             "Relative path\t\t\t: ./kavrel-atelo.exe", "Working directory\t\t: " + folder,
             "Icon location\t\t\t: " + program}) {
        EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;
    }
    // Leaves out the first letter to match both "Error" and "error".
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
}

TEST_F(ShortcutsWine, DesktopShortcutFollowsTheOptionOrTheEarlierOne) {
    struct Case {
        bool option;
        bool earlier_desktop;
        bool current_desktop;
        bool desktop_after;
    };
    // A Desktop shortcut is there afterwards if the option is set or the earlier name had one. One
    // under the current name does not count: with the option off and no earlier one, it is
    // deleted.
    const Case cases[] = {
        {true, false, false, true},  {false, false, false, false},
        {false, false, true, false},  // an earlier run's Desktop shortcut goes
        {false, true, false, true},   // the earlier name's Desktop shortcut is replaced
        {true, true, true, true},
    };
    const std::string folder = installed_folder();
    for (const Case& c : cases) {
        // Without this, a Desktop shortcut left by one case would become the starting state of the
        // next.
        clear_integration();
        make_file(*earlier().start_menu);
        if (c.earlier_desktop) make_file(*earlier().desktop);
        if (c.current_desktop) make_file(*current().desktop);
        ASSERT_TRUE(register_integration(folder, c.option, 1).ok());
        EXPECT_FALSE(exists(*earlier().start_menu));
        EXPECT_FALSE(exists(*earlier().desktop));
        EXPECT_TRUE(exists(*current().start_menu));
        EXPECT_EQ(exists(*current().desktop), c.desktop_after)
            << c.option << c.earlier_desktop << c.current_desktop;
        if (c.desktop_after) {
            // make_file may have put a plain file at this path, so existing is not enough: it must
            // load as a link.
            EXPECT_TRUE(load_link(*current().desktop));
        }
    }
}

TEST_F(ShortcutsWine, DesktopShortcutExistsForEitherName) {
    EXPECT_FALSE(desktop_shortcut_exists());
    make_file(*current().start_menu);
    make_file(*earlier().start_menu);
    EXPECT_FALSE(desktop_shortcut_exists()) << "Start Menu shortcuts do not count";
    make_file(*earlier().desktop);
    EXPECT_TRUE(desktop_shortcut_exists());
    // Deleted before the current name's file is made, so that each name is shown to be enough by
    // itself.
    DeleteFileW(to_wide(*earlier().desktop).c_str());
    make_file(*current().desktop);
    EXPECT_TRUE(desktop_shortcut_exists());
}

TEST_F(ShortcutsWine, UnregisterDeletesTheShortcutsOfBothNames) {
    ASSERT_TRUE(register_integration(installed_folder(), true, 1).ok());
    make_file(*earlier().start_menu);
    make_file(*earlier().desktop);
    unregister_integration();
    for (const auto& paths : {current(), earlier()}) {
        EXPECT_FALSE(exists(*paths.start_menu));
        EXPECT_FALSE(exists(*paths.desktop));
    }
}

TEST_F(ShortcutsWine, WriterErrorsNameTheFailedOperation) {
    auto missing = read_shell_link_target(join_path(temp_.path(), "nada.exe"));
    ASSERT_TRUE(std::holds_alternative<ShellLinkError>(missing));
    // rfind with position 0 can match only at the start, which makes this a starts-with check.
    EXPECT_EQ(std::get<ShellLinkError>(missing).text.rfind("io:", 0), 0u);

    const std::string folder = installed_folder();
    make_file(join_path(temp_.path(), "arquivo"));
    // A link whose folder is a file cannot be written.
    ShellLink link;
    // The target is read from a real file, so the write below has nothing but its destination to
    // fail on.
    link.target =
        std::get<ShellLinkTarget>(read_shell_link_target(join_path(folder, "kavrel-atelo.exe")));
    const auto error = write_shell_link(join_path(temp_.path(), "arquivo\\x.lnk"), link);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text.rfind("io:", 0), 0u) << error->text;
    EXPECT_NE(error->text.find(" (os error "), std::string::npos) << error->text;
}

}  // namespace
}  // namespace kavrel
