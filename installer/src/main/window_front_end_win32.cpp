#include "engine/common/standard_error.hpp"
#include "painter/abnormal_stop.hpp"
#include "shell/shell.hpp"
#include "window/decode_logo.hpp"
#include "window/folder_picker.hpp"
#include "window/installer_window.hpp"
#include "window_mode.hpp"

namespace kavrel {
namespace {

shell::WindowOptions shell_options(const WindowOptions& options) {
    shell::WindowOptions shell;
    shell.title = options.title;
    shell.inner_size = {options.inner_width, options.inner_height};
    if (options.icon) {
        shell.icon = std::make_shared<const shell::RgbaImage>(
            shell::RgbaImage{options.icon->width, options.icon->height, options.icon->rgba});
    }
    shell.centered = options.centred;
    return shell;
}

// The window on the shell over GLFW and Dear ImGui, drawn by the GPU painter.
class ShellFrontEnd final : public WindowFrontEnd {
  public:
    std::optional<LogoImage> decode_logo() override { return kavrel::decode_logo(); }
    std::optional<std::string> pick_folder() override { return pick_folder_dialog(); }
    std::optional<std::string> run_shell(std::string_view application_name,
                                         const WindowOptions& options, bool removal_mode,
                                         WindowServices& services) override {
        // The painter's abnormal stops reach the caller as silent mode's messages do.
        painter::set_stop_message_writer(write_standard_error);
        auto failure = shell::run_native(application_name, shell_options(options),
                                         [removal_mode, &services](shell::Context& context) {
                                             return create_app(context, removal_mode, services);
                                         });
        if (failure) return std::move(failure->description);
        return std::nullopt;
    }
};

}  // namespace

WindowFrontEnd& default_window_front_end() {
    static ShellFrontEnd front_end;
    return front_end;
}

}  // namespace kavrel
