#pragma once
// GLFW's library and the shell's one window: made hidden with the window options, centred, and
// shown once a frame was presented to it; the painter reaches it through painter::Window.

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "painter/painter.hpp"
#include "shell/shell.hpp"

struct GLFWwindow;

namespace kavrel::shell {

// GLFW, initialised for the lifetime of this value.
class GlfwLibrary {
  public:
    // GLFW, or why it cannot start (no display).
    static std::variant<std::unique_ptr<GlfwLibrary>, ShellError> start();
    ~GlfwLibrary();
    GlfwLibrary(const GlfwLibrary&) = delete;
    GlfwLibrary& operator=(const GlfwLibrary&) = delete;

  private:
    GlfwLibrary() = default;
};

class GlfwWindow final : public painter::Window {
  public:
    // Opens the window for the options (at its inner size times the monitor's scale), or says
    // why it cannot.
    static std::variant<std::shared_ptr<GlfwWindow>, ShellError> open(std::string_view app_name,
                                                                      const WindowOptions& options);
    ~GlfwWindow() override;

    GLFWwindow* glfw_window() const override { return window_; }
    painter::ClientSize client_size() const override;
    void pre_present_notify() const override { frame_presented_ = true; }

    // Shows the window, once, when a frame was presented to it, or with `stop_waiting` also
    // without one (a surface that gives no frames while the window is hidden).
    void show_after_first_frame(bool stop_waiting);

    // Physical pixels per point: the content scale of the monitor the window is on.
    float pixels_per_point() const;

  private:
    explicit GlfwWindow(GLFWwindow* window) : window_(window) {}
    GLFWwindow* window_;
    mutable bool frame_presented_ = false;
    bool shown_ = false;
};

// GLFW's description of its last error, or `fallback`.
std::string last_glfw_error(std::string_view fallback);

}  // namespace kavrel::shell
