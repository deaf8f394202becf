/*
 * Wraps GLFW's start-up, window creation and size queries in owning objects, and turns a failed
 * start or creation into a ShellError. The library has to be started before a window is opened and
 * has to outlive it. open() sets the hints, creates the window, then applies icon and position
 * while it is still hidden, so neither change is seen. After that the event loop reads size and
 * scale from it for each frame.
 */
#include "glfw_window.hpp"

#include <algorithm>
#include <cmath>

#include <GLFW/glfw3.h>

#include "window_placement.hpp"

namespace kavrel::shell {
namespace {

// Null when no monitor is connected, which leaves centre() nothing to do.
GLFWmonitor* primary_or_first_monitor() {
    if (GLFWmonitor* primary = glfwGetPrimaryMonitor()) return primary;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    return count > 0 ? monitors[0] : nullptr;
}

// Works on the monitor's work area, which leaves out task bars and docks. The frame's extents go
// into the sum because glfwSetWindowPos places the content area, not the outer frame. On an early
// return the window stays where the platform put it.
void centre(GLFWwindow* window) {
    GLFWmonitor* monitor = primary_or_first_monitor();
    if (monitor == nullptr) return;
    ScreenRect area;
    glfwGetMonitorWorkarea(monitor, &area.x, &area.y, &area.width, &area.height);
    if (area.width <= 0 || area.height <= 0) return;
    FrameExtents frame;
    glfwGetWindowFrameSize(window, &frame.left, &frame.top, &frame.right, &frame.bottom);
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window, &width, &height);
    const ScreenPoint at = centred_content_position(area, width, height, frame);
    glfwSetWindowPos(window, at.x, at.y);
}

void set_icon(GLFWwindow* window, const RgbaImage& icon) {
    // GLFW reads width × height × 4 bytes without knowing the buffer's length, so an icon of
    // another size is skipped: 16×16 needs exactly 1024 bytes.
    if (icon.pixels.size() != std::size_t{icon.width} * icon.height * 4) return;
    GLFWimage image{static_cast<int>(icon.width), static_cast<int>(icon.height),
                    const_cast<unsigned char*>(icon.pixels.data())};
    // GLFW copies the pixels before this returns and does not write to them, hence the const_cast
    // above.
    glfwSetWindowIcon(window, 1, &image);
}

}  // namespace

// Reading the error also clears it, so a second call for the same failure gives the fallback.
std::string last_glfw_error(std::string_view fallback) {
    const char* description = nullptr;
    glfwGetError(&description);
    return description != nullptr ? std::string(description) : std::string(fallback);
}

std::variant<std::unique_ptr<GlfwLibrary>, ShellError> GlfwLibrary::start() {
    if (glfwInit() != GLFW_TRUE) {
        return ShellError{"cannot start the windowing system: " + last_glfw_error("no display")};
    }
    return std::unique_ptr<GlfwLibrary>(new GlfwLibrary());
}

// Terminating also destroys any window still open, so a GlfwWindow has to go first.
GlfwLibrary::~GlfwLibrary() { glfwTerminate(); }

std::variant<std::shared_ptr<GlfwWindow>, ShellError> GlfwWindow::open(
    std::string_view app_name, const WindowOptions& options) {
    // Hints persist from one window creation to the next, so they start from the defaults.
    glfwDefaultWindowHints();
    // No OpenGL context: the painter brings its own surface.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    // The inner size is in points: GLFW multiplies it by the monitor's content scale.
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, options.transparent ? GLFW_TRUE : GLFW_FALSE);
    const std::string name(app_name);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, name.c_str());

    const std::string title = options.title.empty() ? name : options.title;
    // GLFW refuses a size of zero, so 0.4 points, which rounds to 0, becomes 1.
    const int width = std::max(1, static_cast<int>(std::lround(options.inner_size[0])));
    const int height = std::max(1, static_cast<int>(std::lround(options.inner_size[1])));
    GLFWwindow* window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (window == nullptr) {
        return ShellError{"cannot create the window: " + last_glfw_error("unknown reason")};
    }
    std::shared_ptr<GlfwWindow> result(new GlfwWindow(window));
    if (options.icon) set_icon(window, *options.icon);
    if (options.centered) centre(window);
    return result;
}

GlfwWindow::~GlfwWindow() { glfwDestroyWindow(window_); }

void GlfwWindow::show_after_first_frame(bool stop_waiting) {
    if (shown_ || !(frame_presented_ || stop_waiting)) return;
    glfwShowWindow(window_);
    shown_ = true;
}

painter::ClientSize GlfwWindow::client_size() const {
    // GLFW reads the client rectangle of the window on Windows.
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    // Clamped before the cast, as -1 would turn into 4294967295.
    return {static_cast<std::uint32_t>(std::max(0, width)),
            static_cast<std::uint32_t>(std::max(0, height))};
}

float GlfwWindow::pixels_per_point() const {
    float x = 1;
    float y = 1;
    glfwGetWindowContentScale(window_, &x, &y);
    // Callers divide by this value, so it must stay above zero.
    return x > 0 ? x : 1.0f;
}

}  // namespace kavrel::shell
