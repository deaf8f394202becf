// Times a frame of about 5,000 vertices over 3 textures (buffer upload, draw, submit, wait)
// against a clear-only frame on the same lavapipe device, and checks that steady frames
// allocate no GPU buffer. Prints the ratio; not a pass/fail test.

#include <chrono>
#include <cstdio>
#include <vector>

#include "painter/configuration.hpp"
#include "painter/renderer.hpp"

namespace {

using namespace kavrel;
using namespace kavrel::painter;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t width = 1240;
constexpr std::uint32_t height = 880;

struct Bench {
    gpu::Device device;
    gpu::Queue queue;
    gpu::TextureView target;
};

void run_frame(Bench& bench, Renderer* renderer, const std::vector<ClippedPrimitive>& primitives) {
    const ScreenGeometry screen{{width, height}, 2.0f};
    gpu::CommandEncoder encoder = bench.device.create_command_encoder({"bench frame"}).value();
    std::vector<gpu::CommandBuffer> buffers;
    if (renderer) {
        buffers = renderer->update_buffers(bench.device, bench.queue, encoder, primitives, screen);
    }
    {
        gpu::RenderPassColorAttachment color;
        color.view = bench.target;
        color.load_op = gpu::LoadOp::clear;
        color.store_op = gpu::StoreOp::store;
        color.clear_value = {0.1, 0.1, 0.1, 1};
        gpu::RenderPass pass = encoder.begin_render_pass({"bench pass", {color}, std::nullopt});
        if (renderer) renderer->render(pass, primitives, screen);
        pass.end();
    }
    buffers.push_back(encoder.finish().value());
    bench.queue.submit(std::move(buffers));
    bench.device.wait_idle();
}

double seconds_per_frame(Bench& bench, Renderer* renderer,
                         const std::vector<ClippedPrimitive>& primitives, int frames) {
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) run_frame(bench, renderer, primitives);
    return std::chrono::duration<double>(Clock::now() - start).count() / frames;
}

// Small glyph-sized quads spread over the screen, cycling through the textures.
std::vector<ClippedPrimitive> frame_primitives(const std::vector<TextureId>& textures) {
    std::vector<ClippedPrimitive> primitives;
    constexpr int meshes = 25;
    constexpr int quads_per_mesh = 50;  // 25 × 50 × 4 = 5,000 vertices
    for (int m = 0; m < meshes; ++m) {
        Mesh mesh;
        mesh.texture_id = textures[m % textures.size()];
        for (int q = 0; q < quads_per_mesh; ++q) {
            const float x = float((q * 12) % 600), y = float(m * 17 + (q / 50) * 8);
            const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
            const Color32 c{200, 200, 220, 255};
            mesh.vertices.push_back({{x, y}, {0, 0}, c});
            mesh.vertices.push_back({{x + 10, y}, {1, 0}, c});
            mesh.vertices.push_back({{x + 10, y + 14}, {1, 1}, c});
            mesh.vertices.push_back({{x, y + 14}, {0, 1}, c});
            for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(base + i);
        }
        primitives.push_back({{{0, 0}, {620, 440}}, std::move(mesh)});
    }
    return primitives;
}

}  // namespace

int main() {
    gpu::InstanceDescriptor instance_descriptor;
    instance_descriptor.backends = gpu::Backends::vulkan;
    auto instance = gpu::Instance::create(instance_descriptor);
    if (!instance) {
        std::fprintf(stderr, "no instance: %s\n", instance.error().message.c_str());
        return 1;
    }
    auto adapter = instance->request_adapter({gpu::PowerPreference::high_performance});
    if (!adapter) {
        std::fprintf(stderr, "no adapter: %s\n", adapter.error().message.c_str());
        return 1;
    }
    auto device = adapter->request_device(default_device_descriptor(adapter.value()));
    if (!device) {
        std::fprintf(stderr, "no device: %s\n", device.error().message.c_str());
        return 1;
    }
    Bench bench{device->device, device->queue, {}};
    gpu::TextureDescriptor target;
    target.label = "bench target";
    target.size = {width, height, 1};
    target.format = gpu::TextureFormat::bgra8unorm;
    target.usage = gpu::TextureUsage::render_attachment;
    bench.target = bench.device.create_texture(target).value().create_view().value();

    Renderer renderer = create_renderer(bench.device, gpu::TextureFormat::bgra8unorm, {});
    std::vector<TextureId> textures;
    for (std::size_t i = 0, side = 512; i < 3; ++i, side /= 4) {
        const TextureId id{TextureId::Kind::managed, i};
        ColorImage image{side, side, std::vector<Color32>(side * side, {255, 255, 255, 128})};
        renderer.update_texture(bench.device, bench.queue, id, {std::move(image), {}, {}});
        textures.push_back(id);
    }
    const std::vector<ClippedPrimitive> primitives = frame_primitives(textures);

    // Warm up both kinds, then take the steady buffers.
    for (int i = 0; i < 5; ++i) {
        run_frame(bench, &renderer, primitives);
        run_frame(bench, nullptr, primitives);
    }
    const auto vertex_buffer = renderer.vertex_buffer.buffer.state_;
    const auto index_buffer = renderer.index_buffer.buffer.state_;

    constexpr int frames = 200;
    double clear_only = 0, mesh_frame = 0;
    for (int round = 0; round < 3; ++round) {  // interleaved so drift hits both alike
        clear_only += seconds_per_frame(bench, nullptr, primitives, frames);
        mesh_frame += seconds_per_frame(bench, &renderer, primitives, frames);
    }
    const bool steady = renderer.vertex_buffer.buffer.state_ == vertex_buffer &&
                        renderer.index_buffer.buffer.state_ == index_buffer;

    std::size_t vertex_count = 0;
    for (const ClippedPrimitive& p : primitives)
        vertex_count += std::get<Mesh>(p.primitive).vertices.size();
    std::printf("mesh frame: %zu vertices, 3 textures, %ux%u bgra8unorm\n", vertex_count, width,
                height);
    std::printf("mesh frame / clear-only frame: %.2f (target <= 2.00)\n", mesh_frame / clear_only);
    std::printf("GPU buffers allocated in steady frames: %s\n", steady ? "none" : "some");
    return 0;
}
