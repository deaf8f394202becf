// Window surfaces: creation from GLFW windows, capabilities, configuration (swapchains),
// acquiring, presenting and dropping frames.

#include <algorithm>

#include "validation.hpp"
#include "vulkan/state.hpp"

// GLFW declares its surface function only after the Vulkan headers.
#include <GLFW/glfw3.h>

namespace kavrel::gpu {

using detail::invalid;
using detail::SurfaceFrameState;
using detail::SurfaceHandle;
using detail::SurfaceState;
using detail::SwapchainState;

namespace detail {

// A surface is destroyed through the instance that created it, so the handle keeps that instance
// at hand. A null surface, as create_surface leaves after a failure, is skipped.
SurfaceHandle::~SurfaceHandle() {
    if (surface) instance->vk.vkDestroySurfaceKHR(instance->instance, surface, nullptr);
}

// Only the acquire semaphore belongs to the frame. The rendered semaphore it refers to is taken
// from the swapchain's list and is destroyed there.
FrameSync::~FrameSync() {
    if (acquire) core->vk.vkDestroySemaphore(core->device, acquire, nullptr);
}

// Blocks until the device has finished all its work, so dropping the last reference can take a
// while. The mutex of the core is locked here, so a thread that already holds it must not release
// the last reference.
SwapchainState::~SwapchainState() {
    {
        // Presentation is not fenced: the queue going idle also ends the presents of its images.
        std::unique_lock lock(core->mutex);
        // Waiting releases the mutex, which lets other threads finish their work and empty
        // in_flight.
        core->changed.wait(lock, [&] { return core->in_flight.empty(); });
        // Called with the mutex still held, because Vulkan does not allow another thread to use
        // the queue during this call.
        core->vk.vkQueueWaitIdle(core->queue);
    }
    // The semaphores may be destroyed only now, since a present that was still pending could be
    // waiting on one of them.
    for (VkSemaphore semaphore : rendered)
        core->vk.vkDestroySemaphore(core->device, semaphore, nullptr);
    if (swapchain) core->vk.vkDestroySwapchainKHR(core->device, swapchain, nullptr);
}

}  // namespace detail

namespace {

// Modes without a counterpart give nullopt, and capabilities() leaves them out of its list.
std::optional<PresentMode> present_mode_of(VkPresentModeKHR mode) {
    switch (mode) {
        case VK_PRESENT_MODE_FIFO_KHR:
            return PresentMode::fifo;
        case VK_PRESENT_MODE_FIFO_RELAXED_KHR:
            return PresentMode::fifo_relaxed;
        case VK_PRESENT_MODE_IMMEDIATE_KHR:
            return PresentMode::immediate;
        case VK_PRESENT_MODE_MAILBOX_KHR:
            return PresentMode::mailbox;
        default:
            return std::nullopt;
    }
}

VkCompositeAlphaFlagBitsKHR to_vk(CompositeAlphaMode mode) {
    switch (mode) {
        case CompositeAlphaMode::premultiplied:
            return VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR;
        case CompositeAlphaMode::postmultiplied:
            return VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR;
        case CompositeAlphaMode::inherit:
            return VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
        // Covers opaque and also automatic. For automatic the result is only a placeholder that
        // configure replaces with a bit the surface supports.
        default:
            return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    }
}

bool adapter_presents(const detail::AdapterState& adapter, const SurfaceHandle& surface) {
    // A VkSurfaceKHR means something only to the instance that created it, so the instances are
    // compared before the driver is asked.
    if (!adapter.has_swapchain || adapter.instance != surface.instance) return false;
    // Starting from false makes a query that writes nothing count as not supported.
    VkBool32 supported = VK_FALSE;
    adapter.instance->vk.vkGetPhysicalDeviceSurfaceSupportKHR(
        adapter.physical, adapter.queue_family, surface.surface, &supported);
    return supported == VK_TRUE;
}

// Sorts the result of an acquire. Only success and suboptimal come with an image; any code not
// listed, such as VK_ERROR_DEVICE_LOST, becomes lost.
SurfaceStatus status_of(VkResult result) {
    switch (result) {
        case VK_SUCCESS:
            return SurfaceStatus::success;
        case VK_SUBOPTIMAL_KHR:
            return SurfaceStatus::suboptimal;
        case VK_TIMEOUT:
        case VK_NOT_READY:
            return SurfaceStatus::timeout;
        case VK_ERROR_OUT_OF_DATE_KHR:
            return SurfaceStatus::outdated;
        default:
            return SurfaceStatus::lost;
    }
}

}  // namespace

// Builds up to two sides for one window: one for the other back end, if the instance has it, and
// one for Vulkan. The other side is made first, and its failure ends the call before a Vulkan
// surface exists.
Result<Surface> Instance::create_surface(GLFWwindow* window) const {
    if (!window) return invalid("create_surface: no window");
    std::shared_ptr<backend::Surface> other;
    if (state_->other) {
        auto made = state_->other->create_surface(window);
        if (!made) return made.error();
        other = std::move(made.value());
    }
    if (!state_->instance) {
        if (!other) {
            return Error{ErrorKind::surface, "create_surface: the instance has no back end"};
        }
        // Without a Vulkan instance the surface has only its other side. Its handle stays null,
        // which is what the Vulkan paths below test for.
        Surface surface;
        surface.state_ = std::make_shared<SurfaceState>();
        surface.state_->other = std::move(other);
        return surface;
    }
    auto handle = std::make_shared<SurfaceHandle>();
    // Set before the surface is created, because the destructor of the handle reaches
    // vkDestroySurfaceKHR through it.
    handle->instance = state_;
    handle->window = window;
    const VkResult result =
        glfwCreateWindowSurface(state_->instance, window, nullptr, &handle->surface);
    if (result != VK_SUCCESS) {
        // Keeps the destructor of the handle from destroying a surface that was never made.
        handle->surface = VK_NULL_HANDLE;
        return Error{ErrorKind::surface,
                     fmt::format("create_surface failed: {}", detail::result_name(result))};
    }
    Surface surface;
    surface.state_ = std::make_shared<SurfaceState>();
    surface.state_->handle = std::move(handle);
    surface.state_->other = std::move(other);
    return surface;
}

bool Adapter::is_surface_supported(const Surface& surface) const {
    if (!surface) return false;
    // A scripted surface asks no driver: it is supported by the adapters of its own instance and
    // by no others.
    if (surface.state_->script) return state_->instance == surface.state_->script->instance;
    if (state_->other) return state_->other->is_surface_supported(surface);
    return surface.state_->handle && adapter_presents(*state_, *surface.state_->handle);
}

// Returns empty lists whenever the adapter cannot present to the surface. check_configuration and
// default_config read an empty format list as exactly that, so no separate error is reported here.
SurfaceCapabilities Surface::capabilities(const Adapter& adapter) const {
    SurfaceCapabilities capabilities;
    if (adapter && state_->script)
        return detail::scripted_capabilities(*state_->script, *adapter.state_);
    if (adapter && adapter.state_->other) {
        // An adapter of the other back end can use only the surface's other side. If there is
        // none, the empty capabilities are returned.
        return state_->other ? state_->other->capabilities(adapter) : capabilities;
    }
    if (!adapter || !state_->handle || !adapter_presents(*adapter.state_, *state_->handle))
        return capabilities;
    const VkPhysicalDevice physical = adapter.state_->physical;
    const VkSurfaceKHR surface = state_->handle->surface;
    const auto& vk_instance = adapter.state_->instance->vk;
    std::uint32_t count = 0;
    // Vulkan lists are read in two calls: the first, with a null array, gives the count and the
    // second fills an array of that size.
    vk_instance.vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vk_instance.vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, &count, formats.data());
    for (const auto& format : formats) {
        // configure creates its swapchains in this colour space only, so a format offered solely
        // in another one could not be used.
        if (format.colorSpace != VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) continue;
        const TextureFormat ours = detail::from_vk(format.format);
        if (ours == TextureFormat::undefined) continue;
        // Each format is listed once, at its first position. The driver's order is kept, and
        // default_config takes the front entry.
        if (std::find(capabilities.formats.begin(), capabilities.formats.end(), ours) ==
            capabilities.formats.end()) {
            capabilities.formats.push_back(ours);
        }
    }
    vk_instance.vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vk_instance.vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &count, modes.data());
    if (!modes.empty()) {
        // The two automatic modes are no driver modes. They are offered as soon as there is one
        // real mode, because configure resolves them and can fall back to FIFO, which Vulkan
        // requires every surface to support.
        capabilities.present_modes = {PresentMode::auto_vsync, PresentMode::auto_no_vsync};
        for (VkPresentModeKHR mode : modes) {
            if (const auto ours = present_mode_of(mode))
                capabilities.present_modes.push_back(*ours);
        }
    }
    VkSurfaceCapabilitiesKHR vk{};
    vk_instance.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &vk);
    // The order of this table is an order of preference: default_config picks the first supported
    // entry, so opaque wins when it is offered.
    const struct {
        VkCompositeAlphaFlagBitsKHR bit;
        CompositeAlphaMode mode;
    } alphas[] = {{VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, CompositeAlphaMode::opaque},
                  {VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, CompositeAlphaMode::premultiplied},
                  {VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR, CompositeAlphaMode::postmultiplied},
                  {VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR, CompositeAlphaMode::inherit}};
    for (const auto& alpha : alphas) {
        if (vk.supportedCompositeAlpha & alpha.bit) capabilities.alpha_modes.push_back(alpha.mode);
    }
    // Needs no test, as Vulkan requires surfaces to support use as a colour attachment. The other
    // usages are optional and are checked one by one.
    capabilities.usages = TextureUsage::render_attachment;
    if (vk.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT)
        capabilities.usages |= TextureUsage::copy_src;
    if (vk.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT)
        capabilities.usages |= TextureUsage::copy_dst;
    if (vk.supportedUsageFlags & VK_IMAGE_USAGE_SAMPLED_BIT)
        capabilities.usages |= TextureUsage::texture_binding;
    return capabilities;
}

