// The render state and the adapter choice for the first window and every replacement device.

#include "painter/render_state.hpp"

#include <fmt/format.h>

#include "gpu/environment.hpp"
#include "gpu/log.hpp"
#include "painter/log_targets.hpp"

namespace kavrel::painter {
namespace {

// Most of these are PCI vendor ids, which fit in 16 bits; the Mesa value is larger because it is a
// Vulkan vendor id outside that range. Unlisted ids give "Unknown", and adapter_summary prints the
// number beside the name so nothing is lost.
std::string_view vendor_name(std::uint32_t vendor) {
    switch (vendor) {
        case 0x1002:
            return "AMD";
        case 0x1010:
            return "Imagination Technologies";
        case 0x106B:
            return "Apple";
        case 0x10DE:
            return "NVIDIA";
        case 0x13B5:
            return "ARM";
        case 0x14E4:
            return "Broadcom";
        case 0x5143:
            return "Qualcomm";
        case 0x8086:
            return "Intel";
        case 0x10005:
            return "Mesa";
        default:
            return "Unknown";
    }
}

// The text in double quotes with backslash escapes, as a debug form shows it.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the control
        // character test below. The unsigned copy lets UTF-8 text through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", byte);
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

// The log records of a failed adapter request, by how many adapters were enumerated.
void log_no_suitable_adapter(std::span<const gpu::Adapter> adapters) {
    if (adapters.empty()) {
        if (gpu::process_environment("DYLD_LIBRARY_PATH")) {
            log::warn(log_target::general,
                      "No graphics adapter was found. DYLD_LIBRARY_PATH is set, which can make "
                      "the process load libraries that interfere with Metal device creation; try "
                      "restarting with DYLD_LIBRARY_PATH set to an empty value.");
        } else {
            log::info(log_target::general, "No graphics adapter was found.");
        }
    } else if (adapters.size() == 1) {
        log::info(log_target::general,
                  "The only available graphics adapter is not suitable for the window: {}",
                  adapter_summary(adapters.front().info()));
    } else {
        log::info(log_target::general,
                  "No suitable graphics adapter found among the {} available: {}", adapters.size(),
                  describe_adapters(adapters));
    }
}

// Carries the three handles out of choose_new_adapter together, so a caller never gets an adapter
// without its device and queue.
struct ChosenAdapter {
    gpu::Adapter adapter;
    gpu::Device device;
    gpu::Queue queue;
};

// Finds an adapter through the set-up's selector if there is one, otherwise through the instance's
// own request, then opens a device on it. The adapter list is the selector's input; on the other
// path it serves only the log records.
PainterResult<ChosenAdapter> choose_new_adapter(const gpu::Instance& instance,
                                                const GpuSetupCreateNew& setup,
                                                std::span<const gpu::Adapter> adapters,
                                                const gpu::Surface& surface) {
    gpu::Adapter adapter;
    if (setup.native_adapter_selector) {
        // The selector gets its own vector of the adapters, built from the span, and answers with
        // an adapter or with a text that becomes the error.
        auto chosen = (*setup.native_adapter_selector)(
            std::vector(adapters.begin(), adapters.end()), &surface);
        if (auto* text = std::get_if<std::string>(&chosen)) {
            return PainterError{CustomNativeAdapterSelectionError{std::move(*text)}};
        }
        adapter = std::get<gpu::Adapter>(std::move(chosen));
    } else {
        // Passing the surface limits the request to adapters that can present to it.
        auto requested = instance.request_adapter({setup.power_preference, false, &surface});
        if (!requested.ok()) {
            log_no_suitable_adapter(adapters);
            return PainterError{RequestAdapterError{requested.error()}};
        }
        adapter = std::move(requested).value();
        if (adapters.size() >= 2) {
            log::info(log_target::general, "{} graphics adapters are available: {}",
                      adapters.size(), describe_adapters(adapters));
        }
    }
    // The descriptor is made after the choice because it depends on the adapter, both in the
    // set-up's callback and in the default.
    const gpu::DeviceDescriptor descriptor = setup.device_descriptor
                                                 ? (*setup.device_descriptor)(adapter)
                                                 : default_device_descriptor(adapter);
    auto device = adapter.request_device(descriptor);
    if (!device.ok()) return PainterError{RequestDeviceError{device.error()}};
    return ChosenAdapter{std::move(adapter), device->device, device->queue};
}

}  // namespace

// Builds the state in order of dependence: adapter and device, then the surface format that the
// adapter offers, then the renderer whose pipeline is fixed to that format. An error at any step
// returns at once and the partial state is dropped.
PainterResult<RenderState> create_render_state(const gpu::Instance& instance,
                                               const PainterConfiguration& configuration,
                                               const gpu::Surface& surface,
                                               const RendererOptions& renderer_options) {
    const GpuSetup setup = configuration.gpu_setup;
    RenderState state;
    const auto* create_new = std::get_if<GpuSetupCreateNew>(&setup);
    // The list is taken before the choice, since choose_new_adapter reads it. An existing set-up
    // names no backends here, so all are enumerated, and its list does not affect which adapter is
    // used.
    state.available_adapters = instance.enumerate_adapters(
        create_new ? create_new->instance_descriptor.backends : gpu::Backends::all);

    if (create_new) {
        auto chosen = choose_new_adapter(instance, *create_new, state.available_adapters, surface);
        if (!chosen.ok()) return chosen.error();
        state.adapter = std::move(chosen->adapter);
        state.device = std::move(chosen->device);
        state.queue = std::move(chosen->queue);
        state.instance = instance;
    } else {
        // Whatever is not CreateNew must be Existing; std::get throws for any other alternative.
        // Its adapter, device and queue are used as given, without a request.
        const auto& existing = std::get<GpuSetupExisting>(setup);
        state.adapter = existing.adapter;
        state.device = existing.device;
        state.queue = existing.queue;
        state.instance = existing.instance;
    }

    log_adapter_report(state.adapter.info());

    // The formats depend on the pair of surface and adapter, so they can be read only once the
    // adapter is known.
    const std::vector<gpu::TextureFormat> formats = surface.capabilities(state.adapter).formats;
    auto format = preferred_framebuffer_format(formats);
    if (!format.ok()) return format.error();
    state.target_format = format.value();

    // The renderer sits behind a shared pointer, so copies of the render state use the same one.
    state.renderer = std::make_shared<SharedRenderer>();
    state.renderer->renderer = create_renderer(state.device, state.target_format, renderer_options);
    return state;
}

// Takes the first of the two preferred formats in the surface's own order, not in a fixed order
// between them. A list of an sRGB format followed by bgra8unorm gives bgra8unorm; a list with
// neither gives its first entry, which may be sRGB and then makes create_renderer use the linear
// shader.
PainterResult<gpu::TextureFormat> preferred_framebuffer_format(
    std::span<const gpu::TextureFormat> formats) {
    for (const gpu::TextureFormat format : formats) {
        if (format == gpu::TextureFormat::rgba8unorm || format == gpu::TextureFormat::bgra8unorm) {
            return format;
        }
    }
    if (formats.empty()) return PainterError{NoSurfaceFormatsAvailable{}};
    return formats.front();
}

// Fields with an empty string or a zero id are left out, so the summary lists only what the
// backend reported. Backend, type and the last two fields are always present.
std::string adapter_summary(const gpu::AdapterInfo& info) {
    std::string summary = fmt::format("backend: {}, device_type: {}", gpu::to_string(info.backend),
                                      gpu::to_string(info.device_type));
    if (!info.name.empty()) summary += ", name: " + quoted(info.name);
    if (!info.driver.empty()) summary += ", driver: " + quoted(info.driver);
    if (!info.driver_info.empty()) summary += ", driver_info: " + quoted(info.driver_info);
    if (info.vendor != 0) {
        // Numbers are padded, not cut: a vendor gets at least four hex digits and a device at
        // least two, so device 5 prints as 0x05 and 0x2684 prints in full.
        summary += fmt::format(", vendor: {} (0x{:04X})", vendor_name(info.vendor), info.vendor);
    }
    if (info.device != 0) summary += fmt::format(", device: 0x{:02X}", info.device);
    if (!info.pci_bus_id.empty()) summary += ", pci_bus_id: " + quoted(info.pci_bus_id);
    // One nonzero bound is enough to print both, so a range such as 0..=64 can appear.
    if (info.subgroup_min_size != 0 || info.subgroup_max_size != 0) {
        summary +=
            fmt::format(", subgroup_size: {}..={}", info.subgroup_min_size, info.subgroup_max_size);
    }
    summary += ", transient_saves_memory: " + gpu::debug_string(info.transient_saves_memory);
    summary += ", limit_bucket: " + gpu::debug_string(info.limit_bucket);
    return summary;
}

// A single adapter is written bare, while several are each put in braces, because the summaries
// contain commas themselves and would otherwise run together.
std::string describe_adapters(std::span<const gpu::Adapter> adapters) {
    if (adapters.empty()) return "(none)";
    if (adapters.size() == 1) return adapter_summary(adapters.front().info());
    std::string description;
    for (const gpu::Adapter& adapter : adapters) {
        if (!description.empty()) description += ", ";
        description += "{" + adapter_summary(adapter.info()) + "}";
    }
    return description;
}

// Runs for adapters of both set-up kinds. A cpu adapter is raised to a warning because drawing
// works but is slow.
void log_adapter_report(const gpu::AdapterInfo& info) {
    const std::string summary = adapter_summary(info);
    if (info.device_type == gpu::DeviceType::cpu) {
        log::warn(log_target::general,
                  "Software rasterizer detected - loss of performance expected. {}", summary);
    } else {
        log::debug(log_target::general, "The GPU layer chose the graphics adapter: {}", summary);
    }
}

}  // namespace kavrel::painter
