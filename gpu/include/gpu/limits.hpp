#pragma once
// Device limits: the default set, the down-level set, and the check of a request against what
// an adapter offers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel::gpu {

// X(name, default set, down-level set, kind); kind max: the adapter must offer at least the
// request; kind alignment: the request must be a power of two no smaller than the adapter's.
#define KAVREL_GPU_LIMITS(X)                                                 \
    X(max_texture_dimension_1d, 8192, 2048, max)                             \
    X(max_texture_dimension_2d, 8192, 8192, max)                             \
    X(max_texture_dimension_3d, 2048, 256, max)                              \
    X(max_texture_array_layers, 256, 256, max)                               \
    X(max_bind_groups, 4, 4, max)                                            \
    X(max_bind_groups_plus_vertex_buffers, 24, 24, max)                      \
    X(max_bindings_per_bind_group, 1000, 1000, max)                          \
    X(max_dynamic_uniform_buffers_per_pipeline_layout, 8, 8, max)            \
    X(max_dynamic_storage_buffers_per_pipeline_layout, 4, 0, max)            \
    X(max_sampled_textures_per_shader_stage, 16, 16, max)                    \
    X(max_samplers_per_shader_stage, 16, 16, max)                            \
    X(max_storage_buffers_per_shader_stage, 8, 0, max)                       \
    X(max_storage_textures_per_shader_stage, 4, 0, max)                      \
    X(max_uniform_buffers_per_shader_stage, 12, 11, max)                     \
    X(max_binding_array_elements_per_shader_stage, 0, 0, max)                \
    X(max_binding_array_sampler_elements_per_shader_stage, 0, 0, max)        \
    X(max_uniform_buffer_binding_size, 65536, 16384, max)                    \
    X(max_storage_buffer_binding_size, 134217728, 0, max)                    \
    X(min_uniform_buffer_offset_alignment, 256, 256, alignment)              \
    X(min_storage_buffer_offset_alignment, 256, 256, alignment)              \
    X(max_vertex_buffers, 8, 8, max)                                         \
    X(max_buffer_size, 268435456, 268435456, max)                            \
    X(max_vertex_attributes, 16, 16, max)                                    \
    X(max_vertex_buffer_array_stride, 2048, 255, max)                        \
    X(max_inter_stage_shader_variables, 16, 15, max)                         \
    X(max_color_attachments, 8, 4, max)                                      \
    X(max_color_attachment_bytes_per_sample, 32, 32, max)                    \
    X(max_compute_workgroup_storage_size, 16384, 0, max)                     \
    X(max_compute_invocations_per_workgroup, 256, 0, max)                    \
    X(max_compute_workgroup_size_x, 256, 0, max)                             \
    X(max_compute_workgroup_size_y, 256, 0, max)                             \
    X(max_compute_workgroup_size_z, 64, 0, max)                              \
    X(max_compute_workgroups_per_dimension, 65535, 0, max)                   \
    X(max_immediate_size, 0, 0, max)                                         \
    X(max_non_sampler_bindings, 1000000, 1000000, max)                       \
    X(max_buffers_and_acceleration_structures_per_shader_stage, 28, 19, max) \
    X(max_task_workgroup_total_count, 0, 0, max)                             \
    X(max_task_workgroups_per_dimension, 0, 0, max)                          \
    X(max_mesh_multiview_view_count, 0, 0, max)                              \
    X(max_mesh_output_layers, 0, 0, max)                                     \
    X(max_multiview_view_count, 0, 0, max)                                   \
    X(max_blas_primitive_count, 0, 0, max)                                   \
    X(max_blas_geometry_count, 0, 0, max)                                    \
    X(max_tlas_instance_count, 0, 0, max)                                    \
    X(max_acceleration_structures_per_shader_stage, 0, 0, max)               \
    X(max_ray_tracing_recursion_depth, 0, 0, max)

// Every limit of a device, 64-bit so that buffer sizes fit.
struct Limits {
#define KAVREL_GPU_LIMIT_FIELD(name, standard, downlevel, kind) std::uint64_t name = standard;
    KAVREL_GPU_LIMITS(KAVREL_GPU_LIMIT_FIELD)
#undef KAVREL_GPU_LIMIT_FIELD

    // The default set: WebGPU's default limits (what a default-constructed Limits holds).
    static Limits defaults();
    // The down-level set, for adapters of the OpenGL class.
    static Limits downlevel_defaults();
    // The lowest value of every limit: what any adapter can promise.
    static Limits minimum();

    friend bool operator==(const Limits&, const Limits&) = default;
};

// The first limit of `requested` that `offered` cannot meet, as its name, or nothing.
std::optional<std::string> first_unmet_limit(const Limits& requested, const Limits& offered);

// The tier of standard limits an adapter meets, reported in its information.
struct LimitBucket {
    std::string name;  // "default" or "downlevel"
    friend bool operator==(const LimitBucket&, const LimitBucket&) = default;
};

// The highest bucket whose set the offered limits meet, or nothing when they meet none.
std::optional<LimitBucket> limit_bucket_of(const Limits& offered);

// Debug forms: "None", "Some(true)", "Some(LimitBucket { name: \"default\" })".
std::string debug_string(const std::optional<bool>& value);
std::string debug_string(const std::optional<LimitBucket>& bucket);

}  // namespace kavrel::gpu