// Gives nullopt when the adapter cannot present. The size is copied unchecked; configure is where
// it is validated and fitted to the window.
std::optional<SurfaceConfiguration> Surface::default_config(const Adapter& adapter,
                                                            std::uint32_t width,
                                                            std::uint32_t height) const {
    const auto capabilities = this->capabilities(adapter);
    if (capabilities.formats.empty() || capabilities.present_modes.empty()) return std::nullopt;
    SurfaceConfiguration configuration;
    configuration.usage = TextureUsage::render_attachment;
    configuration.format = capabilities.formats.front();
    configuration.width = width;
    configuration.height = height;
    configuration.present_mode = PresentMode::auto_vsync;
    // Asks configure for three images (2 + 1), subject to the limits of the surface.
    configuration.desired_maximum_frame_latency = 2;
    configuration.alpha_mode = capabilities.alpha_modes.empty() ? CompositeAlphaMode::automatic
                                                                : capabilities.alpha_modes.front();
    return configuration;
}

namespace detail {

// Compares a request with what capabilities() reported and stops at the first fault. It makes no
// driver calls and changes nothing, so a rejected request has no side effects.
Status check_configuration(const SurfaceCapabilities& capabilities, const Limits& limits,
                           const SurfaceConfiguration& c) {
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("configure: {}", message));
    };
    if (capabilities.formats.empty())
        return fault("the device's adapter cannot present to the surface");
    if (std::find(capabilities.formats.begin(), capabilities.formats.end(), c.format) ==
        capabilities.formats.end()) {
        return fault(fmt::format("format {} is not offered", to_string(c.format)));
    }
    for (TextureFormat format : c.view_formats) {
        if (format != c.format) return fault("view formats must equal the format");
    }
    // An empty usage is a subset of any set and would pass contains, so it is refused separately.
    if (!contains(capabilities.usages, c.usage) || c.usage == TextureUsage::none) {
        return fault("the usage is not offered");
    }
    if (std::find(capabilities.present_modes.begin(), capabilities.present_modes.end(),
                  c.present_mode) == capabilities.present_modes.end()) {
        return fault(fmt::format("present mode {} is not offered", to_string(c.present_mode)));
    }
    // Automatic is not in the list of offered modes; it is accepted here and resolved in
    // configure.
    if (c.alpha_mode != CompositeAlphaMode::automatic &&
        std::find(capabilities.alpha_modes.begin(), capabilities.alpha_modes.end(), c.alpha_mode) ==
            capabilities.alpha_modes.end()) {
        return fault(fmt::format("alpha mode {} is not offered", to_string(c.alpha_mode)));
    }
    if (c.width == 0 || c.height == 0 || c.width > limits.max_texture_dimension_2d ||
        c.height > limits.max_texture_dimension_2d) {
        return fault(
            fmt::format("size {}x{} is zero or above the device's limit", c.width, c.height));
    }
    return {};
}

}  // namespace detail

