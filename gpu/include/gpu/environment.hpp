#pragma once
// The GPU layer's own environment settings (prefix GPU_) and their readers.
//
//   GPU_BACKEND       comma-separated back-end names: vulkan (vk), metal (mtl), dx12 (d3d12),
//                     gl (opengl, gles), webgpu, noop; case and blanks around names ignored
//   GPU_DEBUG, GPU_VALIDATION, GPU_DISCARD_LABELS, GPU_NONCOMPLIANT_ADAPTERS,
//   GPU_GPU_VALIDATION, GPU_INDIRECT_VALIDATION, GPU_STRICT_COMPLIANCE
//                     one instance flag each: exactly "0" clears it, any other value sets it
//   GPU_POWER_PREF    low, high or none (case ignored, compared whole)
//   GPU_GLES_MINOR_VERSION, GPU_GL_DEBUG_FNS, GPU_DX12_COMPILER, GPU_DX12_PRESENTATION_SYSTEM,
//   GPU_DX12_LATENCY_WAITABLE_OBJECT, GPU_DX12_AGILITY_SDK_PATH, GPU_DX12_AGILITY_SDK_VERSION,
//   GPU_DX12_AGILITY_SDK_REQUIRE, GPU_NOOP_BACKEND
//                     back-end options
// A setting that is unset or not valid text (UTF-8 on POSIX, UTF-16 on Windows) counts as absent.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gpu/gpu.hpp"
#include "gpu/types.hpp"

namespace kavrel::gpu {

// Looks up one environment variable; absent when unset or not valid UTF-8.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment, as UTF-8.
std::optional<std::string> process_environment(std::string_view name);

// The back ends named by a comma-separated list (unknown names are skipped).
Backends parse_backends(std::string_view list);
// The power preference of a setting's value, or nothing for an unknown value.
std::optional<PowerPreference> parse_power_preference(std::string_view value);

// GPU_BACKEND read as a back-end set; nothing when the setting is absent.
std::optional<Backends> backends_from_env(const EnvironmentLookup& lookup = process_environment);
// `flags` with the seven flag settings applied.
InstanceFlags instance_flags_with_env(InstanceFlags flags,
                                      const EnvironmentLookup& lookup = process_environment);
// The back-end options from their settings, defaults where absent.
BackendOptions backend_options_from_env(const EnvironmentLookup& lookup = process_environment);
// GPU_POWER_PREF; nothing when absent or unknown.
std::optional<PowerPreference> power_preference_from_env(
    const EnvironmentLookup& lookup = process_environment);

}  // namespace kavrel::gpu
