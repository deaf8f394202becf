/*
 * Builds the GPU objects that mesh drawing needs and gathers them in one Renderer. create_renderer
 * works in dependency order: shaders, uniforms and bind group layouts first, then the pipeline
 * layout and pipeline that refer to them, and last the vertex and index buffers. The small
 * description functions supply the pipeline's fixed parts. A failed creation is logged and leaves
 * an empty handle while the rest of the set-up carries on, so a returned Renderer may be
 * incomplete.
 */
#include <string>
#include <vector>

#include <fmt/format.h>

#include "gpu/log.hpp"
#include "gpu_object.hpp"
#include "mesh_pipeline_state.hpp"
#include "mesh_shader_dxbc.hpp"
#include "mesh_shader_spirv.hpp"
#include "painter/log_targets.hpp"
#include "painter/renderer.hpp"

namespace kavrel::painter {
namespace {

// Views the value's own memory without copying, so the value must outlive the use of the span. It
// should be a plain type whose bytes already have the layout the shader reads.
template <typename T>
std::span<const std::byte> bytes_of(const T& value) {
    return std::as_bytes(std::span<const T, 1>(&value, 1));
}

// Group 1 of the pipeline: texture, sampler and a flags uniform, all read in the fragment stage.
// The filterable sample type is what permits a filtering sampler beside it. Bind groups for
// textures must be made on this layout to fit the pipeline.
gpu::BindGroupLayout create_texture_bind_group_layout(const gpu::Device& device) {
    gpu::BindGroupLayoutEntry texture;
    texture.binding = 0;
    texture.visibility = gpu::ShaderStages::fragment;
    texture.texture = {gpu::TextureSampleType::float_filterable, gpu::TextureViewDimension::d2,
                       false};
    gpu::BindGroupLayoutEntry sampler;
    sampler.binding = 1;
    sampler.visibility = gpu::ShaderStages::fragment;
    sampler.sampler = {gpu::SamplerBindingType::filtering};
    return object_or_empty(device.create_bind_group_layout(
                               {"painter texture bind group layout",
                                {texture, sampler, uniform_entry(2, gpu::ShaderStages::fragment)}}),
                           "texture bind group layout");
}

// Lets the pipeline run in a pass that has a depth attachment, whose format it must match, without
// using it: the depth test passes at any depth and nothing is written. The stencil keeps its
// values, and its masks are zero.
gpu::DepthStencilState depth_stencil_state(gpu::TextureFormat format) {
    gpu::DepthStencilState state;
    state.format = format;
    state.depth_write_enabled = false;
    state.depth_compare = gpu::CompareFunction::always;
    state.stencil_front = {gpu::CompareFunction::always, gpu::StencilOperation::keep,
                           gpu::StencilOperation::keep, gpu::StencilOperation::keep};
    state.stencil_back = state.stencil_front;
    state.stencil_read_mask = 0;
    state.stencil_write_mask = 0;
    state.bias = {0, 0.0f, 0.0f};
    return state;
}

// The capacity is recorded even if the buffer could not be made. copy_dst is added to the usage so
// that data can be written after creation, and the reservation avoids reallocating the ranges for
// the first 64 entries.
MeshBuffer create_mesh_buffer(const gpu::Device& device, std::uint64_t capacity,
                              gpu::BufferUsage usage, const char* label) {
    MeshBuffer mesh_buffer;
    mesh_buffer.buffer = object_or_empty(
        device.create_buffer({label, capacity, usage | gpu::BufferUsage::copy_dst, false}), label);
    mesh_buffer.capacity = capacity;
    mesh_buffer.ranges.reserve(64);
    return mesh_buffer;
}

}  // namespace

gpu::BindGroupLayoutEntry uniform_entry(std::uint32_t binding, gpu::ShaderStages visibility) {
    gpu::BindGroupLayoutEntry entry;
    entry.binding = binding;
    entry.visibility = visibility;
    // No dynamic offset, and at least 16 bytes must be bound. The flag buffers meet this with four
    // 32-bit words, of which only the first carries a value.
    entry.buffer = {gpu::BufferBindingType::uniform, false, 16};
    return entry;
}

// Two floats take 8 bytes each, which puts the second attribute at offset 8 and the colour word at
// 16, ending at 20. The offsets and the vertex_size stride must agree with the vertex data written
// to the buffer, and the locations with the shader's inputs.
gpu::VertexBufferLayout mesh_vertex_layout() {
    return {vertex_size,
            gpu::VertexStepMode::vertex,
            {{gpu::VertexFormat::float32x2, 0, 0},
             {gpu::VertexFormat::float32x2, 8, 1},
             {gpu::VertexFormat::uint32, 16, 2}}};
}

// With culling off, meshes may wind their triangles either way. The strip index format stays
// undefined because it applies only to strip topologies.
gpu::PrimitiveState mesh_primitive_state() {
    return {gpu::PrimitiveTopology::triangle_list,
            gpu::IndexFormat::undefined,
            gpu::FrontFace::ccw,
            gpu::CullMode::none,
            false,
            gpu::PolygonMode::fill,
            false};
}

// Zero is accepted as no multisampling: 0 and 1 both give one sample, 4 gives four. The count must
// equal that of the render pass's attachments.
gpu::MultisampleState multisample_state(std::uint32_t msaa_samples) {
    return {msaa_samples == 0 ? 1 : msaa_samples, 0xFFFFFFFF, false};
}

gpu::BlendState premultiplied_blend() {
    return {
        {gpu::BlendFactor::one, gpu::BlendFactor::one_minus_src_alpha, gpu::BlendOperation::add},
        {gpu::BlendFactor::one_minus_dst_alpha, gpu::BlendFactor::one, gpu::BlendOperation::add}};
}

// Doubling the wrap code leaves the lowest bit free for the nearest flag. Only the magnification
// filter counts here, and wrap modes other than the two repeating ones are treated as clamping.
std::uint32_t texture_flags(TextureFilter magnification, TextureWrapMode wrap_mode) {
    const std::uint32_t wrap = wrap_mode == TextureWrapMode::repeat ? WRAP_MODE_REPEAT
                               : wrap_mode == TextureWrapMode::mirrored_repeat
                                   ? WRAP_MODE_MIRRORED_REPEAT
                                   : WRAP_MODE_CLAMP_TO_EDGE;
    return wrap * 2 + (magnification == TextureFilter::nearest ? TEX_FLAG_NEAREST : 0);
}

Renderer create_renderer(const gpu::Device& device, gpu::TextureFormat target_format,
                         const RendererOptions& options) {
    Renderer renderer;
    // An sRGB target encodes linear colour as it is written, so the fragment shader must output
    // linear values there and gamma-encoded ones elsewhere. This flag picks both the module and
    // the entry point name.
    const bool linear_target = gpu::is_srgb(target_format);
    const gpu::ShaderModule vertex_module = create_shader(
        device, {mesh_vs_main_spirv, mesh_vs_main_dxbc, gpu::ShaderStages::vertex, "vs_main"},
        "painter mesh shader (vertex)");
    const gpu::ShaderModule fragment_module =
        linear_target ? create_shader(device,
                                      {mesh_fs_main_linear_framebuffer_spirv,
                                       mesh_fs_main_linear_framebuffer_dxbc,
                                       gpu::ShaderStages::fragment, "fs_main_linear_framebuffer"},
                                      "painter mesh shader (linear framebuffer)")
                      : create_shader(device,
                                      {mesh_fs_main_gamma_framebuffer_spirv,
                                       mesh_fs_main_gamma_framebuffer_dxbc,
                                       gpu::ShaderStages::fragment, "fs_main_gamma_framebuffer"},
                                      "painter mesh shader (gamma framebuffer)");

    // The two leading floats start at zero and the options become 0 or 1 words. copy_dst on the
    // buffer lets the values be replaced later, while the options given here hold until then.
    const Locals locals{
        {0.0f, 0.0f}, options.dithering ? 1u : 0u, options.predictable_texture_filtering ? 1u : 0u};
    renderer.uniform_buffer = object_or_empty(
        device.create_buffer_init({"painter uniform buffer", bytes_of(locals),
                                   gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst}),
        "uniform buffer");

    const gpu::BindGroupLayout uniform_layout = object_or_empty(
        device.create_bind_group_layout(
            {"painter uniform bind group layout",
             {uniform_entry(0, gpu::ShaderStages::vertex | gpu::ShaderStages::fragment)}}),
        "uniform bind group layout");
    gpu::BindGroupEntry uniform_binding;
    uniform_binding.binding = 0;
    uniform_binding.buffer = renderer.uniform_buffer;
    renderer.uniform_bind_group = object_or_empty(
        device.create_bind_group({"painter uniform bind group", uniform_layout, {uniform_binding}}),
        "uniform bind group");

    renderer.texture_bind_group_layout = create_texture_bind_group_layout(device);

    // Buffer i holds the number i in its first word, so a value from texture_flags can be found in
    // the buffer at that index. The contents are fixed at creation, hence no copy_dst; the three
    // zeros fill the 16 bytes the layout asks for.
    for (std::uint32_t i = 0; i < renderer.texture_flag_buffers.size(); ++i) {
        const std::array<std::uint32_t, 4> flags{i, 0, 0, 0};
        const std::string label = fmt::format("painter texture flags {}", i);
        renderer.texture_flag_buffers[i] = object_or_empty(
            device.create_buffer_init({label, bytes_of(flags), gpu::BufferUsage::uniform}), label);
    }

    // The order sets the group numbers: uniforms are group 0 and textures group 1, as the shaders
    // must declare them. Sharing these layout objects with the bind groups keeps the two
    // compatible.
    const gpu::PipelineLayout pipeline_layout = object_or_empty(
        device.create_pipeline_layout(
            {"painter pipeline layout", {uniform_layout, renderer.texture_bind_group_layout}}),
        "pipeline layout");

    // This name has to follow the same choice as fragment_module above; a name the module does not
    // contain would make pipeline creation fail.
    const char* fragment_entry_point = "fs_main_gamma_framebuffer";
    if (linear_target) {
        fragment_entry_point = "fs_main_linear_framebuffer";
        log::warn(log_target::renderer,
                  "Detected a linear (sRGB-aware) framebuffer {}. The painter prefers "
                  "rgba8unorm or bgra8unorm.",
                  gpu::to_string(target_format));
    }

    gpu::RenderPipelineDescriptor pipeline;
    pipeline.label = "painter pipeline";
    pipeline.layout = pipeline_layout;
    pipeline.vertex = {vertex_module, "vs_main", {mesh_vertex_layout()}};
    pipeline.primitive = mesh_primitive_state();
    // Without a depth format the pipeline has no depth state and fits only passes that have no
    // depth attachment.
    if (options.depth_format) pipeline.depth_stencil = depth_stencil_state(*options.depth_format);
    pipeline.multisample = multisample_state(options.msaa_samples);
    pipeline.fragment =
        gpu::FragmentState{fragment_module,
                           fragment_entry_point,
                           {{target_format, premultiplied_blend(), gpu::ColorWrites::all}}};
    renderer.pipeline = object_or_empty(device.create_render_pipeline(pipeline), "render pipeline");

    renderer.vertex_buffer = create_mesh_buffer(device, initial_vertex_capacity,
                                                gpu::BufferUsage::vertex, "painter vertex buffer");
    renderer.index_buffer = create_mesh_buffer(device, initial_index_capacity,
                                               gpu::BufferUsage::index, "painter index buffer");
    renderer.options = options;
    return renderer;
}

}  // namespace kavrel::painter
