// The window shell benchmark's peer: a bare GLFW window whose swapchain frames are only cleared.
// It goes through the GPU layer with the shell's own GPU set-up and surface configuration (the
// same instance, adapter and device requests, present mode and frame latency), so that it runs
// on the same loader, driver and presentation as the demonstration.
// With --bench N it prints the same lines as the demonstration
// (shell/include/shell/frame_report.hpp).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <GLFW/glfw3.h>

#include "gpu/gpu.hpp"
#include "shell/frame_report.hpp"
#include "shell/shell.hpp"

namespace {

using namespace kavrel;

constexpr int width = 620;
constexpr int height = 440;

int fail(const std::string& what) {
    std::fprintf(stderr, "Error: %s\n", what.c_str());
    return 1;
}

// Sets up the GPU objects for the window and clears frames until the window closes or the
// report is done; the GPU objects go before the window.
int clear_frames(GLFWwindow* window, bench::FrameReport& report) {
    const painter::PainterConfiguration configuration = shell::default_painter_configuration();
    const auto& setup = std::get<painter::GpuSetupCreateNew>(configuration.gpu_setup);
    auto instance = gpu::Instance::create(setup.instance_descriptor);
    if (!instance.ok()) return fail(gpu::to_string(instance.error()));
    auto surface = instance->create_surface(window);
    if (!surface.ok()) return fail(gpu::to_string(surface.error()));
    auto adapter = instance->request_adapter({setup.power_preference, false, &surface.value()});
    if (!adapter.ok()) return fail(gpu::to_string(adapter.error()));
    auto device = adapter->request_device((*setup.device_descriptor)(adapter.value()));
    if (!device.ok()) return fail(gpu::to_string(device.error()));

    int pixels_width = 0;
    int pixels_height = 0;
    glfwGetFramebufferSize(window, &pixels_width, &pixels_height);
    auto surface_configuration =
        surface->default_config(adapter.value(), static_cast<std::uint32_t>(pixels_width),
                                static_cast<std::uint32_t>(pixels_height));
    if (!surface_configuration) return fail("the surface is not supported by the adapter");
    surface_configuration->present_mode = configuration.surface.present_mode;
    surface_configuration->desired_maximum_frame_latency =
        configuration.surface.desired_maximum_frame_latency.value_or(2);
    if (auto applied = surface->configure(device->device, *surface_configuration); !applied.ok()) {
        return fail(gpu::to_string(applied.error()));
    }

    while (!glfwWindowShouldClose(window) && !report.done()) {
        glfwPollEvents();
        gpu::SurfaceTexture acquired = surface->acquire();
        if (!acquired.frame) continue;
        auto view = acquired.frame.texture().create_view();
        auto encoder = device->device.create_command_encoder({"clear frame"});
        if (!view.ok() || !encoder.ok()) return fail("cannot record a frame");
        {
            gpu::RenderPassColorAttachment color;
            color.view = view.value();
            color.load_op = gpu::LoadOp::clear;
            color.store_op = gpu::StoreOp::store;
            color.clear_value = {0.03, 0.03, 0.03, 1};
            gpu::RenderPass pass = encoder->begin_render_pass({"clear", {color}, std::nullopt});
            pass.end();
        }
        auto commands = encoder->finish();
        if (!commands.ok()) return fail(gpu::to_string(commands.error()));
        device->queue.submit({std::move(commands).value()});
        acquired.frame.present();
        report.frame_presented();
    }
    device->device.wait_idle();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int steady_frames =
        argc > 2 && std::strcmp(argv[1], "--bench") == 0 ? std::atoi(argv[2]) : 0;
    if (glfwInit() != GLFW_TRUE) return fail("no display");
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(width, height, "Clear window", nullptr, nullptr);
    if (window == nullptr) return fail("cannot create the window");
    glfwShowWindow(window);
    bench::FrameReport report(steady_frames);
    const int status = clear_frames(window, report);
    glfwDestroyWindow(window);
    glfwTerminate();
    return status;
}
