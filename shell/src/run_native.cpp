// The shell's start-up and event loop: window, ImGui, painter, then one frame per input event or
// repaint request, sleeping in between.

#include <atomic>
#include <cfloat>
#include <mutex>

#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>

#include "draw_data_conversion.hpp"
#include "event_loop.hpp"
#include "glfw_window.hpp"
#include "key_queue.hpp"
#include "renderer_options.hpp"
#include "shell/shell.hpp"
#include "shell_state.hpp"
#include "texture_handover.hpp"

namespace kavrel::shell {
namespace {

using Clock = RepaintSchedule::Clock;

// ImGui's main viewport: the shell's only window.
constexpr painter::ViewportId root_viewport = 0x11111111;

// Wakes the event loop from any thread, until the windowing system goes.
class Waker {
  public:
    // Posts while holding the lock, so stop() cannot return halfway through a post and GLFW cannot
    // be terminated under it.
    void wake() {
        std::lock_guard lock(mutex_);
        if (alive_) glfwPostEmptyEvent();
    }
    // Once this returns, wake() does nothing, however long other threads keep their share of the
    // schedule.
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
    // Shares the schedule, so a request stays valid even from a holder that outlives the shell.
    explicit RepaintContext(std::shared_ptr<RepaintSchedule> schedule)
        : schedule_(std::move(schedule)) {}
    void request_repaint(painter::ViewportId, std::chrono::nanoseconds delay) override {
        schedule_->request(std::chrono::duration_cast<Clock::duration>(delay));
    }

  private:
    std::shared_ptr<RepaintSchedule> schedule_;
};

// The loop's events from GLFW; closing is the window's close button or the close command.
class GlfwEvents final : public EventSource {
  public:
    // Keeps a reference to the state, so the state must be declared before it in Shell.
    GlfwEvents(GLFWwindow* window, const ShellState& state) : window_(window), state_(state) {}
    void poll() override { glfwPollEvents(); }
    void wait(std::optional<std::chrono::duration<double>> timeout) override {
        if (timeout) {
            // GLFW takes the timeout in seconds as a double, which is what this duration type
            // counts.
            glfwWaitEventsTimeout(timeout->count());
        } else {
            glfwWaitEvents();
        }
    }
    bool close_requested() const override {
        return glfwWindowShouldClose(window_) || state_.close_requested;
    }

  private:
    GLFWwindow* window_;
    const ShellState& state_;
};

// Owns ImGui's context, and its GLFW backend once attached. The two steps are apart because the
// context must exist before the shell's state reads the font atlas, while the backend must wait
// until the shell's callbacks are installed.
class ImGuiSession {
  public:
    ImGuiSession() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // nothing is saved between runs
        io.LogFilename = nullptr;
    }
    ~ImGuiSession() {
        // The backend keeps its data in the context, so it shuts down first, and only if attach()
        // succeeded.
        if (backend_) ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    ImGuiSession(const ImGuiSession&) = delete;
    ImGuiSession& operator=(const ImGuiSession&) = delete;

    void attach(GLFWwindow* window) { backend_ = ImGui_ImplGlfw_InitForOther(window, true); }

  private:
    bool backend_ = false;
};

// Ties window, ImGui, application and painter together on the event-loop thread. GLFW's callbacks
// queue keys and report input to the loop, the loop calls paint_frame(), and that lays out the
// application, hands over texture changes and paints.
class Shell {
  public:
    // The initialisers depend on member order: the state needs ImGui's context and the schedule,
    // and the loop needs the events and the schedule. The wake function holds its own share of the
    // waker, so it does not point back into the shell.
    Shell(std::unique_ptr<GlfwLibrary> glfw, std::shared_ptr<GlfwWindow> window,
          const WindowOptions& options)
        : glfw_(std::move(glfw)),
          window_(std::move(window)),
          waker_(std::make_shared<Waker>()),
          schedule_(std::make_shared<RepaintSchedule>([w = waker_] { w->wake(); })),
          state_(std::make_shared<ShellState>(schedule_, *ImGui::GetIO().Fonts)),
          context_(state_),
          events_(window_->glfw_window(), *state_),
          loop_(events_, *schedule_),
          surface_config_(options.painter_configuration.surface) {
        GLFWwindow* w = window_->glfw_window();
        // The callbacks find the shell through this pointer, so it is set before they are
        // installed, and the shell must stay at this address.
        glfwSetWindowUserPointer(w, this);
        install_callbacks(w);
        // ImGui's backend chains to the callbacks installed before it.
        imgui_.attach(w);
        // Runs after attach(), because the backend would otherwise put its own key callbacks over
        // these and bypass the queue.
        install_key_callbacks(w);
        painter_ = painter::create_painter(std::make_shared<RepaintContext>(schedule_),
                                           options.painter_configuration,
                                           renderer_options_for(options), options.transparent);
    }

