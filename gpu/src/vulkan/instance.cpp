// Instances, adapter enumeration and adapter requests on the Vulkan back end.

#include <algorithm>
#include <cstring>

#include "vulkan/state.hpp"

namespace kavrel::gpu {

using detail::AdapterState;
using detail::InstanceFunctions;
using detail::InstanceState;

namespace {

// Loads the Vulkan loader once per process, creates instances, turns each physical device into an
// adapter description and picks the adapter that best fits a request. Instance::create fills a
// shared InstanceState that enumerate_adapters reads later; when Vulkan is absent or refuses, the
// state keeps a null instance handle and only the other back end contributes adapters. Adapters
// are described afresh on each enumeration, and request_adapter filters and ranks that list. This
// mutex covers the volk set-up and the process-wide function pointers; it is not recursive, so
// load_vulkan must return before create takes it.
std::mutex loader_mutex;

// The function-local static runs volkInitialize on the first call and keeps the outcome, failure
// included, so a loader that appears later in the process is not picked up.
bool load_vulkan() {
    std::lock_guard lock(loader_mutex);
    static bool loaded = volkInitialize() == VK_SUCCESS;
    return loaded;
}

// Tolerates a missing callback record or message by logging an empty string, since the formatter
// needs a valid pointer.
VKAPI_ATTR VkBool32 VKAPI_CALL on_driver_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                 VkDebugUtilsMessageTypeFlagsEXT,
                                                 const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                 void*) {
    const char* text = data && data->pMessage ? data->pMessage : "";
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        log::error(detail::driver_log_target, "{}", text);
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        log::warn(detail::driver_log_target, "{}", text);
    } else {
        log::trace(detail::driver_log_target, "{}", text);
    }
    // Vulkan wants VK_FALSE from application callbacks; VK_TRUE would ask for the call that
    // triggered the message to be aborted.
    return VK_FALSE;
}

// Needs a live state.instance, because the pointers are looked up against that handle. Each name
// in the list is both the member to fill and, stringified, the function to look up. A function
// whose extension was not enabled can come back null, which is why the messenger is created only
// when debug_utils is set.
void load_instance_functions(InstanceState& state) {
#define KAVREL_VK_LOAD(name) \
    state.vk.name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(state.instance, #name));
    KAVREL_VK_INSTANCE_FUNCTIONS(KAVREL_VK_LOAD)
#undef KAVREL_VK_LOAD
    // volkLoadDeviceTable asks volk's own vkGetDeviceProcAddr, which the loader implements once
    // for every instance: set it once, never rewrite it.
    if (!vkGetDeviceProcAddr) vkGetDeviceProcAddr = state.vk.vkGetDeviceProcAddr;
}

// Uses the usual two-call pattern: the first call gives the count, the second fills the array.
// With no layers installed the vector is empty and the answer is false.
bool has_layer(const char* name) {
    std::uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    return std::any_of(layers.begin(), layers.end(), [&](const VkLayerProperties& l) {
        return std::strcmp(l.layerName, name) == 0;
    });
}

std::vector<std::string> instance_extensions() {
    std::uint32_t count = 0;
    // A null layer name asks for what the loader, the drivers and implicitly enabled layers offer,
    // not for the extensions of a particular explicit layer.
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> properties(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, properties.data());
    std::vector<std::string> names;
    for (const auto& p : properties) names.emplace_back(p.extensionName);
    return names;
}

bool contains_name(const std::vector<std::string>& names, const char* name) {
    // The std::string elements make this a comparison of text; comparing two const char* would
    // compare addresses.
    return std::find(names.begin(), names.end(), name) != names.end();
}

DeviceType device_type_of(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
            return DeviceType::integrated_gpu;
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
            return DeviceType::discrete_gpu;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
            return DeviceType::virtual_gpu;
        case VK_PHYSICAL_DEVICE_TYPE_CPU:
            return DeviceType::cpu;
        // Also takes in VK_PHYSICAL_DEVICE_TYPE_OTHER and any value that later Vulkan headers add.
        default:
            return DeviceType::other;
    }
}

