// The layer's environment settings (prefix GPU_) and their readers.

#include "gpu/environment.hpp"

#include <algorithm>
#include <cctype>

#include "platform/environment_variable.hpp"

namespace kavrel::gpu {

namespace {

// Works on a copy, leaving the caller's text untouched.
std::string lower(std::string_view text) {
    std::string result(text);
    // The lambda takes unsigned char because std::tolower has undefined behaviour for negative
    // values, which a plain char can hold for non-ASCII bytes.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Returns a view into the caller's text, valid only as long as that text; all-blank input gives an
// empty view.
std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Case and surrounding blanks are ignored, so " VK " gives vulkan. Empty or unknown names give
// nothing.
std::optional<Backend> backend_named(std::string_view name) {
    const std::string key = lower(trim(name));
    if (key == "vulkan" || key == "vk") return Backend::vulkan;
    if (key == "metal" || key == "mtl") return Backend::metal;
    if (key == "dx12" || key == "d3d12") return Backend::dx12;
    if (key == "gl" || key == "opengl" || key == "gles") return Backend::gl;
    if (key == "webgpu") return Backend::browser_webgpu;
    if (key == "noop") return Backend::noop;
    return std::nullopt;
}

// "0" is false; any other present value is true.
std::optional<bool> flag_value(const EnvironmentLookup& lookup, std::string_view name) {
    // An unset variable stays distinct from false, so callers can keep their default. An empty
    // value or "false" counts as true.
    const auto value = lookup(name);
    if (!value) return std::nullopt;
    return *value != "0";
}

std::optional<std::uint32_t> number_value(const EnvironmentLookup& lookup, std::string_view name) {
    const auto value = lookup(name);
    // Nine digits give at most 999999999, which fits 32 bits, so the loop needs no overflow check.
    if (!value || value->empty() || value->size() > 9) return std::nullopt;
    std::uint32_t number = 0;
    for (char c : *value) {
        // Signs, blanks and trailing text reject the whole value instead of yielding a partial
        // number.
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return number;
}

}  // namespace

std::optional<std::string> process_environment(std::string_view name) {
    return platform::environment_variable(name);
}

// Unknown entries are skipped and repeats change nothing: "vulkan, foo,GL" gives 2 | 16 = 18. A
// list without a known name gives none.
Backends parse_backends(std::string_view list) {
    Backends backends = Backends::none;
    while (true) {
        const auto comma = list.find(',');
        // Without a comma, substr clips the npos length and takes the rest of the list.
        if (const auto backend = backend_named(list.substr(0, comma))) {
            backends |= backend_bit(*backend);
        }
        // Must come before remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
        // loop would not end.
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return backends;
}

// Blanks are not trimmed here, so " low" is not recognised. "none" is a real answer, distinct from
// no result.
std::optional<PowerPreference> parse_power_preference(std::string_view value) {
    const std::string key = lower(value);
    if (key == "low") return PowerPreference::low_power;
    if (key == "high") return PowerPreference::high_performance;
    if (key == "none") return PowerPreference::none;
    return std::nullopt;
}

// Unset gives nothing, while set but empty gives the set none.
std::optional<Backends> backends_from_env(const EnvironmentLookup& lookup) {
    const auto value = lookup("GPU_BACKEND");
    if (!value) return std::nullopt;
    return parse_backends(*value);
}

// Variables override the given flags one by one; unset ones leave their flag alone. From release
// (32), GPU_VALIDATION=1 gives 34, then GPU_INDIRECT_VALIDATION=0 leaves 2.
InstanceFlags instance_flags_with_env(InstanceFlags flags, const EnvironmentLookup& lookup) {
    const struct {
        std::string_view name;
        InstanceFlags flag;
    } settings[] = {
        {"GPU_DEBUG", InstanceFlags::debug},
        {"GPU_VALIDATION", InstanceFlags::validation},
        {"GPU_DISCARD_LABELS", InstanceFlags::discard_labels},
        {"GPU_NONCOMPLIANT_ADAPTERS", InstanceFlags::allow_noncompliant_adapters},
        {"GPU_GPU_VALIDATION", InstanceFlags::gpu_based_validation},
        {"GPU_INDIRECT_VALIDATION", InstanceFlags::validation_indirect_call},
        {"GPU_STRICT_COMPLIANCE", InstanceFlags::strict_webgpu_compliance},
    };
    for (const auto& setting : settings) {
        if (const auto value = flag_value(lookup, setting.name)) {
            flags = *value ? (flags | setting.flag) : (flags & ~setting.flag);
        }
    }
    return flags;
}

BackendOptions backend_options_from_env(const EnvironmentLookup& lookup) {
    BackendOptions options;
    // The bound keeps the cast to 8 bits from wrapping: 256 would otherwise become 0.
    if (const auto minor = number_value(lookup, "GPU_GLES_MINOR_VERSION"); minor && *minor < 256) {
        options.gl.gles_minor_version = static_cast<std::uint8_t>(*minor);
    }
    if (const auto value = flag_value(lookup, "GPU_GL_DEBUG_FNS")) {
        options.gl.debug_functions = *value;
    }
    if (const auto value = lookup("GPU_DX12_COMPILER")) {
        const std::string key = lower(*value);
        // Only listed names are stored, in lower case; others leave the default.
        if (key == "fxc" || key == "dxc" || key == "static-dxc") options.dx12.shader_compiler = key;
    }
    if (const auto value = lookup("GPU_DX12_PRESENTATION_SYSTEM")) {
        const std::string key = lower(*value);
        if (key == "visual" || key == "hwnd") options.dx12.presentation_system = key;
    }
    if (const auto value = flag_value(lookup, "GPU_DX12_LATENCY_WAITABLE_OBJECT")) {
        options.dx12.latency_waitable_object = *value;
    }
    if (const auto value = lookup("GPU_DX12_AGILITY_SDK_PATH")) {
        // Taken verbatim, since changing case could break a path.
        options.dx12.agility_sdk_path = *value;
    }
    // Assigned without a check, so an unset or malformed number means no version.
    options.dx12.agility_sdk_version = number_value(lookup, "GPU_DX12_AGILITY_SDK_VERSION");
    if (const auto value = flag_value(lookup, "GPU_DX12_AGILITY_SDK_REQUIRE")) {
        options.dx12.agility_sdk_required = *value;
    }
    // Stricter than flag_value: only exactly "1" enables it, and unset compares unequal.
    options.noop.enable = lookup("GPU_NOOP_BACKEND") == std::optional<std::string>("1");
    return options;
}

// Unset and unrecognised values both give nothing.
std::optional<PowerPreference> power_preference_from_env(const EnvironmentLookup& lookup) {
    const auto value = lookup("GPU_POWER_PREF");
    if (!value) return std::nullopt;
    return parse_power_preference(*value);
}

}  // namespace kavrel::gpu
