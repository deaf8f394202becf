// The layer's environment settings and limit sets, read without a GPU.

#include <gtest/gtest.h>

#include <map>

#include "gpu/environment.hpp"
#include "gpu/limits.hpp"

namespace kavrel::gpu {
namespace {

// An environment made of the given variables only.
EnvironmentLookup environment(std::map<std::string, std::string> variables) {
    // The lookup owns its variables, so it stays valid after the call that built it. A missing
    // name gives nullopt and an empty value gives an empty string; the settings below treat these
    // two differently. The name is turned into a std::string because this map's find does not take
    // a string_view.
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto it = variables.find(std::string(name));
        if (it == variables.end()) return std::nullopt;
        return it->second;
    };
}

// Names are separated by commas, compared without regard to case and stripped of spaces around
// them. Aliases lead to the same back end, and an unknown or empty entry adds nothing:
// "vulkan,,bogus" gives vulkan alone.
TEST(BackendSetting, ParsesCommaSeparatedNames) {
    const struct {
        const char* value;
        Backends expected;
    } cases[] = {
        {"vulkan", Backends::vulkan},
        {"Vulkan, DX12", Backends::vulkan | Backends::dx12},
        {"metal,gl", Backends::metal | Backends::gl},
        {" gles ,webgpu", Backends::gl | Backends::browser_webgpu},
        {"vk,mtl,d3d12,opengl", Backends::vulkan | Backends::metal | Backends::dx12 | Backends::gl},
        {"noop", Backends::noop},
        {"", Backends::none},
        {"direct3d", Backends::none},  // names no known back end: empty, not the fallback
        {"vulkan,,bogus", Backends::vulkan},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(backends_from_env(environment({{"GPU_BACKEND", c.value}})), c.expected)
            << "GPU_BACKEND=" << c.value;
    }
    // An absent variable gives no value at all, while an empty or unknown one gives
    // Backends::none. A caller can thus tell "not set" from "set to nothing usable".
    EXPECT_EQ(backends_from_env(environment({})), std::nullopt);
}

// These variables are compared with "0" as a whole, without trimming or reading them as a number
// or a word. So "00", " 0", "false" and even the empty string set the flag.
TEST(FlagSettings, OnlyTheSingleCharacterZeroClears) {
    const struct {
        const char* name;
        InstanceFlags flag;
    } flags[] = {
        {"GPU_DEBUG", InstanceFlags::debug},
        {"GPU_VALIDATION", InstanceFlags::validation},
        {"GPU_DISCARD_LABELS", InstanceFlags::discard_labels},
        {"GPU_NONCOMPLIANT_ADAPTERS", InstanceFlags::allow_noncompliant_adapters},
        {"GPU_GPU_VALIDATION", InstanceFlags::gpu_based_validation},
        {"GPU_INDIRECT_VALIDATION", InstanceFlags::validation_indirect_call},
        {"GPU_STRICT_COMPLIANCE", InstanceFlags::strict_webgpu_compliance},
    };
    const struct {
        const char* value;
        bool set;
    } values[] = {{"1", true},  {"0", false}, {"false", true},
                  {"00", true}, {"", true},   {" 0", true}};
    for (const auto& flag : flags) {
        for (const auto& value : values) {
            // Each of the 7 variables is tried with 6 values from both starting sets, 84 cases in
            // all. The empty start shows that a flag gets set, the filled one that "0" takes a
            // flag away and leaves its neighbours alone.
            for (const InstanceFlags start :
                 {InstanceFlags::none, InstanceFlags::debugging | InstanceFlags::discard_labels |
                                           InstanceFlags::strict_webgpu_compliance |
                                           InstanceFlags::gpu_based_validation |
                                           InstanceFlags::allow_noncompliant_adapters}) {
                const InstanceFlags result =
                    instance_flags_with_env(start, environment({{flag.name, value.value}}));
                EXPECT_EQ(contains(result, flag.flag), value.set)
                    << flag.name << "=" << value.value;
                // The other flags stay as they were.
                EXPECT_EQ(result & ~flag.flag, start & ~flag.flag) << flag.name;
            }
        }
        // Absent: unchanged.
        EXPECT_EQ(instance_flags_with_env(InstanceFlags::release, environment({})),
                  InstanceFlags::release);
    }
    // Clearing this one flag from the release set leaves none, so the set consists of
    // validation_indirect_call and nothing else. A flag added to release has to be reflected here.
    EXPECT_EQ(instance_flags_with_env(InstanceFlags::release,
                                      environment({{"GPU_INDIRECT_VALIDATION", "0"}})),
              InstanceFlags::none);
}

// Unlike the back end list, this value is not trimmed: "low " is as unknown as "lowpower". An
// unknown value gives nullopt, just like an absent variable, whereas "none" is a real choice with
// its own enumerator.
TEST(PowerPreferenceSetting, IsCaseBlindAndWhole) {
    const struct {
        const char* value;
        std::optional<PowerPreference> expected;
    } cases[] = {
        {"low", PowerPreference::low_power},
        {"LOW", PowerPreference::low_power},
        {"High", PowerPreference::high_performance},
        {"none", PowerPreference::none},
        {"low ", std::nullopt},
        {"", std::nullopt},
        {"lowpower", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(power_preference_from_env(environment({{"GPU_POWER_PREF", c.value}})), c.expected)
            << "'" << c.value << "'";
    }
    EXPECT_EQ(power_preference_from_env(environment({})), std::nullopt);
}

TEST(BackendOptionSettings, TakeDefaultsWhenAbsent) {
    const BackendOptions defaults = backend_options_from_env(environment({}));
    EXPECT_FALSE(defaults.gl.gles_minor_version);
    EXPECT_FALSE(defaults.noop.enable);
    EXPECT_EQ(defaults.dx12.shader_compiler, "fxc");

    // The compiler name comes back in lower case ("DXC" becomes "dxc"), but the path keeps its
    // capital letter, since folding a path would change the text the user gave. The version
    // numbers are parsed from decimal text.
    const BackendOptions set = backend_options_from_env(environment({
        {"GPU_GLES_MINOR_VERSION", "2"},
        {"GPU_GL_DEBUG_FNS", "1"},
        {"GPU_DX12_COMPILER", "DXC"},
        {"GPU_DX12_PRESENTATION_SYSTEM", "hwnd"},
        {"GPU_DX12_LATENCY_WAITABLE_OBJECT", "0"},
        {"GPU_DX12_AGILITY_SDK_PATH", "C:\\sdk"},
        {"GPU_DX12_AGILITY_SDK_VERSION", "613"},
        {"GPU_DX12_AGILITY_SDK_REQUIRE", "1"},
        {"GPU_NOOP_BACKEND", "1"},
    }));
    EXPECT_EQ(set.gl.gles_minor_version, 2);
    EXPECT_TRUE(set.gl.debug_functions);
    EXPECT_EQ(set.dx12.shader_compiler, "dxc");
    EXPECT_EQ(set.dx12.presentation_system, "hwnd");
    EXPECT_FALSE(set.dx12.latency_waitable_object);
    EXPECT_EQ(set.dx12.agility_sdk_path, "C:\\sdk");
    EXPECT_EQ(set.dx12.agility_sdk_version, 613u);
    EXPECT_TRUE(set.dx12.agility_sdk_required);
    EXPECT_TRUE(set.noop.enable);

    // The no-op back end needs exactly "1". This is the reverse of the instance flags, where
    // anything but "0" switches on: here "true", "01" and " 1" leave it off.
    for (const char* value : {"true", "01", "yes", " 1"}) {
        EXPECT_FALSE(
            backend_options_from_env(environment({{"GPU_NOOP_BACKEND", value}})).noop.enable)
            << value;
    }
}

TEST(LimitSets, DefaultAndDownLevelValues) {
    const Limits standard = Limits::defaults();
    const Limits down = Limits::downlevel_defaults();
    const struct {
        const char* name;
        // A pointer to member lets one loop read the same field from both sets. It also requires
        // the listed limits to be std::uint64_t; a field of another type would not compile in this
        // table.
        std::uint64_t Limits::*field;
        std::uint64_t standard, down;
    } rows[] = {
        {"1-D", &Limits::max_texture_dimension_1d, 8192, 2048},
        {"2-D", &Limits::max_texture_dimension_2d, 8192, 8192},
        {"3-D", &Limits::max_texture_dimension_3d, 2048, 256},
        {"dynamic storage", &Limits::max_dynamic_storage_buffers_per_pipeline_layout, 4, 0},
        {"storage buffers", &Limits::max_storage_buffers_per_shader_stage, 8, 0},
        {"storage textures", &Limits::max_storage_textures_per_shader_stage, 4, 0},
        {"uniform buffers", &Limits::max_uniform_buffers_per_shader_stage, 12, 11},
        {"uniform size", &Limits::max_uniform_buffer_binding_size, 65536, 16384},
        {"storage size", &Limits::max_storage_buffer_binding_size, 134217728, 0},
        {"stride", &Limits::max_vertex_buffer_array_stride, 2048, 255},
        {"inter-stage", &Limits::max_inter_stage_shader_variables, 16, 15},
        {"colour attachments", &Limits::max_color_attachments, 8, 4},
        {"workgroup storage", &Limits::max_compute_workgroup_storage_size, 16384, 0},
        {"invocations", &Limits::max_compute_invocations_per_workgroup, 256, 0},
        {"size x", &Limits::max_compute_workgroup_size_x, 256, 0},
        {"size y", &Limits::max_compute_workgroup_size_y, 256, 0},
        {"size z", &Limits::max_compute_workgroup_size_z, 64, 0},
        {"workgroups", &Limits::max_compute_workgroups_per_dimension, 65535, 0},
        {"buffers and acceleration structures",
         &Limits::max_buffers_and_acceleration_structures_per_shader_stage, 28, 19},
        {"non-sampler bindings", &Limits::max_non_sampler_bindings, 1000000, 1000000},
        {"binding arrays", &Limits::max_binding_array_elements_per_shader_stage, 0, 0},
        {"immediates", &Limits::max_immediate_size, 0, 0},
        {"ray tracing", &Limits::max_ray_tracing_recursion_depth, 0, 0},
        {"bind groups", &Limits::max_bind_groups, 4, 4},
        {"uniform alignment", &Limits::min_uniform_buffer_offset_alignment, 256, 256},
        {"buffer size", &Limits::max_buffer_size, 268435456, 268435456},
    };
    // The row name is printed on failure, as the compared numbers alone would not tell which limit
    // differs.
    for (const auto& row : rows) {
        EXPECT_EQ(standard.*row.field, row.standard) << row.name;
        EXPECT_EQ(down.*row.field, row.down) << row.name;
    }
}

// For ordinary limits a request is met when it is no higher than the offer, so equal sets pass,
// and so does the down-level set against the defaults.
TEST(LimitCheck, NamesTheFirstLimitTheAdapterCannotMeet) {
    Limits offered = Limits::defaults();
    EXPECT_EQ(first_unmet_limit(Limits::defaults(), offered), std::nullopt);
    EXPECT_EQ(first_unmet_limit(Limits::downlevel_defaults(), offered), std::nullopt);

    Limits requested = Limits::defaults();
    // The adapter offers 8192 here, so 16384 is the one limit that is not met.
    requested.max_texture_dimension_2d = 16384;
    const auto unmet = first_unmet_limit(requested, offered);
    ASSERT_TRUE(unmet);
    // The test looks for the field name inside the message, which leaves the rest of the wording
    // free to change.
    EXPECT_NE(unmet->find("max_texture_dimension_2d"), std::string::npos) << *unmet;

    // Alignments: a request may be looser (larger) but not tighter, and must be a power of two.
    offered.min_uniform_buffer_offset_alignment = 64;
    // Starting again from the defaults removes the raised 2-D limit, which would otherwise still
    // be reported as unmet.
    requested = Limits::defaults();
    requested.min_uniform_buffer_offset_alignment = 256;
    EXPECT_EQ(first_unmet_limit(requested, offered), std::nullopt);
    // 32 is below the offered 64: the caller could then use offsets the adapter does not accept.
    requested.min_uniform_buffer_offset_alignment = 32;
    EXPECT_TRUE(first_unmet_limit(requested, offered));
    // 96 is larger than 64 and would pass as the looser request; it is refused because it is not a
    // power of two.
    requested.min_uniform_buffer_offset_alignment = 96;
    EXPECT_TRUE(first_unmet_limit(requested, offered));
}

// The default limits also meet the down-level ones, yet they are put in the "default" bucket, so
// the more capable bucket wins. Limits that fall short of the down-level set in a single field,
// here 4096 instead of 8192, belong to no bucket.
TEST(LimitBuckets, AndTheirDebugForms) {
    EXPECT_EQ(limit_bucket_of(Limits::defaults()), LimitBucket{"default"});
    EXPECT_EQ(limit_bucket_of(Limits::downlevel_defaults()), LimitBucket{"downlevel"});
    Limits poor = Limits::downlevel_defaults();
    poor.max_texture_dimension_2d = 4096;
    EXPECT_EQ(limit_bucket_of(poor), std::nullopt);

    // The expected texts have the shape of Rust's Debug output for an Option, with the quotes
    // inside the struct form included.
    EXPECT_EQ(debug_string(std::optional<LimitBucket>{}), "None");
    EXPECT_EQ(debug_string(std::optional<LimitBucket>{LimitBucket{"default"}}),
              "Some(LimitBucket { name: \"default\" })");
    EXPECT_EQ(debug_string(std::optional<bool>{}), "None");
    // An optional that holds false must not print as None, so the form depends on whether there is
    // a value and not on what it is.
    EXPECT_EQ(debug_string(std::optional<bool>{false}), "Some(false)");
}

// Format names use hyphens where the enumerators have underscores, while statuses, loss reasons
// and device types are capitalised words.
TEST(Names, FormatsAndSrgb) {
    EXPECT_EQ(to_string(TextureFormat::bgra8unorm_srgb), "bgra8unorm-srgb");
    EXPECT_EQ(to_string(TextureFormat::astc_12x12_unorm_srgb), "astc-12x12-unorm-srgb");
    for (TextureFormat format :
         {TextureFormat::rgba8unorm_srgb, TextureFormat::bgra8unorm_srgb,
          TextureFormat::bc7_rgba_unorm_srgb, TextureFormat::etc2_rgb8a1unorm_srgb,
          TextureFormat::astc_4x4_unorm_srgb, TextureFormat::astc_10x8_unorm_srgb}) {
        EXPECT_TRUE(is_srgb(format)) << to_string(format);
    }
    // Several of these are the linear twins of formats in the list above, such as rgba8unorm and
    // astc_4x4_unorm, so a check that goes by the format family alone would fail here.
    for (TextureFormat format : {TextureFormat::rgba8unorm, TextureFormat::bgra8unorm,
                                 TextureFormat::astc_4x4_unorm, TextureFormat::astc_12x12_unorm,
                                 TextureFormat::rgba16float, TextureFormat::bc4_r_unorm}) {
        EXPECT_FALSE(is_srgb(format)) << to_string(format);
    }
    EXPECT_EQ(to_string(SurfaceStatus::outdated), "Outdated");
    EXPECT_EQ(to_string(DeviceLostReason::destroyed), "Destroyed");
    EXPECT_EQ(to_string(DeviceType::cpu), "Cpu");
}

}  // namespace
}  // namespace kavrel::gpu
