#pragma once
// A lavapipe device with the validation layer, offscreen targets read back to memory, and a log
// recorder, for the renderer's pixel tests.

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/gpu.hpp"
#include "gpu/log.hpp"
#include "painter/renderer.hpp"

namespace kavrel::painter::testing {

// Every log record written while it lives.
class LogRecorder {
  public:
    LogRecorder();
    std::vector<log::Record> records() const;
    // Records at `level` under `target`.
    std::vector<std::string> messages(log::Level level, std::string_view target) const;
    // Error records of the GPU layer and the driver's validation layer.
    std::vector<std::string> gpu_errors() const;
    // Drops the records so far (for tests that provoke the GPU layer's errors on purpose).
    void forget_gpu_errors();

  private:
    mutable std::mutex mutex_;
    std::vector<log::Record> records_;
    log::ScopedSink sink_;
};

// A colour render target of its own size and format, read back as RGBA.
struct Target {
    gpu::Texture texture;
    gpu::TextureView view;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A mesh quad from (x0, y0) to (x1, y1) in points, with uv from uv0 to uv1.
Mesh quad(Rect rect, Color32 color, TextureId texture, Rect uv = {{0, 0}, {1, 1}});
// A mesh primitive clipped to `clip` (the whole plane by default).
ClippedPrimitive clipped(Mesh mesh, Rect clip = {{-1e6f, -1e6f}, {1e6f, 1e6f}});
// An image of one colour.
ColorImage solid_image(std::size_t width, std::size_t height, Color32 color);
// Pixels of a whole 2-D texture (usage copy_src), RGBA, rows from the top.
std::vector<Color32> read_texture(const gpu::Device& device, gpu::Queue& queue,
                                  const gpu::Texture& texture);

class GpuTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    Target create_target(gpu::TextureFormat format, std::uint32_t width, std::uint32_t height);
    // Pixels of the target, RGBA, rows from the top.
    std::vector<Color32> read_back(const Target& target);
    // One frame: update_buffers, a pass cleared to `clear` with render, submit, read back.
    std::vector<Color32> draw(Renderer& renderer, const Target& target,
                              std::span<const ClippedPrimitive> primitives,
                              const ScreenGeometry& screen, gpu::Color clear = {0, 0, 0, 1});
    std::vector<Color32> draw(Renderer& renderer, const Target& target,
                              std::span<const ClippedPrimitive> primitives,
                              float pixels_per_point = 1.0f, gpu::Color clear = {0, 0, 0, 1});
    // A 1×1 opaque white texture under `id`, for flat-coloured meshes.
    void set_white_texture(Renderer& renderer, TextureId id);

    std::optional<LogRecorder> log_;
    gpu::Instance instance_;
    gpu::Adapter adapter_;
    gpu::Device device_;
    gpu::Queue queue_;
};

}  // namespace kavrel::painter::testing
