// The shell's start-up and event loop: window, ImGui, painter, then one frame per input event or
// repaint request, sleeping in between.

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <mutex>

#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>

#include "draw_data_conversion.hpp"
#include "glfw_window.hpp"
#include "renderer_options.hpp"
#include "shell/shell.hpp"
#include "shell_state.hpp"

namespace kavrel::shell {
namespace {

using Clock = RepaintSchedule::Clock;

// ImGui's main viewport: the shell's only window.
constexpr painter::ViewportId root_viewport = 0x11111111;

// Frames after an input event: ImGui shows the effect of an event (a click's result, a hover
// that depends on the last frame's layout) one frame later.
constexpr int frames_per_input = 2;
// ImGui sizes auto-fitted windows in their second frame, and the fonts come in the first.
constexpr int frames_at_start = 3;

// Wakes the event loop from any thread, until the windowing system goes.
class Waker {
  public:
    void wake() {
        std::lock_guard lock(mutex_);
        if (alive_) glfwPostEmptyEvent();
    }
    void stop() {
        std::lock_guard lock(mutex_);
        alive_ = false;
    }

  private:
    std::mutex mutex_;
    bool alive_ = true;
};

// The painter's toolkit context: repaint requests (the shell has one viewport).
class RepaintContext final : public painter::ToolkitContext {
  public:
    explicit RepaintContext(std::shared_ptr<RepaintSchedule> schedule)
        : schedule_(std::move(schedule)) {}
    void request_repaint(painter::ViewportId, std::chrono::nanoseconds delay) override {
        schedule_->request(std::chrono::duration_cast<Clock::duration>(delay));
    }

  private:
    std::shared_ptr<RepaintSchedule> schedule_;
};

class ImGuiSession {
  public:
    ImGuiSession() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // nothing is saved between runs
        io.LogFilename = nullptr;
    }
    ~ImGuiSession() {
        if (backend_) ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    ImGuiSession(const ImGuiSession&) = delete;
    ImGuiSession& operator=(const ImGuiSession&) = delete;

    void attach(GLFWwindow* window) { backend_ = ImGui_ImplGlfw_InitForOther(window, true); }

  private:
    bool backend_ = false;
};

class Shell {
  public:
    Shell(std::unique_ptr<GlfwLibrary> glfw, std::shared_ptr<GlfwWindow> window,
          const WindowOptions& options)
        : glfw_(std::move(glfw)),
          window_(std::move(window)),
          waker_(std::make_shared<Waker>()),
          schedule_(std::make_shared<RepaintSchedule>([w = waker_] { w->wake(); })),
          state_(std::make_shared<ShellState>(schedule_, *ImGui::GetIO().Fonts)),
          context_(state_),
          surface_config_(options.painter_configuration.surface) {
        GLFWwindow* w = window_->glfw_window();
        glfwSetWindowUserPointer(w, this);
        install_callbacks(w);
        // ImGui's backend chains to the callbacks installed before it.
        imgui_.attach(w);
        painter_ = painter::create_painter(std::make_shared<RepaintContext>(schedule_),
                                           options.painter_configuration,
                                           renderer_options_for(options), options.transparent);
    }

    ~Shell() {
        app_.reset();
        painter_.reset();
        waker_->stop();
    }

    std::optional<ShellError> start(const CreateApp& create_app) {
        if (auto error = painter::set_window(*painter_, root_viewport, window_)) {
            return ShellError{painter::to_string(*error)};
        }
        state_->render_state = painter::render_state(*painter_);
        device_flag_ = painter_->device_lost.get();
        state_->pixels_per_point = window_->pixels_per_point();
        app_ = create_app(context_);
        if (!app_) return ShellError{"the application could not be created"};
        return std::nullopt;
    }

    std::optional<ShellError> run() {
        frames_wanted_ = frames_at_start;
        for (;;) {
            if (frames_wanted_ > 0) {
                glfwPollEvents();
            } else {
                wait_for_events();
            }
            const bool closing =
                glfwWindowShouldClose(window_->glfw_window()) || state_->close_requested;
            const bool due = schedule_->take_due(Clock::now());
            if (frames_wanted_ == 0 && !due && !closing) continue;
            frames_wanted_ = std::max(0, frames_wanted_ - 1);
            if (auto error = paint_frame()) return error;
            if (closing) return std::nullopt;
        }
    }

  private:
    void wait_for_events() {
        const auto due = schedule_->next_due();
        if (!due) {
            glfwWaitEvents();
            return;
        }
        const auto wait = std::chrono::duration<double>(*due - Clock::now()).count();
        // Events are taken also when the repaint is already due, or a stream of repaint
        // requests (progress from another thread) would starve input and closing.
        if (wait > 0) {
            glfwWaitEventsTimeout(wait);
        } else {
            glfwPollEvents();
        }
    }

    static Shell& of(GLFWwindow* window) {
        return *static_cast<Shell*>(glfwGetWindowUserPointer(window));
    }
    void on_input() { frames_wanted_ = std::max(frames_wanted_, frames_per_input); }

