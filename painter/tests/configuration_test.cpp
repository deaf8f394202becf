/*
 * Checks the painter's default settings and the texts and limits that go with them, without
 * creating a device. Environment settings come from a map wrapped as a lookup function, so the
 * process's real environment plays no part in those cases. Most tests walk a table of inputs and
 * expected results: settings to back ends, flags and power preference, surface statuses to an
 * action and one log record, errors to their text, and back ends to device limits. The log is
 * watched through a sink that lives for a single case.
 */
#include "painter/configuration.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/log.hpp"
#include "painter/log_targets.hpp"
#include "painter/painter_error.hpp"

namespace kavrel::painter {
namespace {

using Environment = std::map<std::string, std::string, std::less<>>;

// The map is moved into the returned function, which therefore owns its settings and can outlive
// the caller's copy.
gpu::EnvironmentLookup lookup_in(Environment environment) {
    return [environment = std::move(environment)](std::string_view name) {
        // The map's transparent comparison lets find take the string view directly, without
        // building a string for each lookup.
        const auto it = environment.find(name);
        // An absent name gives nothing, while a name set to empty text gives an empty string. The
        // difference counts: below, GPU_GPU_VALIDATION set to an empty value still turns its flag
        // on.
        return it == environment.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

// Compared for equality below, so a further back end in the default set fails the test just as a
// missing one does.
constexpr gpu::Backends all_but_noop = gpu::Backends::vulkan | gpu::Backends::metal |
                                       gpu::Backends::dx12 | gpu::Backends::browser_webgpu |
                                       gpu::Backends::gl;

TEST(DefaultGpuSetup, WithoutSettingsAsksForEveryRealBackendAndHighPerformance) {
    const GpuSetupCreateNew setup = default_gpu_setup_create_new(lookup_in({}));
    EXPECT_EQ(setup.instance_descriptor.backends, all_but_noop);
    EXPECT_EQ(setup.instance_descriptor.flags, gpu::InstanceFlags::validation_indirect_call);
    EXPECT_FALSE(setup.instance_descriptor.memory_budget_thresholds.for_resource_creation);
    EXPECT_FALSE(setup.instance_descriptor.memory_budget_thresholds.for_device_loss);
    EXPECT_FALSE(setup.instance_descriptor.display);
    EXPECT_FALSE(setup.instance_descriptor.backend_options.noop.enable);
    EXPECT_FALSE(setup.display_handle);
    // No selector is installed by default, but the function that describes the device is always
    // there.
    EXPECT_EQ(setup.native_adapter_selector, nullptr);
    EXPECT_EQ(setup.power_preference, gpu::PowerPreference::high_performance);
    ASSERT_NE(setup.device_descriptor, nullptr);
}

TEST(DefaultGpuSetup, ReadsTheLayersSettings) {
    struct Case {
        Environment environment;
        // Without GPU_BACKEND the full set is expected. With it, only the back ends it names are.
        gpu::Backends backends;
        // Each flag variable changes its own flag and leaves the others at their default. Any
        // value except a lone 0 turns the flag on, so even GPU_VALIDATION=false adds validation,
        // and GPU_DEBUG=00 adds debug.
        gpu::InstanceFlags flags;
        // The value is matched without regard to case but is not trimmed: LOW gives low power,
        // while low with a trailing space is not recognised and falls back to high performance.
        gpu::PowerPreference power;
    };
    using enum gpu::InstanceFlags;
    const Case cases[] = {
        {{{"GPU_POWER_PREF", "LOW"}}, all_but_noop, release, gpu::PowerPreference::low_power},
        {{{"GPU_POWER_PREF", "low "}},
         all_but_noop,
         release,
         gpu::PowerPreference::high_performance},
        {{{"GPU_POWER_PREF", "none"}}, all_but_noop, release, gpu::PowerPreference::none},
        {{{"GPU_POWER_PREF", "High"}},
         all_but_noop,
         release,
         gpu::PowerPreference::high_performance},
        // A back-end list naming nothing known is an empty set, not the fallback.
        {{{"GPU_BACKEND", "bogus"}},
         gpu::Backends::none,
         release,
         gpu::PowerPreference::high_performance},
        {{{"GPU_BACKEND", "vulkan"}},
         gpu::Backends::vulkan,
         release,
         gpu::PowerPreference::high_performance},
        // Only the single character 0 clears a flag.
        {{{"GPU_INDIRECT_VALIDATION", "0"}},
         all_but_noop,
         none,
         gpu::PowerPreference::high_performance},
        {{{"GPU_VALIDATION", "false"}},
         all_but_noop,
         release | validation,
         gpu::PowerPreference::high_performance},
        {{{"GPU_DEBUG", "00"}},
         all_but_noop,
         release | debug,
         gpu::PowerPreference::high_performance},
        {{{"GPU_DISCARD_LABELS", "1"},
          {"GPU_NONCOMPLIANT_ADAPTERS", "yes"},
          {"GPU_GPU_VALIDATION", ""},
          {"GPU_STRICT_COMPLIANCE", "on"}},
         all_but_noop,
         release | discard_labels | allow_noncompliant_adapters | gpu_based_validation |
             strict_webgpu_compliance,
         gpu::PowerPreference::high_performance},
    };
    for (const Case& c : cases) {
        const GpuSetupCreateNew setup = default_gpu_setup_create_new(lookup_in(c.environment));
        // Names the case by its first variable in the map's alphabetical order, which is
        // GPU_DISCARD_LABELS for the row with four. Every row needs at least one variable, since
        // an empty map has no first entry to read.
        const std::string where =
            c.environment.begin()->first + "=" + c.environment.begin()->second;
        EXPECT_EQ(setup.instance_descriptor.backends, c.backends) << where;
        EXPECT_EQ(setup.instance_descriptor.flags, c.flags) << where;
        EXPECT_EQ(setup.power_preference, c.power) << where;
    }
}

TEST(DefaultGpuSetup, EnablesTheNoopBackendOnlyForExactlyOne) {
    EXPECT_TRUE(default_gpu_setup_create_new(lookup_in({{"GPU_NOOP_BACKEND", "1"}}))
                    .instance_descriptor.backend_options.noop.enable);
    // Stricter than the flags above: true is not accepted here, although it would turn a flag on.
    EXPECT_FALSE(default_gpu_setup_create_new(lookup_in({{"GPU_NOOP_BACKEND", "true"}}))
                     .instance_descriptor.backend_options.noop.enable);
}

TEST(DefaultPainterConfiguration, CreatesNewWithVsyncAndLatencyTwo) {
    const PainterConfiguration configuration = default_painter_configuration();
    EXPECT_EQ(configuration.surface, (SurfaceConfig{gpu::PresentMode::auto_vsync, 2}));
    EXPECT_TRUE(std::holds_alternative<GpuSetupCreateNew>(configuration.gpu_setup));
    // The handler is held by pointer and called through it below, so a missing one has to stop the
    // test here.
    ASSERT_NE(configuration.on_surface_status, nullptr);
    FrameStatus lost;
    lost.status = gpu::SurfaceStatus::lost;
    EXPECT_EQ((*configuration.on_surface_status)(lost), SurfaceStatusAction::ReplaceSurface);
    // A copy shares the callables.
    const PainterConfiguration copy = configuration;
    // The two pointers are equal, so copying a configuration does not duplicate the handler or any
    // state it may hold.
    EXPECT_EQ(copy.on_surface_status, configuration.on_surface_status);
}

TEST(SurfaceConfig, EqualWhenModesMatchAndLatenciesAreBothAbsentOrEqual) {
    struct Case {
        SurfaceConfig a;
        SurfaceConfig b;
        bool equal;
    };
    using enum gpu::PresentMode;
    // An absent latency equals only another absent one, so 0 and absent differ. Modes are compared
    // as written and not by what they might resolve to: immediate and auto_no_vsync are different.
    const Case cases[] = {
        {{auto_vsync, std::nullopt}, {auto_vsync, std::nullopt}, true},
        {{auto_vsync, 2}, {auto_vsync, 2}, true},
        {{auto_vsync, 2}, {auto_vsync, 1}, false},
        {{auto_vsync, 2}, {auto_vsync, std::nullopt}, false},
        {{auto_vsync, 0}, {auto_vsync, std::nullopt}, false},
        {{fifo, 2}, {mailbox, 2}, false},
        {{immediate, std::nullopt}, {auto_no_vsync, std::nullopt}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal)
            << gpu::to_string(c.a.present_mode) << " " << gpu::to_string(c.b.present_mode);
        // Also compared the other way round, as an absent latency on the left and one on the right
        // must give the same answer.
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

TEST(DefaultSurfaceStatusHandler, AnswersAndLogsEachStatus) {
    struct Case {
        gpu::SurfaceStatus status;
        SurfaceStatusAction action;
        log::Level level;
        std::string message;
    };
    using enum gpu::SurfaceStatus;
    // Occlusion and an outdated surface are logged at trace level and a lost surface at debug,
    // while a timeout and a validation error are warnings. Timeout, validation and occlusion skip
    // the frame and leave the surface as it is.
    const Case cases[] = {
        {occluded, SurfaceStatusAction::SkipFrame, log::Level::trace,
         "Skipping frame due to occlusion."},
        {outdated, SurfaceStatusAction::ReconfigureSurface, log::Level::trace,
         "Dropped frame with error: Outdated"},
        {lost, SurfaceStatusAction::ReplaceSurface, log::Level::debug,
         "Dropped frame with error: Lost"},
        {timeout, SurfaceStatusAction::SkipFrame, log::Level::warn,
         "Dropped frame with error: Timeout"},
        {validation, SurfaceStatusAction::SkipFrame, log::Level::warn,
         "Dropped frame with error: Validation"},
    };
    for (const Case& c : cases) {
        // Declared before the sink, which refers to it, so the sink is removed first at the end of
        // each round. A fresh list per case keeps the count of one meaningful.
        std::vector<log::Record> records;
        log::ScopedSink sink([&](const log::Record& record) { records.push_back(record); });
        FrameStatus status;
        status.status = c.status;
        EXPECT_EQ(default_surface_status_handler(status), c.action) << c.message;
        // Exactly one record per status. The assertion also guards the reads of the first element
        // below.
        ASSERT_EQ(records.size(), 1u) << c.message;
        EXPECT_EQ(records[0].level, c.level);
        EXPECT_EQ(records[0].target, log_target::general);
        EXPECT_EQ(records[0].message, c.message);
    }
}

TEST(PainterError, Texts) {
    const gpu::Error layer_error{gpu::ErrorKind::not_found, "no adapter matched"};
    // Errors from the graphics layer show their message without any prefix, and only a failed
    // custom selection puts words in front. The text with braces and a percent sign must come
    // through unchanged, which fails if the message is ever used as a format string.
    const std::pair<PainterError, std::string> cases[] = {
        {RequestAdapterError{layer_error}, "no adapter matched"},
        {CustomNativeAdapterSelectionError{"no GPU left"}, "Adapter selection failed: no GPU left"},
        {CustomNativeAdapterSelectionError{"{} 100%"}, "Adapter selection failed: {} 100%"},
        {NoSurfaceFormatsAvailable{}, "There was no valid format for the surface at all."},
        {RequestDeviceError{{gpu::ErrorKind::unsupported, "limit max_buffer_size"}},
         "limit max_buffer_size"},
        {CreateSurfaceError{{gpu::ErrorKind::surface, "no surface"}}, "no surface"},
        {HandleError{"window is gone"}, "window is gone"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(to_string(error), text);
}

TEST(DeviceDescriptor, DownLevelLimitsForOpenGlDefaultOtherwiseAndTextures8192) {
    const gpu::Limits gl = device_descriptor_for_backend(gpu::Backend::gl).required_limits;
    const gpu::Limits vulkan = device_descriptor_for_backend(gpu::Backend::vulkan).required_limits;
    const gpu::Limits dx12 = device_descriptor_for_backend(gpu::Backend::dx12).required_limits;
    // Compares every limit with the defaults at once. The table below then fixes the actual
    // numbers, so a change to the defaults themselves is noticed too.
    EXPECT_EQ(vulkan, gpu::Limits::defaults());
    EXPECT_EQ(dx12, gpu::Limits::defaults());

    struct Case {
        const char* name;
        // A pointer to member, so that one loop can read the same limit from both sets.
        std::uint64_t gpu::Limits::*limit;
        std::uint64_t standard;
        std::uint64_t opengl;
    };
    // For OpenGL the storage and compute limits drop to 0, so a device requested with them
    // promises no compute work or storage buffers. The 2-D texture size stays at 8192 although the
    // 1-D limit falls to 2048. A vertex stride may be at most 255 bytes there, one less than the
    // round 256.
    const Case cases[] = {
        {"2-D textures", &gpu::Limits::max_texture_dimension_2d, 8192, 8192},
        {"1-D textures", &gpu::Limits::max_texture_dimension_1d, 8192, 2048},
        {"3-D textures", &gpu::Limits::max_texture_dimension_3d, 2048, 256},
        {"dynamic storage buffers", &gpu::Limits::max_dynamic_storage_buffers_per_pipeline_layout,
         4, 0},
        {"storage buffers", &gpu::Limits::max_storage_buffers_per_shader_stage, 8, 0},
        {"storage textures", &gpu::Limits::max_storage_textures_per_shader_stage, 4, 0},
        {"uniform buffers", &gpu::Limits::max_uniform_buffers_per_shader_stage, 12, 11},
        {"uniform binding size", &gpu::Limits::max_uniform_buffer_binding_size, 65536, 16384},
        {"storage binding size", &gpu::Limits::max_storage_buffer_binding_size, 134217728, 0},
        {"vertex stride", &gpu::Limits::max_vertex_buffer_array_stride, 2048, 255},
        {"inter-stage variables", &gpu::Limits::max_inter_stage_shader_variables, 16, 15},
        {"colour attachments", &gpu::Limits::max_color_attachments, 8, 4},
        {"workgroup storage", &gpu::Limits::max_compute_workgroup_storage_size, 16384, 0},
        {"invocations", &gpu::Limits::max_compute_invocations_per_workgroup, 256, 0},
        {"workgroup x", &gpu::Limits::max_compute_workgroup_size_x, 256, 0},
        {"workgroup y", &gpu::Limits::max_compute_workgroup_size_y, 256, 0},
        {"workgroup z", &gpu::Limits::max_compute_workgroup_size_z, 64, 0},
        {"workgroups per dimension", &gpu::Limits::max_compute_workgroups_per_dimension, 65535, 0},
        {"buffers and acceleration structures",
         &gpu::Limits::max_buffers_and_acceleration_structures_per_shader_stage, 28, 19},
        {"non-sampler bindings", &gpu::Limits::max_non_sampler_bindings, 1000000, 1000000},
        {"binding-array elements", &gpu::Limits::max_binding_array_elements_per_shader_stage, 0, 0},
        {"immediate data", &gpu::Limits::max_immediate_size, 0, 0},
        {"bind groups", &gpu::Limits::max_bind_groups, 4, 4},
    };
    for (const Case& c : cases) {
        // Member access binds tighter than the pointer-to-member operator, so this reads the limit
        // named by the case from the Vulkan set.
        EXPECT_EQ(vulkan.*c.limit, c.standard) << c.name;
        EXPECT_EQ(gl.*c.limit, c.opengl) << c.name;
    }
    const gpu::DeviceDescriptor descriptor = device_descriptor_for_backend(gpu::Backend::vulkan);
    // No optional feature is required, so none can be the reason why a device request fails.
    EXPECT_EQ(descriptor.required_features, gpu::Features::none);
    EXPECT_FALSE(descriptor.label.empty());
}

}  // namespace
}  // namespace kavrel::painter
