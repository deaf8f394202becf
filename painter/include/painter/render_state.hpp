#pragma once
// The render state: everything the painter draws with on one graphics device (adapter, device,
// queue, framebuffer format and the mesh renderer), and the adapter choice that makes it.
//
// create_render_state runs once for the first window and once per replacement device; it blocks
// its thread while the GPU layer answers. Every field is a shared handle, so a copy of a
// RenderState refers to the same objects and keeps them alive. The renderer is reached only
// through its reader-writer lock: the write lock for updates, a read lock for drawing.

#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "gpu/gpu.hpp"
#include "painter/configuration.hpp"
#include "painter/painter_error.hpp"
#include "painter/renderer.hpp"

namespace kavrel::painter {

// The renderer of a render state behind its reader-writer lock.
struct SharedRenderer {
    std::shared_mutex lock;
    Renderer renderer;
};

struct RenderState {
    gpu::Adapter adapter;                          // the adapter the device was opened on
    std::vector<gpu::Adapter> available_adapters;  // every adapter enumerated, in layer order
    gpu::Instance instance;
    gpu::Device device;
    gpu::Queue queue;
    gpu::TextureFormat target_format = gpu::TextureFormat::undefined;  // of the framebuffers
    std::shared_ptr<SharedRenderer> renderer;
};

// Chooses adapter and device for the configuration (the surface is only borrowed), reads the
// surface's formats and builds the renderer. Logs the adapter report.
PainterResult<RenderState> create_render_state(const gpu::Instance& instance,
                                               const PainterConfiguration& configuration,
                                               const gpu::Surface& surface,
                                               const RendererOptions& renderer_options);

// The first of rgba8unorm and bgra8unorm in the list, else its first format.
PainterResult<gpu::TextureFormat> preferred_framebuffer_format(
    std::span<const gpu::TextureFormat> formats);

// One line describing an adapter ("backend: Vulkan, device_type: Cpu, name: ...").
std::string adapter_summary(const gpu::AdapterInfo& information);
// "(none)", one summary, or each summary in braces joined by ", ".
std::string describe_adapters(std::span<const gpu::Adapter> adapters);
// A warning for a software rasterizer, else a debug record naming the adapter.
void log_adapter_report(const gpu::AdapterInfo& information);

}  // namespace kavrel::painter