    void install_callbacks(GLFWwindow* w) {
        glfwSetCursorPosCallback(w, [](GLFWwindow* w, double, double) { of(w).on_input(); });
        glfwSetCursorEnterCallback(w, [](GLFWwindow* w, int) { of(w).on_input(); });
        glfwSetMouseButtonCallback(w, [](GLFWwindow* w, int, int, int) { of(w).on_input(); });
        glfwSetScrollCallback(w, [](GLFWwindow* w, double, double) { of(w).on_input(); });
        glfwSetKeyCallback(w, [](GLFWwindow* w, int, int, int, int) { of(w).on_input(); });
        glfwSetCharCallback(w, [](GLFWwindow* w, unsigned) { of(w).on_input(); });
        glfwSetWindowFocusCallback(w, [](GLFWwindow* w, int) { of(w).on_input(); });
        glfwSetWindowRefreshCallback(w, [](GLFWwindow* w) { of(w).on_input(); });
        glfwSetWindowContentScaleCallback(w, [](GLFWwindow* w, float, float) { of(w).on_input(); });
        glfwSetFramebufferSizeCallback(w, [](GLFWwindow* w, int width, int height) {
            Shell& shell = of(w);
            // A minimised window keeps its surface at the last size.
            if (width > 0 && height > 0 && shell.painter_) {
                painter::on_window_resized(*shell.painter_, root_viewport,
                                           static_cast<std::uint32_t>(width),
                                           static_cast<std::uint32_t>(height));
            }
            shell.on_input();
        });
    }

    // ImGui's GLFW backend works in the window's screen coordinates; the layout is in points.
    void use_points(float pixels_per_point) {
        ImGuiIO& io = ImGui::GetIO();
        int window_width = 0;
        int window_height = 0;
        glfwGetWindowSize(window_->glfw_window(), &window_width, &window_height);
        const painter::ClientSize pixels = window_->client_size();
        io.DisplaySize = {static_cast<float>(pixels.width) / pixels_per_point,
                          static_cast<float>(pixels.height) / pixels_per_point};
        io.DisplayFramebufferScale = {pixels_per_point, pixels_per_point};
        if (window_width > 0 && window_height > 0 && io.MousePos.x != -FLT_MAX) {
            io.MousePos.x *= static_cast<float>(pixels.width) / window_width / pixels_per_point;
            io.MousePos.y *= static_cast<float>(pixels.height) / window_height / pixels_per_point;
        }
    }

    void rasterise_fonts(float pixels_per_point) {
        ImGui::GetIO().FontGlobalScale = font_global_scale(pixels_per_point);
        state_->textures.set(state_->font_texture, state_->fonts.rebuild(pixels_per_point), {});
    }

    void lay_out(float pixels_per_point) {
        // A frame that asked for font sizes the atlas lacked is laid out again with them, so
        // that no frame is painted with stand-in fonts.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (state_->fonts.needs_rebuild(pixels_per_point)) rasterise_fonts(pixels_per_point);
            ImGui_ImplGlfw_NewFrame();
            use_points(pixels_per_point);
            ImGui::NewFrame();
            app_->update(context_);
            ImGui::Render();
            if (!state_->fonts.needs_rebuild(pixels_per_point)) break;
        }
    }

    std::optional<ShellError> paint_frame() {
        const float pixels_per_point = window_->pixels_per_point();
        state_->pixels_per_point = pixels_per_point;
        lay_out(pixels_per_point);
        const auto primitives = to_clipped_primitives(*ImGui::GetDrawData());
        // A lost device is replaced at the start of the paint call, with an empty renderer:
        // every live texture goes along whole.
        if (painter::is_device_lost(*painter_)) state_->textures.resend_all();
        state_->textures.move_changes_into(texture_changes_);

        painter::drop_closed_viewports(*painter_, {root_viewport});
        painter::update_surface_config(*painter_, surface_config_);
        if (auto error = painter::set_window(*painter_, root_viewport, window_)) {
            return ShellError{painter::to_string(*error)};
        }
        painter::paint_and_update_textures(*painter_, root_viewport, pixels_per_point,
                                           app_->clear_color(), primitives, texture_changes_,
                                           std::exchange(state_->screenshot_requests, {}), window_);
        app_->frame_painted();
        // Shown with something on it; after the start-up frames, waiting could last forever.
        window_->show_after_first_frame(frames_wanted_ == 0 && !painter::is_device_lost(*painter_));
        // A loss reported during the call may have been replaced before this frame's uploads
        // without the textures: they go again with the next frame.
        if (painter_->device_lost.get() != device_flag_) {
            device_flag_ = painter_->device_lost.get();
            if (!painter::is_device_lost(*painter_)) {
                state_->textures.resend_all();
                schedule_->request();
            }
        }
        return std::nullopt;
    }

    // Destroyed last to first: the app (its textures), the painter (its surfaces), then the
    // shell's state, ImGui, the window and GLFW.
    std::unique_ptr<GlfwLibrary> glfw_;
    std::shared_ptr<GlfwWindow> window_;
    ImGuiSession imgui_;
    std::shared_ptr<Waker> waker_;
    std::shared_ptr<RepaintSchedule> schedule_;
    std::shared_ptr<ShellState> state_;
    Context context_;
    painter::SurfaceConfig surface_config_;
    std::optional<painter::Painter> painter_;
    painter::TextureChanges texture_changes_;
    const void* device_flag_ = nullptr;
    std::unique_ptr<App> app_;
    int frames_wanted_ = 0;
};

}  // namespace

std::optional<ShellError> run_native(std::string_view app_name, WindowOptions options,
                                     CreateApp create_app) {
    auto glfw = GlfwLibrary::start();
    if (auto* error = std::get_if<ShellError>(&glfw)) return *error;
    auto window = GlfwWindow::open(app_name, options);
    if (auto* error = std::get_if<ShellError>(&window)) return *error;
    Shell shell(std::move(std::get<0>(glfw)), std::move(std::get<0>(window)), options);
    if (auto error = shell.start(create_app)) return error;
    return shell.run();
}

}  // namespace kavrel::shell
