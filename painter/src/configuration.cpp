/*
 * Builds the default configuration in layers: surface settings are fixed, the setup for a new GPU
 * instance takes what the environment gives and falls back otherwise, and device limits depend on
 * the adapter's back end. The device descriptor is stored as a function rather than a value, so
 * its limits are worked out once an adapter is known. Nothing here creates a GPU object.
 */
#include "painter/configuration.hpp"

namespace kavrel::painter {

PainterConfiguration default_painter_configuration() {
    PainterConfiguration configuration;
    configuration.gpu_setup = default_gpu_setup_create_new();
    configuration.on_surface_status =
        std::make_shared<const SurfaceStatusHandler>(default_surface_status_handler);
    configuration.surface = {gpu::PresentMode::auto_vsync, 2};
    return configuration;
}

GpuSetupCreateNew default_gpu_setup_create_new(const gpu::EnvironmentLookup& lookup) {
    GpuSetupCreateNew setup;
    gpu::InstanceDescriptor& instance = setup.instance_descriptor;
    // A back-end setting is used as it reads, even when it names no back end we know.
    instance.backends =
        gpu::backends_from_env(lookup).value_or(gpu::Backends::primary | gpu::Backends::secondary);
    // The release flags are only the starting point; the environment lookup may change them.
    instance.flags = gpu::instance_flags_with_env(gpu::InstanceFlags::release, lookup);
    instance.memory_budget_thresholds = {};
    instance.backend_options = gpu::backend_options_from_env(lookup);
    instance.display.reset();
    setup.device_descriptor =
        std::make_shared<const DeviceDescriptorProvider>(default_device_descriptor);
    setup.display_handle.reset();
    setup.power_preference =
        gpu::power_preference_from_env(lookup).value_or(gpu::PowerPreference::high_performance);
    setup.native_adapter_selector = nullptr;
    return setup;
}

gpu::DeviceDescriptor default_device_descriptor(const gpu::Adapter& adapter) {
    return device_descriptor_for_backend(adapter.info().backend);
}

gpu::DeviceDescriptor device_descriptor_for_backend(gpu::Backend backend) {
    gpu::DeviceDescriptor descriptor;
    descriptor.label = "painter device";
    descriptor.required_features = gpu::Features::none;
    descriptor.required_limits =
        backend == gpu::Backend::gl ? gpu::Limits::downlevel_defaults() : gpu::Limits::defaults();
    // Set after the limits are chosen, because that assignment replaces the whole structure; both
    // the GL and the general limits end up with 8192.
    descriptor.required_limits.max_texture_dimension_2d = 8192;
    return descriptor;
}

}  // namespace kavrel::painter
