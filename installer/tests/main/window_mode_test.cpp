#include "main/window_mode.hpp"

#include <gtest/gtest.h>

namespace kavrel {
namespace {

class FakeFrontEnd final : public WindowFrontEnd {
public:
    std::optional<LogoImage> logo;
    std::optional<std::string> failure;
    std::optional<WindowOptions> seen_options;
    std::string seen_name;
    bool seen_removal = false;

    std::optional<LogoImage> decode_logo() override { return logo; }
    std::optional<std::string> run_shell(std::string_view name, const WindowOptions& options, bool removal) override {
        seen_name = name;
        seen_options = options;
        seen_removal = removal;
        return failure;
    }
};

class StderrOnly final : public SetupSteps {
public:
    std::string error;
    std::string default_install_folder() override { return {}; }
    std::string absolute_folder(std::string folder) override { return folder; }
    StepResult remove_own_installation() override { return StepResult::success(); }
    bool desktop_shortcut_exists() override { return false; }
    StepResult run_install(const std::string&, bool, const ProgressCallback&) override { return StepResult::success(); }
    void launch_program(const std::string&) override {}
    void pause(std::chrono::milliseconds) override {}
    void write_result_file(const std::string&, std::string_view) override { ADD_FAILURE() << "no result file"; }
    void write_standard_error(std::string_view text) override { error += text; }
};

TEST(WindowMode, BuildsTheOptionsForInstallAndRemoval) {
    FakeFrontEnd front_end;
    StderrOnly steps;
    front_end.logo = LogoImage{std::vector<std::uint8_t>(256 * 256 * 4, 7), 256, 256};
    EXPECT_EQ(run_window_mode({"setup.exe", "--resultado", "r.txt", "--pasta", "D:\\"}, front_end, steps), 0);
    EXPECT_EQ(front_end.seen_name, "Instalador do Kavrel Plenara");
    EXPECT_EQ(front_end.seen_options->title, "Instalar o Kavrel Plenara");
    EXPECT_EQ(front_end.seen_options->inner_width, 620.0f);
    EXPECT_EQ(front_end.seen_options->inner_height, 440.0f);
    EXPECT_TRUE(front_end.seen_options->centred);
    ASSERT_TRUE(front_end.seen_options->icon);
    EXPECT_EQ(front_end.seen_options->icon->width, 256u);
    EXPECT_EQ(front_end.seen_options->icon->rgba.size(), 256u * 256u * 4u);
    EXPECT_FALSE(front_end.seen_removal);

    FakeFrontEnd removal;
    EXPECT_EQ(run_window_mode({"setup.exe", "--desinstalar"}, removal, steps), 0);
    EXPECT_EQ(removal.seen_options->title, "Desinstalar o Kavrel Plenara");
    EXPECT_FALSE(removal.seen_options->icon);  // a logo that does not decode: no icon of its own
    EXPECT_TRUE(removal.seen_removal);
    EXPECT_EQ(steps.error, "");
}

TEST(WindowMode, ShellThatCannotStartEndsWithAnErrorLine) {
    FakeFrontEnd front_end;
    StderrOnly steps;
    front_end.failure = "no usable graphics adapter";
    EXPECT_EQ(run_window_mode({"setup.exe"}, front_end, steps), 1);
    EXPECT_EQ(steps.error, "Error: no usable graphics adapter\n");
}

}  // namespace
}  // namespace kavrel