// The layer's limits from the driver's, each taken no higher than the driver can honour.
Limits limits_of(const VkPhysicalDeviceLimits& l, VkDeviceSize max_allocation) {
    Limits limits;
    limits.max_texture_dimension_1d = l.maxImageDimension1D;
    // A 2D texture may also be rendered to, so the framebuffer extent counts as well: images up to
    // 16384 with framebuffers up to 8192 give 8192.
    limits.max_texture_dimension_2d =
        std::min({l.maxImageDimension2D, l.maxFramebufferWidth, l.maxFramebufferHeight});
    limits.max_texture_dimension_3d = l.maxImageDimension3D;
    limits.max_texture_array_layers = l.maxImageArrayLayers;
    // Capped at 8 however many sets the driver can bind, and vertex buffers at 16 below. A driver
    // reporting 32 for both gives 8 and 16, so the combined limit becomes 24.
    limits.max_bind_groups = std::min<std::uint32_t>(l.maxBoundDescriptorSets, 8);
    limits.max_vertex_buffers = std::min<std::uint32_t>(l.maxVertexInputBindings, 16);
    limits.max_bind_groups_plus_vertex_buffers = limits.max_bind_groups + limits.max_vertex_buffers;
    limits.max_bindings_per_bind_group = 1000;
    limits.max_dynamic_uniform_buffers_per_pipeline_layout =
        l.maxDescriptorSetUniformBuffersDynamic;
    limits.max_dynamic_storage_buffers_per_pipeline_layout =
        l.maxDescriptorSetStorageBuffersDynamic;
    limits.max_sampled_textures_per_shader_stage = l.maxPerStageDescriptorSampledImages;
    limits.max_samplers_per_shader_stage = l.maxPerStageDescriptorSamplers;
    limits.max_storage_buffers_per_shader_stage = l.maxPerStageDescriptorStorageBuffers;
    limits.max_storage_textures_per_shader_stage = l.maxPerStageDescriptorStorageImages;
    limits.max_uniform_buffers_per_shader_stage = l.maxPerStageDescriptorUniformBuffers;
    // Zero reports binding arrays as unavailable, whatever the driver supports.
    limits.max_binding_array_elements_per_shader_stage = 0;
    limits.max_binding_array_sampler_elements_per_shader_stage = 0;
    limits.max_uniform_buffer_binding_size = l.maxUniformBufferRange;
    limits.max_storage_buffer_binding_size = l.maxStorageBufferRange;
    // Alignments are minimums, so the larger value is the stricter one: a driver that accepts 1 is
    // reported as 4, while one that needs 256 stays at 256.
    limits.min_uniform_buffer_offset_alignment =
        std::max<VkDeviceSize>(l.minUniformBufferOffsetAlignment, 4);
    limits.min_storage_buffer_offset_alignment =
        std::max<VkDeviceSize>(l.minStorageBufferOffsetAlignment, 4);
    // The size of the largest single memory allocation, which the caller reads from the
    // maintenance3 properties, bounds a buffer.
    limits.max_buffer_size = max_allocation;
    limits.max_vertex_attributes = l.maxVertexInputAttributes;
    limits.max_vertex_buffer_array_stride = l.maxVertexInputBindingStride;
    // Vulkan counts scalar components and this limit counts four-component variables. The smaller
    // side of the interface decides: 64 vertex outputs against 128 fragment inputs give 64 / 4 =
    // 16.
    limits.max_inter_stage_shader_variables =
        std::min(l.maxVertexOutputComponents, l.maxFragmentInputComponents) / 4;
    limits.max_color_attachments = std::min(l.maxColorAttachments, l.maxFragmentOutputAttachments);
    // Allows 16 bytes for each attachment, the size of a texel with four 32-bit channels; 8
    // attachments give 128.
    limits.max_color_attachment_bytes_per_sample = limits.max_color_attachments * 16;
    limits.max_compute_workgroup_storage_size = l.maxComputeSharedMemorySize;
    limits.max_compute_invocations_per_workgroup = l.maxComputeWorkGroupInvocations;
    limits.max_compute_workgroup_size_x = l.maxComputeWorkGroupSize[0];
    limits.max_compute_workgroup_size_y = l.maxComputeWorkGroupSize[1];
    limits.max_compute_workgroup_size_z = l.maxComputeWorkGroupSize[2];
    // One figure has to hold for x, y and z alike, so the smallest axis wins.
    limits.max_compute_workgroups_per_dimension =
        std::min({l.maxComputeWorkGroupCount[0], l.maxComputeWorkGroupCount[1],
                  l.maxComputeWorkGroupCount[2]});
    limits.max_immediate_size = 0;
    limits.max_non_sampler_bindings = 1000000;
    // The sum is made in 64 bits because drivers may report 4294967295 for either term, and a
    // 32-bit addition would then wrap to a small number.
    limits.max_buffers_and_acceleration_structures_per_shader_stage =
        static_cast<std::uint64_t>(l.maxPerStageDescriptorUniformBuffers) +
        l.maxPerStageDescriptorStorageBuffers;
    // Mesh shading, multiview and ray tracing limits are reported as zero without asking the
    // driver.
    limits.max_task_workgroup_total_count = 0;
    limits.max_task_workgroups_per_dimension = 0;
    limits.max_mesh_multiview_view_count = 0;
    limits.max_mesh_output_layers = 0;
    limits.max_multiview_view_count = 0;
    limits.max_blas_primitive_count = 0;
    limits.max_blas_geometry_count = 0;
    limits.max_tlas_instance_count = 0;
    limits.max_acceleration_structures_per_shader_stage = 0;
    limits.max_ray_tracing_recursion_depth = 0;
    return limits;
}