// Returns the configuration as applied, whose width and height may differ from the request.
// Callers should size their other attachments from the result. All checks come before the lock, so
// a refused Vulkan request leaves the present swapchain in use.
Result<SurfaceConfiguration> Surface::configure(const Device& device,
                                                const SurfaceConfiguration& c) const {
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("configure: {}", message));
    };
    if (!device) return fault("no device");
    if (state_->script) return detail::configure_scripted(*state_->script, device, c);
    if (device.state_->other) {
        if (!state_->other) return fault("the surface has no side for the device's back end");
        std::lock_guard surface_lock(state_->mutex);
        // Only one swapchain may present to a window.
        state_->swapchain.reset();
        // Sends later calls of acquire to the other side until a Vulkan configuration clears the
        // flag.
        state_->other_configured = true;
        return state_->other->configure(device, c);
    }
    auto& core = device.state_->core;
    if (core->is_destroyed()) return fault("the device is destroyed");
    if (!state_->handle) return fault("the surface has no Vulkan side");
    const auto& handle = state_->handle;
    // Wraps the adapter of the device, so that the request is checked against the hardware that
    // will present.
    Adapter adapter;
    adapter.state_ = core->adapter;
    if (auto status = detail::check_configuration(this->capabilities(adapter), core->limits, c);
        !status) {
        return status.error();
    }

    VkSurfaceCapabilitiesKHR vk{};
    core->instance_vk().vkGetPhysicalDeviceSurfaceCapabilitiesKHR(core->adapter->physical,
                                                                  handle->surface, &vk);
    std::uint32_t modes_count = 0;
    core->instance_vk().vkGetPhysicalDeviceSurfacePresentModesKHR(
        core->adapter->physical, handle->surface, &modes_count, nullptr);
    std::vector<VkPresentModeKHR> modes(modes_count);
    core->instance_vk().vkGetPhysicalDeviceSurfacePresentModesKHR(
        core->adapter->physical, handle->surface, &modes_count, modes.data());
    // Looks in the driver's own list, since an automatic mode passes check_configuration without
    // saying which real modes exist.
    const auto offered = [&](VkPresentModeKHR m) {
        return std::find(modes.begin(), modes.end(), m) != modes.end();
    };
    VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
    switch (c.present_mode) {
        case PresentMode::auto_no_vsync:
            // Prefers immediate, then mailbox, then FIFO. A surface offering only FIFO and mailbox
            // therefore gets mailbox.
            mode = offered(VK_PRESENT_MODE_IMMEDIATE_KHR) ? VK_PRESENT_MODE_IMMEDIATE_KHR
                   : offered(VK_PRESENT_MODE_MAILBOX_KHR) ? VK_PRESENT_MODE_MAILBOX_KHR
                                                          : VK_PRESENT_MODE_FIFO_KHR;
            break;
        case PresentMode::fifo_relaxed:
            mode = VK_PRESENT_MODE_FIFO_RELAXED_KHR;
            break;
        case PresentMode::immediate:
            mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
            break;
        case PresentMode::mailbox:
            mode = VK_PRESENT_MODE_MAILBOX_KHR;
            break;
        // Both fifo and auto_vsync keep the FIFO mode set above.
        default:
            break;
    }
    VkCompositeAlphaFlagBitsKHR alpha = to_vk(c.alpha_mode);
    if (c.alpha_mode == CompositeAlphaMode::automatic) {
        alpha = (vk.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
                    ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                    : VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
        if (!(vk.supportedCompositeAlpha & alpha)) {
            // Neither opaque nor inherit is supported, so the lowest supported bit is taken: x &
            // -x keeps just that bit. With premultiplied (2) and postmultiplied (4) the mask is 6,
            // and 6 & -6 gives 2, premultiplied.
            alpha = static_cast<VkCompositeAlphaFlagBitsKHR>(vk.supportedCompositeAlpha &
                                                             -vk.supportedCompositeAlpha);
        }
    }
    // One image more than the wanted latency, and never fewer than two before the surface limits
    // apply. A latency of 2 asks for 3 images; a latency of 0 counts as 1 and asks for 2.
    std::uint32_t images = std::max(c.desired_maximum_frame_latency, 1u) + 1;
    images = std::max(images, vk.minImageCount);
    // A maximum of zero means that Vulkan sets no upper limit, so it must not be used as a bound.
    if (vk.maxImageCount != 0) images = std::min(images, vk.maxImageCount);
    VkExtent2D extent{c.width, c.height};
    // The value 0xFFFFFFFF means that the swapchain decides the size, and the request is then used
    // as it is. Otherwise it is clamped: a width of 5000 on a surface whose maximum is 1920
    // becomes 1920.
    if (vk.currentExtent.width != 0xFFFFFFFF) {
        extent.width = std::clamp(c.width, vk.minImageExtent.width, vk.maxImageExtent.width);
        extent.height = std::clamp(c.height, vk.minImageExtent.height, vk.maxImageExtent.height);
    }
    // The request itself is not zero at this point, so a zero comes from the clamp, as with a
    // minimized window whose maximum extent is 0.
    if (extent.width == 0 || extent.height == 0) return fault("the window has no area");

    SurfaceConfiguration applied = c;
    applied.width = extent.width;
    applied.height = extent.height;

    std::lock_guard surface_lock(state_->mutex);
    state_->other_configured = false;
    // Moved out before the new swapchain exists. If the creation fails, the surface is left
    // unconfigured and acquire reports validation until configure succeeds.
    auto old = std::move(state_->swapchain);
    // A swapchain hands its images over only to one of its own device (a replacement device
    // after a loss starts afresh).
    if (old && old->core != core) old.reset();
    auto swapchain = std::make_shared<SwapchainState>();
    // The swapchain holds the core and the surface handle itself, so frames that outlive a later
    // configure can still use them.
    swapchain->core = core;
    swapchain->surface = handle;
    swapchain->configuration = applied;
    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = handle->surface;
    info.minImageCount = images;
    info.imageFormat = detail::to_vk(*core, c.format);
    info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (any(c.usage & TextureUsage::copy_src)) info.imageUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    if (any(c.usage & TextureUsage::copy_dst)) info.imageUsage |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (any(c.usage & TextureUsage::texture_binding)) info.imageUsage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Keeping the current transform means that the presentation engine does not have to rotate the
    // image.
    info.preTransform = vk.currentTransform;
    info.compositeAlpha = alpha;
    info.presentMode = mode;
    // Lets the driver skip pixels hidden by other windows, so reading back a presented image may
    // not give all of them.
    info.clipped = VK_TRUE;
    // Vulkan retires the old swapchain when it is passed here, even if the creation fails.
    info.oldSwapchain = old ? old->swapchain : VK_NULL_HANDLE;
    const VkResult result = core->check(
        core->vk.vkCreateSwapchainKHR(core->device, &info, nullptr, &swapchain->swapchain));
    // Gives up the surface's reference only after the old handle has been used above. A frame
    // still holding the old swapchain delays its destruction until that frame goes.
    old.reset();
    if (result != VK_SUCCESS) {
        // Makes the destructor of the new state skip vkDestroySwapchainKHR.
        swapchain->swapchain = VK_NULL_HANDLE;
        return detail::driver_error("vkCreateSwapchainKHR", result);
    }
    std::uint32_t count = 0;
    core->vk.vkGetSwapchainImagesKHR(core->device, swapchain->swapchain, &count, nullptr);
    std::vector<VkImage> vk_images(count);
    core->vk.vkGetSwapchainImagesKHR(core->device, swapchain->swapchain, &count, vk_images.data());
    // Builds one texture and one semaphore per image, in the same order, so that the index from
    // vkAcquireNextImageKHR selects from both lists. The semaphore goes with the image because a
    // present may still be waiting on it until that image is acquired again.
    for (VkImage image : vk_images) {
        auto texture = std::make_shared<detail::TextureState>();
        texture->core = core;
        texture->image = image;
        texture->vk_format = info.imageFormat;
        texture->descriptor.label = "surface texture";
        texture->descriptor.size = {extent.width, extent.height, 1};
        texture->descriptor.format = c.format;
        texture->descriptor.usage = c.usage;
        texture->descriptor.view_formats = c.view_formats;
        swapchain->images.push_back(std::move(texture));
        VkSemaphoreCreateInfo semaphore_info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore semaphore = VK_NULL_HANDLE;
        core->vk.vkCreateSemaphore(core->device, &semaphore_info, nullptr, &semaphore);
        swapchain->rendered.push_back(semaphore);
    }
    // Stored only once both lists are filled, so acquire cannot see a half-built swapchain.
    state_->swapchain = std::move(swapchain);
    return applied;
}

