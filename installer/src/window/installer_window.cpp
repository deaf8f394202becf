#include "installer_window.hpp"

#include <optional>

#include <imgui.h>

#include "bench_report.hpp"
#include "decode_logo.hpp"
#include "embedded_assets.hpp"
#include "installer_app.hpp"
#include "screen_layout_imgui.hpp"
#include "screen_machine.hpp"

namespace kavrel {
namespace {

// A logo that does not decode gives no texture, and the window still opens.
std::optional<shell::TextureHandle> load_logo(shell::Context& context) {
    auto logo = decode_logo();
    if (!logo) return std::nullopt;
    // The pixels are moved out, so `logo` is not to be used for them afterwards.
    shell::RgbaImage image{logo->width, logo->height, std::move(logo->rgba)};
    painter::TextureOptions options;
    options.magnification = painter::TextureFilter::linear;
    options.minification = painter::TextureFilter::linear;
    options.wrap_mode = painter::TextureWrapMode::clamp_to_edge;
    options.mipmap_mode = painter::MipmapMode::none;
    return context.load_texture("logo", image, options);
}

class InstallerWindow final : public shell::App {
  public:
    InstallerWindow(shell::Context& context, bool removal_mode, WindowServices& services)
        : context_(context),
          services_(services),
          logo_texture_(load_logo(context)),
          app_(new_installer_app(removal_mode, services.steps)),
          report_(BenchReport::mode_from_environment()) {}

    void update(shell::Context& context) override {
        // The worker's repaint requests go through a copy of the context, which any thread may
        // use.
        const RequestRepaint request_repaint = [context]() mutable { context.request_repaint(); };
        // The layout lives for one frame, but the ring it refers to persists, or the focus would
        // be lost between frames.
        ImGuiScreenLayout layout(context, logo_texture_ ? &*logo_texture_ : nullptr, focus_ring_);
        // Taken before run_frame, which may replace the screen: a frame that began as Installing
        // does not count as a painted "installed" frame.
        report_.laying_out(app_.screen);
        if (run_frame(app_, layout, services_, request_repaint)) context.send_close();
        report_.laid_out(app_.screen);
    }

    void frame_painted() override {
        if (report_.painted()) {
            context_.send_close();
        } else if (report_.wants_next_frame()) {
            context_.request_repaint();
        }
    }

  private:
    // Kept because frame_painted is given no context.
    shell::Context context_;
    WindowServices& services_;
    std::optional<shell::TextureHandle> logo_texture_;
    InstallerApp app_;
    BenchReport report_;
    FocusRing focus_ring_;
};

}  // namespace

std::unique_ptr<shell::App> create_app(shell::Context& context, bool removal_mode,
                                       WindowServices& services) {
    // The names must match the families in screen_fonts.
    context.add_font("inter", inter_regular_font());
    context.add_font("inter-bold", inter_bold_font());
    ImGui::StyleColorsDark();
    return std::make_unique<InstallerWindow>(context, removal_mode, services);
}

}  // namespace kavrel
