// Times a frame of about 5,000 vertices over 3 textures (buffer upload, draw, submit, wait)
// against a clear-only frame on the same lavapipe device, and checks that steady frames
// allocate no GPU buffer. Prints the ratios; not a pass/fail test. For meaningful figures build
// it without sanitizers:
//   cmake --preset host -B build/bench -DCMAKE_BUILD_TYPE=Release -DKAVREL_SANITIZE=OFF
//   cmake --build build/bench --target painter_frame_bench &&
//   build/bench/painter/bench/painter_frame_bench

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_frame.hpp"
#include "painter/configuration.hpp"
#include "painter/renderer.hpp"

namespace {

using namespace kavrel;
using namespace kavrel::painter;
using Clock = std::chrono::steady_clock;

using bench::frame_primitives;
constexpr std::uint32_t width = bench::frame_width;
constexpr std::uint32_t height = bench::frame_height;

// What the timed frames share: one device, its queue, and a single offscreen target that is drawn
// over again each frame. Nothing is presented, so no display refresh limits the timing.
struct Bench {
    gpu::Device device;
    gpu::Queue queue;
    gpu::TextureView target;
};

// What a frame does besides clearing the target.
enum class Work { clear_only, upload_only, upload_and_draw };

// Records, submits and waits for one frame. The renderer is touched only when work asks for more
// than a clear. Drawing relies on update_buffers() having run earlier in the same frame with the
// same primitives and screen.
void run_frame(Bench& bench, Renderer* renderer, const std::vector<ClippedPrimitive>& primitives,
               Work work) {
    const ScreenGeometry screen{{width, height}, 1.0f};
    gpu::CommandEncoder encoder = bench.device.create_command_encoder({"bench frame"}).value();
    std::vector<gpu::CommandBuffer> buffers;
    if (work != Work::clear_only) {
        buffers = renderer->update_buffers(bench.device, bench.queue, encoder, primitives, screen);
    }
    {
        gpu::RenderPassColorAttachment color;
        color.view = bench.target;
        color.load_op = gpu::LoadOp::clear;
        color.store_op = gpu::StoreOp::store;
        color.clear_value = {0.1, 0.1, 0.1, 1};
        gpu::RenderPass pass = encoder.begin_render_pass({"bench pass", {color}, std::nullopt});
        if (work == Work::upload_and_draw) renderer->render(pass, primitives, screen);
        // The pass must end before the encoder is finished below.
        pass.end();
    }
    // The frame's own commands go last, after any command buffers that the upload returned, so the
    // uploads come first in the submission.
    buffers.push_back(encoder.finish().value());
    bench.queue.submit(std::move(buffers));
    // Waiting makes the measured time include the GPU's work and not just the recording, and keeps
    // frames from overlapping.
    bench.device.wait_idle();
}

double seconds_per_frame(Bench& bench, Renderer* renderer,
                         const std::vector<ClippedPrimitive>& primitives, Work work, int frames) {
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) run_frame(bench, renderer, primitives, work);
    // The mean over the whole run, in seconds; single frames are not timed.
    return std::chrono::duration<double>(Clock::now() - start).count() / frames;
}

}  // namespace

// A missing instance, adapter or device ends the run with a message and exit code 1.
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
    // The same format is given to create_renderer() below; the renderer's pipeline and the target
    // it draws to have to agree on it.
    target.format = gpu::TextureFormat::bgra8unorm;
    target.usage = gpu::TextureUsage::render_attachment;
    bench.target = bench.device.create_texture(target).value().create_view().value();

    Renderer renderer = create_renderer(bench.device, gpu::TextureFormat::bgra8unorm, {});
    std::vector<TextureId> textures;
    for (ColorImage& image : bench::frame_textures()) {
        // The id is the number of textures registered so far, giving 0, 1 and 2. The meshes pick
        // from this list in turn.
        const TextureId id{TextureId::Kind::managed, textures.size()};
        renderer.update_texture(bench.device, bench.queue, id, {std::move(image), {}, {}});
        textures.push_back(id);
    }
    const std::vector<ClippedPrimitive> primitives = frame_primitives(textures);

    // Warm up both kinds, then take the steady buffers.
    for (int i = 0; i < 5; ++i) {
        // The first mesh frames may create buffers and pipelines, which would distort the timing
        // if they fell inside it.
        run_frame(bench, &renderer, primitives, Work::upload_and_draw);
        run_frame(bench, &renderer, primitives, Work::clear_only);
    }
    // Remembered so that the end of the run can tell whether either buffer was replaced by a new
    // one.
    const auto vertex_buffer = renderer.vertex_buffer.buffer.state_;
    const auto index_buffer = renderer.index_buffer.buffer.state_;

    constexpr int frames = 200;
    double clear_only = 0, upload_only = 0, mesh_frame = 0;
    for (int round = 0; round < 3; ++round) {  // interleaved so drift hits all alike
        // Each call returns a mean over 200 frames, so each total is the sum of three means,
        // covering 600 frames of its kind.
        clear_only += seconds_per_frame(bench, &renderer, primitives, Work::clear_only, frames);
        upload_only += seconds_per_frame(bench, &renderer, primitives, Work::upload_only, frames);
        mesh_frame +=
            seconds_per_frame(bench, &renderer, primitives, Work::upload_and_draw, frames);
    }
    // Compares identity, not size: a buffer that was allocated anew would have a different state.
    const bool steady = renderer.vertex_buffer.buffer.state_ == vertex_buffer &&
                        renderer.index_buffer.buffer.state_ == index_buffer;

    std::size_t vertex_count = 0;
    for (const ClippedPrimitive& p : primitives)
        vertex_count += std::get<Mesh>(p.primitive).vertices.size();
    std::printf("mesh frame: %zu vertices, 3 textures, %ux%u bgra8unorm\n", vertex_count, width,
                height);
    // Dividing by 3 turns the sum of the round means into one mean, and 1e3 turns seconds into
    // milliseconds. The ratios below need neither, as both factors cancel.
    std::printf("clear-only frame: %.3f ms, mesh frame: %.3f ms\n", clear_only / 3 * 1e3,
                mesh_frame / 3 * 1e3);
    std::printf("mesh frame / clear-only frame: %.2f (target <= 2.00)\n", mesh_frame / clear_only);
    std::printf("upload without draws / clear-only frame: %.2f\n", upload_only / clear_only);
    std::printf("GPU buffers allocated in steady frames: %s\n", steady ? "none" : "some");
    return 0;
}
