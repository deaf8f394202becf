// Times a frame of about 5,000 vertices in 25 meshes over 3 textures painted into a GLFW window's
// surface (acquire, upload, draw, submit, present, wait) against the same vertices and indices
// drawn by Dear ImGui's own Vulkan back end into a window of its own, on the same adapter, in
// one run. Prints the ratios; not a pass/fail test. Needs a display (scripts/xvfb-session) and,
// for meaningful figures, a build without sanitizers:
//   cmake --preset host -B build/bench -DCMAKE_BUILD_TYPE=Release -DKAVREL_SANITIZE=OFF
//   cmake --build build/bench --target painter_window_bench &&
//   scripts/xvfb-session build/bench/painter/bench/painter_window_bench

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "bench_frame.hpp"
#include "imgui_vulkan_peer.hpp"
#include "painter/configuration.hpp"
#include "painter/renderer.hpp"

namespace {

using namespace kavrel;
using namespace kavrel::painter;
using Clock = std::chrono::steady_clock;

struct PainterSide {
    gpu::Device device;
    gpu::Queue queue;
    gpu::Surface surface;
    double own_seconds = 0;  // update_buffers and render: the painter's work before the driver's
};

bool painter_frame(PainterSide& side, Renderer& renderer,
                   const std::vector<ClippedPrimitive>& primitives) {
    gpu::SurfaceTexture acquired = side.surface.acquire();
    if (!acquired.frame) {
        std::fprintf(stderr, "acquire: %s\n", std::string(gpu::to_string(acquired.status)).c_str());
        return false;
    }
    const gpu::Texture texture = acquired.frame.texture();
    const ScreenGeometry screen{{texture.width(), texture.height()}, 1.0f};
    gpu::CommandEncoder encoder = side.device.create_command_encoder({"bench frame"}).value();
    gpu::RenderPassColorAttachment color;
    color.view = texture.create_view().value();
    color.clear_value = {0.1, 0.1, 0.1, 1};

    const auto start = Clock::now();
    std::vector<gpu::CommandBuffer> buffers =
        renderer.update_buffers(side.device, side.queue, encoder, primitives, screen);
    {
        gpu::RenderPass pass = encoder.begin_render_pass({"bench pass", {color}, std::nullopt});
        renderer.render(pass, primitives, screen);
        pass.end();
    }
    side.own_seconds += std::chrono::duration<double>(Clock::now() - start).count();

    buffers.push_back(encoder.finish().value());
    side.queue.submit(std::move(buffers));
    const gpu::Status presented = acquired.frame.present();
    side.device.wait_idle();
    return presented.ok();
}

template <typename Frame>
double seconds_per_frame(int frames, Frame&& frame) {
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        if (!frame()) return -1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / frames;
}

GLFWwindow* create_window(const char* title) {
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    return glfwCreateWindow(int(bench::frame_width), int(bench::frame_height), title, nullptr,
                            nullptr);
}

int fail(const char* what, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", what, why.c_str());
    return 1;
}

}  // namespace

