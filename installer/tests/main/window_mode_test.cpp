/*
 * Checks run_window_mode without opening a window, through a fake front end and a fake set of
 * setup steps. The front end keeps the name, options and removal flag it is given, may run a
 * scripted event loop on the window's services, and then returns a scripted failure or none. The
 * steps collect error text and removal calls, so the tests can follow what happens inside the loop
 * and what is left until it has ended.
 */
#include "main/window_mode.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "window/screen_machine.hpp"

namespace kavrel {
namespace {

class FakeFrontEnd final : public WindowFrontEnd {
public:
    // Left empty, it plays a logo that cannot be decoded.
    std::optional<LogoImage> logo;
    // A text here means the shell could not start; none means it ran and ended normally.
    std::optional<std::string> failure;
    // Filled only by run_shell, so the tests may read through it only after run_window_mode has
    // reached the shell.
    std::optional<WindowOptions> seen_options;
    std::string seen_name;
    bool seen_removal = false;
    // What the event loop does with the window's services before it ends.
    std::function<void(WindowServices&)> loop;

    std::optional<LogoImage> decode_logo() override { return logo; }
    std::optional<std::string> pick_folder() override { return std::nullopt; }
    std::optional<std::string> run_shell(std::string_view name, const WindowOptions& options, bool removal,
                                         WindowServices& services) override {
        seen_name = name;
        seen_options = options;
        seen_removal = removal;
        // An empty std::function throws when called, so tests without a scripted loop skip it.
        if (loop) loop(services);
        return failure;
    }
};

class StderrOnly final : public SetupSteps {
public:
    std::string error;
    std::vector<std::string> log;
    std::string default_install_folder() override { return {}; }
    std::string absolute_folder(std::string folder) override { return folder; }
    bool package_is_usable() override { return true; }
    StepResult remove_own_installation(SelfDelete self_delete) override {
        // The two texts tell apart who starts the self-deletion: the caller afterwards, or the
        // removal step itself.
        log.push_back(self_delete == SelfDelete::ByCaller ? "remove, self-delete later" : "remove");
        return StepResult::success();
    }
    void schedule_self_delete() override { log.push_back("self-delete"); }
    bool desktop_shortcut_exists() override { return false; }
    StepResult run_install(const std::string&, bool, const ProgressCallback&) override { return StepResult::success(); }
    void launch_program(const std::string&) override {}
    void pause(std::chrono::milliseconds) override {}
    // Window mode reports on the screen, so a call here fails whichever test is running.
    void write_result_file(const std::string&, std::string_view) override { ADD_FAILURE() << "no result file"; }
    void write_standard_error(std::string_view text) override { error += text; }
};

TEST(WindowMode, BuildsTheOptionsForInstallAndRemoval) {
    FakeFrontEnd front_end;
    StderrOnly steps;
    front_end.logo = LogoImage{std::vector<std::uint8_t>(256 * 256 * 4, 7), 256, 256};
    // The result file and folder switches are passed on purpose: the run must still succeed, and
    // the fake fails the test if a result file is written.
    EXPECT_EQ(run_window_mode({"setup.exe", "--resultado", "r.txt", "--pasta", "D:\\"}, front_end, steps), 0);
    EXPECT_EQ(front_end.seen_name, "Instalador do Kavrel Plenara");
    EXPECT_EQ(front_end.seen_options->title, "Instalar o Kavrel Plenara");
    EXPECT_EQ(front_end.seen_options->inner_width, 620.0f);
    EXPECT_EQ(front_end.seen_options->inner_height, 440.0f);
    EXPECT_TRUE(front_end.seen_options->centred);
    // Stops the test before the icon is read through an empty optional.
    ASSERT_TRUE(front_end.seen_options->icon);
    EXPECT_EQ(front_end.seen_options->icon->width, 256u);
    EXPECT_EQ(front_end.seen_options->icon->rgba.size(), 256u * 256u * 4u);
    EXPECT_FALSE(front_end.seen_removal);

    FakeFrontEnd removal;
    EXPECT_EQ(run_window_mode({"setup.exe", "--desinstalar"}, removal, steps), 0);
    EXPECT_EQ(removal.seen_options->title, "Desinstalar o Kavrel Plenara");
    EXPECT_FALSE(removal.seen_options->icon);  // a logo that does not decode: no icon of its own
    EXPECT_TRUE(removal.seen_removal);
    // Both runs share these steps, so the two checks cover the install window and the removal
    // window together: no error text and no removal without a click.
    EXPECT_EQ(steps.error, "");
    EXPECT_TRUE(steps.log.empty());
}

// The front end's reason gets the prefix "Error: " and a line end, and the status is 1.
TEST(WindowMode, ShellThatCannotStartEndsWithAnErrorLine) {
    FakeFrontEnd front_end;
    StderrOnly steps;
    front_end.failure = "no usable graphics adapter";
    EXPECT_EQ(run_window_mode({"setup.exe"}, front_end, steps), 1);
    EXPECT_EQ(steps.error, "Error: no usable graphics adapter\n");
}

TEST(WindowMode, RemovalFromTheWindowDeletesTheUninstallerOnlyAfterTheLoop) {
    FakeFrontEnd front_end;
    StderrOnly steps;
    // Plays a user who removes the program and then closes the window, with the same services the
    // real loop would get.
    front_end.loop = [&](WindowServices& services) {
        InstallerApp app = new_installer_app(true, services.steps);
        apply_clicks(app, Clicks{.remove = true}, services, [] {});
        EXPECT_TRUE(std::holds_alternative<Removed>(app.screen));
        // At this point the removal is done, but the uninstaller's own deletion has not been
        // scheduled.
        EXPECT_EQ(steps.log, std::vector<std::string>{"remove, self-delete later"});
        apply_clicks(app, Clicks{.close = true}, services, [] {});
        // A marker in the same log, so the final comparison can show that "self-delete" comes
        // after the loop and not on the close click.
        steps.log.push_back("loop ended");
    };
    EXPECT_EQ(run_window_mode({"desinstalar.exe", "--desinstalar"}, front_end, steps), 0);
    EXPECT_EQ(steps.log, (std::vector<std::string>{"remove, self-delete later", "loop ended", "self-delete"}));
}

}  // namespace
}  // namespace kavrel