// Tries the cheap reasons for having no frame first, then reuses a dropped image, and only then
// asks the driver. The status tells the outcome; a frame is attached on success and suboptimal
// only.
SurfaceTexture Surface::acquire(std::chrono::nanoseconds timeout) const {
    if (state_->script) return detail::acquire_scripted(state_->script);
    SurfaceTexture out;
    std::shared_ptr<SwapchainState> swapchain;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->other_configured) return state_->other->acquire(timeout);
        // The copied reference keeps the swapchain alive after the lock ends, even if another
        // thread configures the surface meanwhile.
        swapchain = state_->swapchain;
    }
    if (!swapchain) {
        invalid("acquire: the surface is not configured");
        out.status = SurfaceStatus::validation;
        return out;
    }
    auto& core = *swapchain->core;
    if (core.is_lost()) {
        out.status = SurfaceStatus::lost;
        return out;
    }
    VkSurfaceCapabilitiesKHR vk{};
    core.instance_vk().vkGetPhysicalDeviceSurfaceCapabilitiesKHR(core.adapter->physical,
                                                                 swapchain->surface->surface, &vk);
    // A window without area, for example a minimized one, has nothing to show. The value
    // 0xFFFFFFFF for an undetermined size is not zero and passes.
    if (vk.currentExtent.width == 0 || vk.currentExtent.height == 0) {
        out.status = SurfaceStatus::occluded;
        return out;
    }
    auto frame = std::make_unique<SurfaceFrameState>();
    frame->swapchain = swapchain;
    {
        std::lock_guard lock(swapchain->mutex);
        if (swapchain->unpresented) {
            // The frame dropped last time is handed out again.
            frame->image = *swapchain->unpresented;
            swapchain->unpresented.reset();
            // The texture still carries the sync of its first acquire, including whether it was
            // drawn into and whether its semaphore was waited on. No new semaphore is needed, as
            // the driver is not asked again.
            frame->texture = swapchain->images[frame->image];
            out.status = SurfaceStatus::success;
            out.frame.state_ = std::move(frame);
            return out;
        }
    }
    // Each acquire gets a new semaphore, because Vulkan demands one that is unsignalled and has no
    // pending operations.
    auto sync = std::make_shared<detail::FrameSync>();
    sync->core = swapchain->core;
    VkSemaphoreCreateInfo semaphore_info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    core.vk.vkCreateSemaphore(core.device, &semaphore_info, nullptr, &sync->acquire);
    std::uint32_t index = 0;
    const VkResult result = core.check(core.vk.vkAcquireNextImageKHR(
        core.device, swapchain->swapchain,
        static_cast<std::uint64_t>(std::max<std::int64_t>(timeout.count(), 0)), sync->acquire,
        VK_NULL_HANDLE, &index));
    out.status = status_of(result);
    // A suboptimal image can still be drawn and presented, so it goes on. In the other cases sync
    // ends here and destroys its unused semaphore.
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) return out;
    sync->rendered = swapchain->rendered[index];
    frame->image = index;
    frame->texture = swapchain->images[index];
    // Links the sync to the texture, which is where present looks it up.
    frame->texture->frame = sync;
    frame->texture->swapchain = nullptr;
    out.frame.state_ = std::move(frame);
    return out;
}

