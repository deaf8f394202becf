#pragma once
// The six screens laid out with Dear ImGui inside one central panel: header with logo, title and
// tagline, then the body and buttons of the current screen. Clicks are reported, not acted on.

#include <optional>

#include "screen_machine.hpp"
#include "shell/shell.hpp"

namespace kavrel {

class ImGuiScreenLayout final : public ScreenLayout {
  public:
    // `logo`: the texture "logo", or none when the logo did not decode.
    ImGuiScreenLayout(shell::Context& context, const shell::TextureHandle* logo);

    Clicks draw(InstallerApp& app, WindowServices& services) override;

  private:
    shell::Context& context_;
    const shell::TextureHandle* logo_;
};

}  // namespace kavrel
