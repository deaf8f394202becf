#pragma once
// The six screens laid out with Dear ImGui inside one central panel: header with logo, title and
// tagline, then the body and buttons of the current screen. Clicks, and the keyboard's presses
// through the focus ring, are reported, not acted on.

#include <optional>

#include "focus_ring.hpp"
#include "screen_machine.hpp"
#include "shell/shell.hpp"

namespace kavrel {

class ImGuiScreenLayout final : public ScreenLayout {
  public:
    // `logo`: the texture "logo", or none when the logo did not decode; `focus`: the window's
    // focus ring, kept from frame to frame.
    ImGuiScreenLayout(shell::Context& context, const shell::TextureHandle* logo, FocusRing& focus);

    Clicks draw(InstallerApp& app, WindowServices& services) override;

  private:
    shell::Context& context_;
    const shell::TextureHandle* logo_;
    FocusRing& focus_;
};

}  // namespace kavrel
