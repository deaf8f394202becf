#include "window_mode.hpp"

namespace kavrel {

WindowOptions window_options(bool removal_mode, std::optional<LogoImage> logo) {
    WindowOptions options;
    options.title = removal_mode ? "Desinstalar o Kavrel Plenara" : "Instalar o Kavrel Plenara";
    if (logo) options.icon = std::make_shared<const LogoImage>(std::move(*logo));
    return options;
}

int run_window_mode(const Arguments& arguments, WindowFrontEnd& front_end, SetupSteps& steps) {
    const bool removal = removal_mode(arguments);
    const WindowOptions options = window_options(removal, front_end.decode_logo());
    WindowServices services{steps, [&front_end] { return front_end.pick_folder(); }};
    const auto failure = front_end.run_shell(kApplicationName, options, removal, services);
    if (services.self_delete_due) steps.schedule_self_delete();
    if (!failure) return 0;
    steps.write_standard_error("Error: " + *failure + "\n");
    return 1;
}

}  // namespace kavrel