SurfaceFrame::SurfaceFrame() = default;
SurfaceFrame::SurfaceFrame(SurfaceFrame&&) noexcept = default;
// Runs the destructor on the old frame first, so that an unpresented image goes back to its
// swapchain, and then builds the new value in place. The self test is vital: without it the frame
// would be destroyed before being moved from.
SurfaceFrame& SurfaceFrame::operator=(SurfaceFrame&& other) noexcept {
    if (this != &other) {
        this->~SurfaceFrame();
        new (this) SurfaceFrame(std::move(other));
    }
    return *this;
}

SurfaceFrame::~SurfaceFrame() {
    // Skips frames with nothing to give back: empty or moved from, owned by the other back end,
    // already presented, or scripted without a swapchain.
    if (!state_ || state_->other || state_->presented || !state_->swapchain) return;
    // Dropped unpresented: the image stays acquired and is handed out by the next acquire.
    std::lock_guard lock(state_->swapchain->mutex);
    state_->swapchain->unpresented = state_->image;
}

// An empty frame gives an empty texture, not an error.
Texture SurfaceFrame::texture() const {
    if (state_ && state_->other) return state_->other->texture();
    Texture texture;
    if (state_) texture.state_ = state_->texture;
    return texture;
}

// Submits a last command buffer and then queues the present, which waits for that submission. A
// frame can be presented once; an empty frame gets the same error as one already presented.
Status SurfaceFrame::present() {
    if (state_ && state_->other) return state_->other->present();
    if (!state_ || state_->presented) return invalid("present: the frame was presented before");
    // Set before anything can fail, so a failed present also uses up the frame: a second call is
    // refused and the destructor does not offer the image again.
    state_->presented = true;
    if (state_->script) return detail::present_scripted(*state_);
    auto& swapchain = *state_->swapchain;
    auto& core = *swapchain.core;
    auto sync = state_->texture->frame;
    // Held to the end of the function, because both the submission and vkQueuePresentKHR use the
    // queue, which Vulkan lets one thread use at a time.
    std::unique_lock lock(core.mutex);
    if (core.destroyed) return Error{ErrorKind::device_lost, "present: the device is destroyed"};
    // One small submission makes the image presentable (when nothing drew into it) and signals
    // its semaphore after everything submitted before.
    auto commands = core.allocate_command_buffer();
    if (!commands) return commands.error();
    if (!sync->drawn) {
        VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        // Starting from the undefined layout lets the driver discard the contents, which is
        // acceptable only because nothing was drawn. For a drawn image the other branch is taken,
        // as this transition could lose the picture.
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = state_->texture->image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        core.vk.vkCmdPipelineBarrier(commands.value(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                     VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0, nullptr,
                                     1, &barrier);
        sync->drawn = true;
    } else {
        detail::full_barrier(core, commands.value());
    }
    core.vk.vkEndCommandBuffer(commands.value());
    std::vector<VkSemaphore> waits;
    // A binary semaphore can be waited on once per signal. If an earlier submission already waited
    // for the acquire, a second wait would never be satisfied.
    if (!sync->acquire_waited) {
        sync->acquire_waited = true;
        waits.push_back(sync->acquire);
    }
    auto status =
        core.submit_locked({commands.value()}, {sync}, waits, {sync->rendered}, {commands.value()});
    if (!status) return status;
    VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = 1;
    // Holds the image back from the screen until the submission above has finished.
    info.pWaitSemaphores = &sync->rendered;
    info.swapchainCount = 1;
    info.pSwapchains = &swapchain.swapchain;
    info.pImageIndices = &state_->image;
    const VkResult result = core.check(core.vk.vkQueuePresentKHR(core.queue, &info));
    // A suboptimal present has still shown the image and counts as success. An out-of-date
    // swapchain is reported as a surface error, which tells the caller to configure again; other
    // failures are internal.
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
        return Error{result == VK_ERROR_OUT_OF_DATE_KHR ? ErrorKind::surface : ErrorKind::internal,
                     fmt::format("present failed: {}", detail::result_name(result))};
    }
    return {};
}

}  // namespace kavrel::gpu