std::vector<std::string> device_extensions(const InstanceFunctions& vk, VkPhysicalDevice physical) {
    std::uint32_t count = 0;
    vk.vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> properties(count);
    vk.vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, properties.data());
    std::vector<std::string> names;
    for (const auto& p : properties) names.emplace_back(p.extensionName);
    return names;
}

// Returns null for a device that is to be left out: one below Vulkan 1.1 when noncompliant
// adapters are not allowed, or one with no graphics queue family. enumerate_adapters skips such
// results.
std::shared_ptr<AdapterState> describe_adapter(const std::shared_ptr<InstanceState>& instance,
                                               VkPhysicalDevice physical) {
    const auto& vk = instance->vk;
    VkPhysicalDeviceProperties properties{};
    vk.vkGetPhysicalDeviceProperties(physical, &properties);
    const bool noncompliant_allowed =
        contains(instance->descriptor.flags, InstanceFlags::allow_noncompliant_adapters);
    if (properties.apiVersion < VK_API_VERSION_1_1 && !noncompliant_allowed) return nullptr;

    std::uint32_t family_count = 0;
    vk.vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, nullptr);
    std::vector<VkQueueFamilyProperties> families(family_count);
    vk.vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, families.data());
    std::optional<std::uint32_t> family;
    // Takes the graphics family with the lowest index; families that offer only compute or
    // transfer do not qualify.
    for (std::uint32_t i = 0; i < family_count; ++i) {
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
            family = i;
            break;
        }
    }
    if (!family) return nullptr;

    auto adapter = std::make_shared<AdapterState>();
    adapter->instance = instance;
    adapter->physical = physical;
    adapter->queue_family = *family;
    const auto extensions = device_extensions(vk, physical);
    adapter->has_swapchain = contains_name(extensions, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    // Driver properties became core in Vulkan 1.2, so an older device has to list the extension.
    // The same flag later decides whether the structure was filled and may be read.
    const bool driver_properties = properties.apiVersion >= VK_API_VERSION_1_2 ||
                                   contains_name(extensions, "VK_KHR_driver_properties");
    const bool pci_bus_info = contains_name(extensions, VK_EXT_PCI_BUS_INFO_EXTENSION_NAME);

    VkPhysicalDeviceDriverProperties driver{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
    VkPhysicalDevicePCIBusInfoPropertiesEXT bus{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PCI_BUS_INFO_PROPERTIES_EXT};
    VkPhysicalDeviceSubgroupProperties subgroup{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SUBGROUP_PROPERTIES};
    VkPhysicalDeviceMaintenance3Properties maintenance3{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES};
    VkPhysicalDeviceProperties2 properties2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    // Builds the pNext chain by putting each optional structure at the front. With both present
    // the order is properties2, bus, driver, subgroup, maintenance3. A structure the device does
    // not support must stay out of the chain, and all of them must outlive the query below.
    subgroup.pNext = &maintenance3;
    properties2.pNext = &subgroup;
    if (driver_properties) {
        driver.pNext = properties2.pNext;
        properties2.pNext = &driver;
    }
    if (pci_bus_info) {
        bus.pNext = properties2.pNext;
        properties2.pNext = &bus;
    }
    vk.vkGetPhysicalDeviceProperties2(physical, &properties2);

    AdapterInfo& info = adapter->info;
    info.backend = Backend::vulkan;
    info.device_type = device_type_of(properties.deviceType);
    info.name = properties.deviceName;
    if (driver_properties) {
        info.driver = driver.driverName;
        info.driver_info = driver.driverInfo;
    }
    info.vendor = properties.vendorID;
    info.device = properties.deviceID;
    if (pci_bus_info) {
        // Gives the customary hexadecimal form: domain 0, bus 10, device 0, function 1 becomes
        // "0000:0a:00.1".
        info.pci_bus_id = fmt::format("{:04x}:{:02x}:{:02x}.{:x}", bus.pciDomain, bus.pciBus,
                                      bus.pciDevice, bus.pciFunction);
    }
    // The subgroup structure carries a single size, so both ends of the range receive it.
    info.subgroup_min_size = subgroup.subgroupSize;
    info.subgroup_max_size = subgroup.subgroupSize;

    vk.vkGetPhysicalDeviceMemoryProperties(physical, &adapter->memory);
    // One lazily allocated memory type is enough: transient attachments placed there may never
    // need full backing memory.
    bool lazy = false;
    for (std::uint32_t i = 0; i < adapter->memory.memoryTypeCount; ++i) {
        lazy |= (adapter->memory.memoryTypes[i].propertyFlags &
                 VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT) != 0;
    }
    info.transient_saves_memory = lazy;

    adapter->limits = limits_of(properties.limits, maintenance3.maxMemoryAllocationSize);
    // Computed from the finished limits, so it must follow the assignment above.
    info.limit_bucket = limit_bucket_of(adapter->limits);

    vk.vkGetPhysicalDeviceFeatures(physical, &adapter->vk_features);
    if (adapter->vk_features.textureCompressionBC) {
        adapter->features |= Features::texture_compression_bc;
    }
    if (adapter->vk_features.textureCompressionETC2) {
        adapter->features |= Features::texture_compression_etc2;
    }
    if (adapter->vk_features.textureCompressionASTC_LDR) {
        adapter->features |= Features::texture_compression_astc;
    }
    // Vulkan does not oblige every driver to support this format as a depth-stencil attachment, so
    // it is probed. Linear filtering of 32-bit float textures is optional too and is probed the
    // same way below.
    VkFormatProperties d32s8{};
    vk.vkGetPhysicalDeviceFormatProperties(physical, VK_FORMAT_D32_SFLOAT_S8_UINT, &d32s8);
    if (d32s8.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) {
        adapter->features |= Features::depth32float_stencil8;
    }
    VkFormatProperties rgba32f{};
    vk.vkGetPhysicalDeviceFormatProperties(physical, VK_FORMAT_R32G32B32A32_SFLOAT, &rgba32f);
    if (rgba32f.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) {
        adapter->features |= Features::float32_filterable;
    }
    return adapter;
}

// Lower ranks are preferred. Low power ranks integrated 0, discrete 1 and the rest 2; high
// performance swaps the first two. With no preference only CPU devices fall behind, and the others
// tie at 0.
int preference_rank(DeviceType type, PowerPreference preference) {
    switch (preference) {
        case PowerPreference::low_power:
            return type == DeviceType::integrated_gpu ? 0
                   : type == DeviceType::discrete_gpu ? 1
                                                      : 2;
        case PowerPreference::high_performance:
            return type == DeviceType::discrete_gpu     ? 0
                   : type == DeviceType::integrated_gpu ? 1
                                                        : 2;
        case PowerPreference::none:
            break;
    }
    return type == DeviceType::cpu ? 1 : 0;
}

}  // namespace