    ~Shell() {
        // The application goes while the painter still exists. The waker stops last here, yet
        // before the members are destroyed and GLFW is terminated.
        app_.reset();
        painter_.reset();
        waker_->stop();
    }

    // Gives the painter its window first, then fills in the render state and scale, so that both
    // are in the shared state when the application is created with the context.
    std::optional<ShellError> start(const CreateApp& create_app) {
        if (auto error = painter::set_window(*painter_, root_viewport, window_)) {
            return ShellError{painter::to_string(*error)};
        }
        state_->render_state = painter::render_state(*painter_);
        state_->pixels_per_point = window_->pixels_per_point();
        app_ = create_app(context_);
        if (!app_) return ShellError{"the application could not be created"};
        return std::nullopt;
    }

    std::optional<ShellError> run() {
        return loop_.run([this] { return paint_frame(); });
    }

  private:
    static Shell& of(GLFWwindow* window) {
        return *static_cast<Shell*>(glfwGetWindowUserPointer(window));
    }
    void on_input() { loop_.on_input(); }

    // These report input to the loop and do not read the event. For cursor, button, scroll and
    // focus events the backend does that in its own callbacks, which call these.
    void install_callbacks(GLFWwindow* w) {
        glfwSetCursorPosCallback(w, [](GLFWwindow* w, double, double) { of(w).on_input(); });
        glfwSetCursorEnterCallback(w, [](GLFWwindow* w, int) { of(w).on_input(); });
        glfwSetMouseButtonCallback(w, [](GLFWwindow* w, int, int, int) { of(w).on_input(); });
        glfwSetScrollCallback(w, [](GLFWwindow* w, double, double) { of(w).on_input(); });
        glfwSetWindowFocusCallback(w, [](GLFWwindow* w, int) { of(w).on_input(); });
        glfwSetWindowRefreshCallback(w, [](GLFWwindow* w) { of(w).on_input(); });
        glfwSetWindowContentScaleCallback(w, [](GLFWwindow* w, float, float) { of(w).on_input(); });
        glfwSetFramebufferSizeCallback(w, [](GLFWwindow* w, int width, int height) {
            // The painter is still empty while the constructor installs callbacks, so a resize
            // arriving that early is only reported as input.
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

    // In place of the backend's own: keys and characters reach it through the queue.
    void install_key_callbacks(GLFWwindow* w) {
        glfwSetKeyCallback(w, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
            of(w).keys_.push(KeyEvent{key, scancode, action, mods});
            of(w).on_input();
        });
        glfwSetCharCallback(w, [](GLFWwindow* w, unsigned codepoint) {
            // Characters share one queue with the keys, because take_frame() splits frames by the
            // order in which both arrived.
            of(w).keys_.push(CharacterEvent{codepoint});
            of(w).on_input();
        });
    }

    // ImGui's GLFW backend works in the window's screen coordinates; the layout is in points.
    void use_points(float pixels_per_point) {
        // Called between the backend's NewFrame, which writes the display size in screen
        // coordinates, and ImGui's, which reads it.
        ImGuiIO& io = ImGui::GetIO();
        int window_width = 0;
        int window_height = 0;
        glfwGetWindowSize(window_->glfw_window(), &window_width, &window_height);
        const painter::ClientSize pixels = window_->client_size();
        // A 1600×1200 framebuffer at 2 pixels per point gives a layout of 800×600 points.
        io.DisplaySize = {static_cast<float>(pixels.width) / pixels_per_point,
                          static_cast<float>(pixels.height) / pixels_per_point};
        io.DisplayFramebufferScale = {pixels_per_point, pixels_per_point};
        if (window_width > 0 && window_height > 0 && io.MousePos.x != -FLT_MAX) {
            io.MousePos.x *= static_cast<float>(pixels.width) / window_width / pixels_per_point;
            io.MousePos.y *= static_cast<float>(pixels.height) / window_height / pixels_per_point;
        }
    }

    void rasterise_fonts(float pixels_per_point) {
        // Scale and atlas must change together. At 2 pixels per point the scale is 0.5, so a glyph
        // rasterised 26 pixels high is laid out as 13 points.
        ImGui::GetIO().FontGlobalScale = font_global_scale(pixels_per_point);
        // The new atlas replaces the old one whole under the same id, so the texture id given to
        // the font families stays right.
        state_->textures.set(state_->font_texture, state_->fonts.rebuild(pixels_per_point), {});
    }

    void lay_out(float pixels_per_point) {
        // Taken once, outside the loop below, so a second layout does not use up the events meant
        // for the next frame.
        const auto key_events = keys_.take_frame();
        hand_to_imgui(window_->glfw_window(), key_events);
        // Frames follow while the queue holds more, and after it, as after any input.
        if (!key_events.empty()) on_input();
        // A frame that asked for font sizes the atlas lacked is laid out again with them, so
        // that no frame is painted with stand-in fonts.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Also true for the first frame and after a change of scale. Sizes first asked for in
            // the second layout wait for the next frame's rebuild.
            if (state_->fonts.needs_rebuild(pixels_per_point)) rasterise_fonts(pixels_per_point);
            ImGui_ImplGlfw_NewFrame();
            use_points(pixels_per_point);
            ImGui::NewFrame();
            // May run twice for one painted frame, whereas frame_painted() follows once, after
            // painting.
            app_->update(context_);
            // Closes the ImGui frame before the check, since NewFrame must not be called again on
            // an open one. The draw data is that of the last layout.
            ImGui::Render();
            if (!state_->fonts.needs_rebuild(pixels_per_point)) break;
        }
    }

    std::optional<ShellError> paint_frame() {
        // Read once, so that layout, fonts and painting agree on the scale even if the window
        // moves to another monitor meanwhile.
        const float pixels_per_point = window_->pixels_per_point();
        state_->pixels_per_point = pixels_per_point;
        lay_out(pixels_per_point);
        const auto primitives = to_clipped_primitives(*ImGui::GetDrawData());
        // Comes after the layout, because rasterising fonts and the application's update can both
        // put changes into the store.
        painter::TextureChanges& texture_changes =
            texture_handover_.prepare(*painter_, state_->textures);

        painter::drop_closed_viewports(*painter_, {root_viewport});
        painter::update_surface_config(*painter_, surface_config_);
        if (auto error = painter::set_window(*painter_, root_viewport, window_)) {
            return ShellError{painter::to_string(*error)};
        }
        // The exchange empties the list of screenshot requests as it passes them on, so each goes
        // to one paint call and later ones wait for the next frame.
        painter::paint_and_update_textures(*painter_, root_viewport, pixels_per_point,
                                           app_->clear_color(), primitives, texture_changes,
                                           std::exchange(state_->screenshot_requests, {}), window_);
        app_->frame_painted();
        // Shown with something on it; after the start-up frames, waiting could last forever.
        window_->show_after_first_frame(!loop_.wants_frames() &&
                                        !painter::is_device_lost(*painter_));
        // The live textures are now queued whole, but no input need follow, so the loop has to be
        // asked for the frame that carries them.
        if (texture_handover_.finish(*painter_, state_->textures)) schedule_->request();
        return std::nullopt;
    }

    // Destroyed last to first: the app (its textures), the painter (its surfaces), then the
    // shell's state, ImGui, the window and GLFW.
    std::unique_ptr<GlfwLibrary> glfw_;
    std::shared_ptr<GlfwWindow> window_;
    // Declared after the window, so the backend shuts down while its window still exists, and
    // before the state, which refers to the context's atlas.
    ImGuiSession imgui_;
    std::shared_ptr<Waker> waker_;
    std::shared_ptr<RepaintSchedule> schedule_;
    std::shared_ptr<ShellState> state_;
    Context context_;
    GlfwEvents events_;
    EventLoop loop_;
    painter::SurfaceConfig surface_config_;
    // Optional because it is created at the end of the constructor and released early in the
    // destructor.
    std::optional<painter::Painter> painter_;
    TextureHandover texture_handover_;
    std::unique_ptr<App> app_;
    KeyQueue keys_;
};

}  // namespace

// Each step returns its error at once. The locals are destroyed in reverse, so the window goes
// before GLFW if a step fails.
std::optional<ShellError> run_native(std::string_view app_name, WindowOptions options,
                                     CreateApp create_app) {
    auto glfw = GlfwLibrary::start();
    if (auto* error = std::get_if<ShellError>(&glfw)) return *error;
    auto window = GlfwWindow::open(app_name, options);
    if (auto* error = std::get_if<ShellError>(&window)) return *error;
    // Built in place and not moved afterwards, because GLFW holds its address.
    Shell shell(std::move(std::get<0>(glfw)), std::move(std::get<0>(window)), options);
    if (auto error = shell.start(create_app)) return error;
    return shell.run();
}

}  // namespace kavrel::shell
