#include "window_mode.hpp"

namespace kavrel {
namespace {

// This build has no window shell: window mode ends as a shell that cannot start.
class UnavailableFrontEnd final : public WindowFrontEnd {
public:
    std::optional<LogoImage> decode_logo() override { return std::nullopt; }
    std::optional<std::string> pick_folder() override { return std::nullopt; }
    std::optional<std::string> run_shell(std::string_view, const WindowOptions&, bool,
                                         WindowServices&) override {
        return "window shell unavailable: this build has no window support";
    }
};

}  // namespace

WindowFrontEnd& default_window_front_end() {
    static UnavailableFrontEnd front_end;
    return front_end;
}

}  // namespace kavrel