namespace detail {

// The messenger is a child of the instance and has to go first. Where Vulkan was never brought up
// both handles are null, so the function pointers, which were not loaded either, are not called.
InstanceState::~InstanceState() {
    if (messenger) vk.vkDestroyDebugUtilsMessengerEXT(instance, messenger, nullptr);
    if (instance) vk.vkDestroyInstance(instance, nullptr);
}

}  // namespace detail

// A missing loader or a failed vkCreateInstance is logged rather than returned as an error: the
// caller still gets an Instance, whose Vulkan adapter list is empty. Because the handle shares the
// state from the start, everything written to the state further down is visible through it.
Result<Instance> Instance::create(const InstanceDescriptor& descriptor) {
    auto state = std::make_shared<InstanceState>();
    state->descriptor = descriptor;
    Instance instance;
    instance.state_ = state;
    state->other = backend::create_platform_instance(descriptor);
    if (!any(descriptor.backends & Backends::vulkan)) return instance;
    if (!load_vulkan()) {
        log::info(log_target, "the Vulkan loader is not installed; Vulkan yields no adapters");
        return instance;
    }

    // Held until the function returns, so it also covers the write to the global
    // vkGetDeviceProcAddr in load_instance_functions.
    std::lock_guard lock(loader_mutex);
    const auto available = instance_extensions();
    std::vector<const char*> extensions;
    // vkCreateInstance fails outright on an unknown extension, so only the surface extensions
    // present on this platform are requested.
    for (const char* name : {"VK_KHR_surface", "VK_KHR_win32_surface", "VK_KHR_xlib_surface",
                             "VK_KHR_xcb_surface", "VK_KHR_wayland_surface"}) {
        if (contains_name(available, name)) extensions.push_back(name);
    }
    const bool debugging =
        any(descriptor.flags & (InstanceFlags::debug | InstanceFlags::validation));
    if (debugging && contains_name(available, VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        state->debug_utils = true;
    }
    std::vector<const char*> layers;
    const char* validation_layer = "VK_LAYER_KHRONOS_validation";
    if (contains(descriptor.flags, InstanceFlags::validation)) {
        // An absent layer would also make instance creation fail; going on without it keeps Vulkan
        // usable.
        if (has_layer(validation_layer)) {
            layers.push_back(validation_layer);
        } else {
            log::info(log_target,
                      "validation asked for, but the validation layer is not installed");
        }
    }

    VkApplicationInfo application{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    application.pApplicationName = "kavrel";
    // Requesting 1.1 makes vkGetPhysicalDeviceProperties2 available as a core function, without
    // enabling an extension for it.
    application.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &application;
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    // Both objects are declared outside the condition because info may point to them until
    // vkCreateInstance has run.
    VkValidationFeatureEnableEXT gpu_assisted = VK_VALIDATION_FEATURE_ENABLE_GPU_ASSISTED_EXT;
    VkValidationFeaturesEXT features{VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT};
    if (!layers.empty() && contains(descriptor.flags, InstanceFlags::gpu_based_validation)) {
        features.enabledValidationFeatureCount = 1;
        features.pEnabledValidationFeatures = &gpu_assisted;
        info.pNext = &features;
    }
    VkDebugUtilsMessengerCreateInfoEXT messenger{
        VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    messenger.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT;
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messenger.pfnUserCallback = on_driver_message;

    const VkResult result = vkCreateInstance(&info, nullptr, &state->instance);
    if (result != VK_SUCCESS) {
        log::info(log_target, "no Vulkan instance ({}); Vulkan yields no adapters",
                  detail::result_name(result));
        // The destructor and enumerate_adapters take a non-null handle to mean a working instance
        // with loaded functions, so a failed creation must leave null here.
        state->instance = VK_NULL_HANDLE;
        return instance;
    }
    // Must come before the messenger is created, since that goes through the table filled here.
    load_instance_functions(*state);
    if (state->debug_utils) {
        state->vk.vkCreateDebugUtilsMessengerEXT(state->instance, &messenger, nullptr,
                                                 &state->messenger);
    }
    return instance;
}

// Dereferences the state unchecked, so it needs an Instance obtained from create;
// enumerate_adapters, by contrast, returns an empty list for a default-constructed one.
const InstanceDescriptor& Instance::descriptor() const { return state_->descriptor; }

std::vector<Adapter> Instance::enumerate_adapters(Backends backends) const {
    std::vector<Adapter> adapters;
    if (!state_) return adapters;
    // Vulkan's first, then the other back end's.
    const auto append_others = [&] {
        if (!state_->other) return;
        for (auto& adapter : state_->other->enumerate_adapters(state_)) {
            // An adapter must belong to a back end that both this call and the instance descriptor
            // allow, so a caller cannot widen the choice made at creation.
            if (any(backends & state_->descriptor.backends &
                    backend_bit(adapter.state_->info.backend))) {
                adapters.push_back(std::move(adapter));
            }
        }
    };
    if (!state_->instance || !any(backends & state_->descriptor.backends & Backends::vulkan)) {
        append_others();
        return adapters;
    }
    std::uint32_t count = 0;
    state_->vk.vkEnumeratePhysicalDevices(state_->instance, &count, nullptr);
    std::vector<VkPhysicalDevice> physicals(count);
    state_->vk.vkEnumeratePhysicalDevices(state_->instance, &count, physicals.data());
    // The second call writes back how many handles it filled; trimming to that number keeps null
    // handles from reaching describe_adapter if a device vanished between the calls.
    physicals.resize(count);
    for (VkPhysicalDevice physical : physicals) {
        if (auto adapter = describe_adapter(state_, physical)) {
            Adapter handle;
            handle.state_ = std::move(adapter);
            adapters.push_back(std::move(handle));
        }
    }
    append_others();
    return adapters;
}

// Filters first and ranks afterwards, so a preference never excludes an adapter: asking for low
// power on a machine with only a discrete GPU still yields that GPU.
Result<Adapter> Instance::request_adapter(const RequestAdapterOptions& options) const {
    std::vector<Adapter> candidates;
    for (auto& adapter : enumerate_adapters(Backends::all)) {
        // A forced fallback accepts CPU devices only; without one the request ends in not_found.
        if (options.force_fallback_adapter && adapter.info().device_type != DeviceType::cpu)
            continue;
        if (options.compatible_surface &&
            !adapter.is_surface_supported(*options.compatible_surface)) {
            continue;
        }
        candidates.push_back(std::move(adapter));
    }
    if (candidates.empty()) {
        return Error{ErrorKind::not_found, "No suitable graphics adapter found"};
    }
    // min_element returns the first of equal ranks, so ties go to enumeration order, Vulkan ahead
    // of the other back end. For a discrete, an integrated and a CPU adapter under low power the
    // ranks are 1, 0 and 2, and the integrated one is chosen.
    const auto best = std::min_element(
        candidates.begin(), candidates.end(), [&](const Adapter& a, const Adapter& b) {
            return preference_rank(a.state_->info.device_type, options.power_preference) <
                   preference_rank(b.state_->info.device_type, options.power_preference);
        });
    return *best;
}

// These accessors return copies, so changing a result does not affect the adapter; they need a
// handle whose state has been set.
AdapterInfo Adapter::info() const { return state_->info; }
Limits Adapter::limits() const { return state_->limits; }
Features Adapter::features() const { return state_->features; }

}  // namespace kavrel::gpu
