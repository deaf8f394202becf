#pragma once
// The window shell: one native window over GLFW, laid out with Dear ImGui and drawn by the GPU
// painter.
//
// Lifecycle:
//   1. fill WindowOptions and call run_native with the application name and a creation callable;
//   2. the shell opens the window, sets up the painter for it and calls the creation callable
//      once; the App it returns belongs to the shell from then on;
//   3. every frame the shell calls App::update between ImGui::NewFrame and ImGui::Render; frames
//      follow input and repaint requests, which any thread may make;
//   4. the loop ends one frame after the window is closed or the close command is sent, and
//      run_native returns nothing, or the failure's debug description when it could not start.
// Layout is in points; the shell rasterises fonts at the monitor's pixels per point. Everything
// but Context::request_repaint runs on the thread that called run_native.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "painter/configuration.hpp"
#include "painter/render_state.hpp"
#include "painter/screenshot.hpp"
#include "painter/toolkit_output.hpp"

namespace kavrel::shell {

// ---- Options --------------------------------------------------------------------------------

// 8-bit RGBA without alpha multiplied in, rows from the top.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// The painter's default configuration with a frame latency of 1.
painter::PainterConfiguration default_painter_configuration();

struct WindowOptions {
    std::string title;                             // empty: the application name
    std::array<float, 2> inner_size = {800, 600};  // content area, in points
    std::shared_ptr<const RgbaImage> icon;         // null: the system's own icon
    bool centered = false;                         // on the primary monitor (else the first)
    painter::PainterConfiguration painter_configuration = default_painter_configuration();
    std::uint8_t depth_buffer = 0;    // bits; with stencil_buffer picks the format
    std::uint8_t stencil_buffer = 0;  // bits
    std::uint16_t multisampling = 0;  // samples; 0 counts as 1
    bool dithering = true;
    bool transparent = false;  // a window background with transparency
};

// ---- Textures -------------------------------------------------------------------------------

struct ShellState;

// A loaded texture; freed when the handle goes.
class TextureHandle {
  public:
    TextureHandle() = default;
    TextureHandle(TextureHandle&& other) noexcept;
    TextureHandle& operator=(TextureHandle&& other) noexcept;
    ~TextureHandle();

    // The id to draw it with (ImGui::Image).
    ImTextureID imgui_id() const;
    // Its size in pixels.
    std::array<std::size_t, 2> size() const { return size_; }
    // Writes `patch` (without alpha multiplied in) at pixel (x, y); an error text when it does
    // not fit.
    std::optional<std::string> update(std::array<std::size_t, 2> pos, const RgbaImage& patch);

  private:
    friend class Context;
    std::shared_ptr<ShellState> state_;
    painter::TextureId id_;
    std::array<std::size_t, 2> size_{};
};

// ---- The context an application works with --------------------------------------------------

class Context {
  public:
    explicit Context(std::shared_ptr<ShellState> state);

    // Any thread: a frame after `delay` (zero: at once).
    void request_repaint(std::chrono::nanoseconds delay = std::chrono::nanoseconds::zero());
    // Ends the loop after the current frame.
    void send_close();

    // Registers a font face from its file's bytes as the only member of family `name`.
    void add_font(std::string name, std::span<const std::uint8_t> bytes);
    // The family's font at `size` points (ImGui's default font for an unknown family).
    ImFont* font(std::string_view family, float size);
    // Loads an image as a texture; the name is for diagnostics. Nothing when the pixel count
    // does not match the size.
    std::optional<TextureHandle> load_texture(std::string_view name, const RgbaImage& image,
                                              const painter::TextureOptions& options = {});

    // The next frame is captured; `receiver` runs once with its pixels, on whichever thread the
    // read-back completes (never, when the frame could not be captured).
    void request_screenshot(painter::ScreenshotReceiver receiver);

    // Physical pixels per point of the window.
    float pixels_per_point() const;
    // The painter's render state (set before the creation callable runs).
    const std::optional<painter::RenderState>& render_state() const;

  private:
    std::shared_ptr<ShellState> state_;
};

// ---- The application ------------------------------------------------------------------------

class App {
  public:
    virtual ~App() = default;
    // Lays out one frame.
    virtual void update(Context& context) = 0;
    // The colour the window is cleared to, premultiplied RGBA from 0 to 1.
    virtual std::array<float, 4> clear_color() const {
        return {8 / 255.0f, 8 / 255.0f, 8 / 255.0f, 180 / 255.0f};
    }
    // Measurement hook: after each frame's paint call, its present done.
    virtual void frame_painted() {}
};

using CreateApp = std::function<std::unique_ptr<App>(Context& context)>;

// Why the shell could not start or went on no longer.
struct ShellError {
    std::string description;
};

// Opens the window and runs the event loop on this thread until it closes.
std::optional<ShellError> run_native(std::string_view app_name, WindowOptions options,
                                     CreateApp create_app);

}  // namespace kavrel::shell