int main() {
    if (!glfwInit() || !glfwVulkanSupported()) return fail("glfw", "no display or no Vulkan");
    GLFWwindow* painter_window = create_window("painter");
    GLFWwindow* peer_window = create_window("ImGui Vulkan back end");
    if (!painter_window || !peer_window) return fail("glfw", "no window");

    gpu::InstanceDescriptor instance_descriptor;
    instance_descriptor.backends = gpu::Backends::vulkan;
    auto instance = gpu::Instance::create(instance_descriptor);
    if (!instance) return fail("instance", instance.error().message);
    auto surface = instance->create_surface(painter_window);
    if (!surface) return fail("surface", surface.error().message);
    auto adapter = instance->request_adapter(
        {gpu::PowerPreference::high_performance, false, &surface.value()});
    if (!adapter) return fail("adapter", adapter.error().message);
    auto device = adapter->request_device(default_device_descriptor(adapter.value()));
    if (!device) return fail("device", device.error().message);
    PainterSide side{device->device, device->queue, surface.value()};
    auto config =
        side.surface.default_config(adapter.value(), bench::frame_width, bench::frame_height);
    if (!config) return fail("surface", "no configuration");
    config->format = gpu::TextureFormat::bgra8unorm;
    config->present_mode = gpu::PresentMode::fifo;
    if (const auto configured = side.surface.configure(side.device, *config); !configured)
        return fail("configure", configured.error().message);

    std::vector<ColorImage> images = bench::frame_textures();
    std::vector<TextureId> ids;
    for (std::size_t i = 0; i < images.size(); ++i) ids.push_back({TextureId::Kind::managed, i});
    const std::vector<ClippedPrimitive> primitives = bench::frame_primitives(ids);

    RendererOptions dithering_off, dithering_on;
    dithering_on.dithering = true;
    Renderer plain = create_renderer(side.device, config->format, dithering_off);
    Renderer dithered = create_renderer(side.device, config->format, dithering_on);
    for (Renderer* renderer : {&plain, &dithered}) {
        for (std::size_t i = 0; i < images.size(); ++i)
            renderer->update_texture(side.device, side.queue, ids[i], {images[i], {}, {}});
    }

    const std::string adapter_name = adapter->info().name;
    std::unique_ptr<bench::ImGuiVulkanPeer> peer =
        bench::ImGuiVulkanPeer::create(peer_window, adapter_name, images, primitives);
    if (!peer) return fail("ImGui peer", "set-up failed");

    const auto painter_plain = [&] { return painter_frame(side, plain, primitives); };
    const auto painter_dithered = [&] { return painter_frame(side, dithered, primitives); };
    const auto imgui = [&] { return peer->frame(); };
    // Clear-only frames on both paths: what the frame path costs apart from the meshes.
    const std::vector<ClippedPrimitive> nothing;
    const auto painter_clear = [&] { return painter_frame(side, plain, nothing); };
    const auto imgui_clear = [&] { return peer->frame(false); };
    for (int i = 0; i < 10; ++i) {
        if (!painter_plain() || !painter_dithered() || !imgui())
            return fail("warm-up", "a frame failed");
    }

    constexpr int frames = 200, rounds = 3;
    double plain_seconds = 0, dithered_seconds = 0, imgui_seconds = 0, plain_own = 0;
    double painter_clear_seconds = 0, imgui_clear_seconds = 0;
    for (int round = 0; round < rounds; ++round) {  // interleaved so drift hits all alike
        side.own_seconds = 0;
        plain_seconds += seconds_per_frame(frames, painter_plain);
        plain_own += side.own_seconds / frames;
        dithered_seconds += seconds_per_frame(frames, painter_dithered);
        imgui_seconds += seconds_per_frame(frames, imgui);
        painter_clear_seconds += seconds_per_frame(frames, painter_clear);
        imgui_clear_seconds += seconds_per_frame(frames, imgui_clear);
        glfwPollEvents();
    }
    if (plain_seconds < 0 || dithered_seconds < 0 || imgui_seconds < 0 ||
        painter_clear_seconds < 0 || imgui_clear_seconds < 0)
        return fail("bench", "a frame failed");

    std::printf(
        "window frame: 5000 vertices in 25 meshes, 3 textures, %ux%u bgra8unorm, fifo, "
        "adapter %s\n",
        bench::frame_width, bench::frame_height, adapter_name.c_str());
    std::printf(
        "painter (dithering off): %.3f ms, painter (dithering on): %.3f ms, "
        "ImGui Vulkan back end: %.3f ms\n",
        plain_seconds / rounds * 1e3, dithered_seconds / rounds * 1e3,
        imgui_seconds / rounds * 1e3);
    std::printf("painter / ImGui back end, dithering off: %.2f (target <= 1.00)\n",
                plain_seconds / imgui_seconds);
    std::printf("painter / ImGui back end, dithering on:  %.2f\n",
                dithered_seconds / imgui_seconds);
    std::printf("clear-only frame, painter path / ImGui path: %.2f (%.3f ms / %.3f ms)\n",
                painter_clear_seconds / imgui_clear_seconds, painter_clear_seconds / rounds * 1e3,
                imgui_clear_seconds / rounds * 1e3);
    std::printf("meshes alone (frame minus clear-only frame), painter / ImGui: %.2f\n",
                (plain_seconds - painter_clear_seconds) / (imgui_seconds - imgui_clear_seconds));
    std::printf(
        "painter CPU time per frame before the driver (update_buffers + render): %.3f ms "
        "(%.0f%% of the frame)\n",
        plain_own / rounds * 1e3, 100.0 * plain_own / plain_seconds);

    peer.reset();
    glfwDestroyWindow(peer_window);
    glfwDestroyWindow(painter_window);
    glfwTerminate();
    return 0;
}
