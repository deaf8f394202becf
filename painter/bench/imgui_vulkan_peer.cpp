/*
 * Draws the benchmark's meshes with Dear ImGui's own Vulkan back end, on a separate instance,
 * device and swapchain, so its frames can be compared with the painter's. create() builds the
 * device, the swapchain, the textures and the back end in that order, then converts the meshes
 * once into ImGui draw lists. Each frame() call acquires an image, clears it, optionally replays
 * those lists, presents and waits for the queue. One command buffer serves uploads and frames
 * alike, which works because each submission is waited for before the next recording.
 */
#include "imgui_vulkan_peer.hpp"

#include <cstdio>
#include <cstring>
#include <variant>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>
// GLFW declares its Vulkan surface call only after the Vulkan header.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "backends/imgui_impl_vulkan.h"
#include "imgui.h"

// build_draw_data() copies vertices as raw bytes, so both types must have the same size. The copy
// relies on the same field order too, which this check does not cover.
static_assert(sizeof(ImDrawVert) == sizeof(kavrel::painter::Vertex));

namespace kavrel::painter::bench {
namespace {

// The Vulkan calls of this file, through a table of its own: the GPU layer owns volk's.
#define PEER_VK_FUNCTIONS(X)                                                                       \
    X(vkDestroyInstance)                                                                           \
    X(vkEnumeratePhysicalDevices)                                                                  \
    X(vkGetPhysicalDeviceProperties)                                                               \
    X(vkGetPhysicalDeviceQueueFamilyProperties)                                                    \
    X(vkGetPhysicalDeviceSurfaceSupportKHR) X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)           \
        X(vkGetPhysicalDeviceMemoryProperties) X(vkCreateDevice) X(vkDestroySurfaceKHR) X(         \
            vkDestroyDevice) X(vkGetDeviceQueue) X(vkCreateSwapchainKHR) X(vkDestroySwapchainKHR)  \
            X(vkGetSwapchainImagesKHR) X(vkAcquireNextImageKHR) X(vkQueuePresentKHR)               \
                X(vkCreateImageView) X(vkDestroyImageView) X(vkCreateRenderPass)                   \
                    X(vkDestroyRenderPass) X(vkCreateFramebuffer) X(vkDestroyFramebuffer) X(       \
                        vkCreateCommandPool) X(vkDestroyCommandPool) X(vkAllocateCommandBuffers)   \
                        X(vkBeginCommandBuffer) X(vkEndCommandBuffer) X(vkCmdBeginRenderPass) X(   \
                            vkCmdEndRenderPass) X(vkCmdBindDescriptorSets) X(vkCmdPipelineBarrier) \
                            X(vkCmdCopyBufferToImage) X(vkQueueSubmit) X(vkQueueWaitIdle)          \
                                X(vkDeviceWaitIdle) X(vkCreateSemaphore) X(vkDestroySemaphore) X(  \
                                    vkCreateDescriptorPool) X(vkDestroyDescriptorPool)             \
                                    X(vkCreateDescriptorSetLayout) X(vkDestroyDescriptorSetLayout) \
                                        X(vkCreatePipelineLayout) X(vkDestroyPipelineLayout) X(    \
                                            vkAllocateDescriptorSets) X(vkUpdateDescriptorSets)    \
                                            X(vkCreateImage) X(vkDestroyImage) X(                  \
                                                vkGetImageMemoryRequirements) X(vkAllocateMemory)  \
                                                X(vkFreeMemory) X(vkBindImageMemory)               \
                                                    X(vkMapMemory) X(vkUnmapMemory)                \
                                                        X(vkCreateSampler) X(vkDestroySampler)     \
                                                            X(vkCreateBuffer) X(vkDestroyBuffer)   \
                                                                X(vkGetBufferMemoryRequirements)   \
                                                                    X(vkBindBufferMemory)

// Both this table and its loading are generated from the list above, so a name added there gets a
// member and is loaded. vkCreateInstance is not in the list because it is needed before an
// instance exists to load from.
struct Vk {
#define PEER_VK_MEMBER(name) PFN_##name name = nullptr;
    PEER_VK_FUNCTIONS(PEER_VK_MEMBER)
#undef PEER_VK_MEMBER
};

// Prints the failed step and turns the result into a bool, so that set-up steps can be chained
// with && and stop at the first failure. Any code but VK_SUCCESS counts as failure, including
// positive status codes.
bool check(VkResult result, const char* what) {
    if (result == VK_SUCCESS) return true;
    std::fprintf(stderr, "ImGui peer: %s failed (%d)\n", what, static_cast<int>(result));
    return false;
}

// The back end passes its user pointer back here; init_backend() gives it the instance.
PFN_vkVoidFunction load_for_imgui(const char* name, void* instance) {
    return glfwGetInstanceProcAddress(static_cast<VkInstance>(instance), name);
}

// What a texture-binding draw callback binds.
struct TextureBinding {
    // Points at the State member rather than holding the handle, so the callback sees the command
    // buffer that is current when it runs. State stays at one heap address, which keeps this
    // pointer and the next valid.
    const VkCommandBuffer* command_buffer = nullptr;
    const Vk* vk = nullptr;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
};

// The 1.86 back end binds only its font texture; a callback before each mesh binds the mesh's
// own set through a pipeline layout defined like the back end's (so the two are compatible).
void bind_texture(const ImDrawList*, const ImDrawCmd* command) {
    // The back end calls this while it records the render pass, between the draws of its lists.
    // The binding replaces set 0 and stays in force for the draw command that follows in the same
    // list.
    const auto& binding = *static_cast<const TextureBinding*>(command->UserCallbackData);
    binding.vk->vkCmdBindDescriptorSets(*binding.command_buffer, VK_PIPELINE_BIND_POINT_GRAPHICS,
                                        binding.layout, 0, 1, &binding.set, 0, nullptr);
}

}  // namespace

// Handles start out null and are filled in step by step, so the destructor can clean up after a
// set-up that stopped halfway.
struct ImGuiVulkanPeer::State {
    Vk vk;
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    // One family serves both graphics and presentation, so images need no transfer of ownership
    // between queues.
    std::uint32_t family = 0;
    VkQueue queue = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkExtent2D extent{};
    std::vector<VkImageView> views;
    std::vector<VkFramebuffer> framebuffers;
    VkRenderPass render_pass = VK_NULL_HANDLE;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    // Signalled when the swapchain image is ready to be written; the frame's submission waits for
    // it.
    VkSemaphore acquired = VK_NULL_HANDLE;
    // Signalled when the frame's commands are done; presentation waits for it.
    VkSemaphore rendered = VK_NULL_HANDLE;
    VkDescriptorPool descriptor_pool = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
    struct Texture {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkImageView view = VK_NULL_HANDLE;
        VkDescriptorSet set = VK_NULL_HANDLE;
    };
    std::vector<Texture> textures;
    ImGuiContext* context = nullptr;
    // Set once the back end's Init has succeeded, so that the destructor shuts down only a back
    // end that was started.
    bool backend_ready = false;
    // Draw commands hold pointers to these elements, so the vector must not reallocate once it is
    // being filled.
    std::vector<TextureBinding> bindings;
    // Owns the lists; list_pointers holds the same lists as the plain pointers that ImDrawData
    // expects. Both must live as long as frames are drawn.
    std::vector<std::unique_ptr<ImDrawList>> lists;
    std::vector<ImDrawList*> list_pointers;
    ImDrawData draw_data;

    bool create_device(GLFWwindow* window, const std::string& adapter_name,
                       bool robust_buffer_access);
    bool create_swapchain();
    bool create_textures(const std::vector<ColorImage>& images);
    bool upload(const ColorImage& image, Texture& texture);
    std::uint32_t memory_type(std::uint32_t bits, VkMemoryPropertyFlags flags) const;
    // Takes a callable that receives the command buffer and records into it, then submits and
    // waits.
    bool one_time_commands(const auto& record);
    bool init_backend();
    void build_draw_data(const std::vector<ClippedPrimitive>& primitives);
};

// Creates the instance, loads the function table through it, finds the adapter by name and opens a
// device with one queue. The order is fixed: the surface needs the instance, and the choice of
// queue family needs the surface.
bool ImGuiVulkanPeer::State::create_device(GLFWwindow* window, const std::string& adapter_name,
                                           bool robust_buffer_access) {
    // With a null instance the loader hands out only the few global functions, and
    // vkCreateInstance is one of them.
    const auto create_instance = reinterpret_cast<PFN_vkCreateInstance>(
        glfwGetInstanceProcAddress(nullptr, "vkCreateInstance"));
    std::uint32_t extension_count = 0;
    const char** extensions = glfwGetRequiredInstanceExtensions(&extension_count);
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo instance_info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    instance_info.pApplicationInfo = &app;
    // GLFW names the surface extensions of the platform; without them its surface creation below
    // would fail.
    instance_info.enabledExtensionCount = extension_count;
    instance_info.ppEnabledExtensionNames = extensions;
    if (!create_instance || !check(create_instance(&instance_info, nullptr, &instance), "instance"))
        return false;
#define PEER_VK_LOAD(name) \
    vk.name = reinterpret_cast<PFN_##name>(glfwGetInstanceProcAddress(instance, #name));
    // Runs right after the instance exists, since the calls below go through this table.
    PEER_VK_FUNCTIONS(PEER_VK_LOAD)
#undef PEER_VK_LOAD

    std::uint32_t count = 0;
    // The usual Vulkan pair of calls: the first, with no array, gives the count, and the second
    // fills an array of that size.
    vk.vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vk.vkEnumeratePhysicalDevices(instance, &count, devices.data());
    for (VkPhysicalDevice candidate : devices) {
        VkPhysicalDeviceProperties properties;
        vk.vkGetPhysicalDeviceProperties(candidate, &properties);
        // The name must match exactly. The loop does not stop at a match, so of several adapters
        // with the same name the last is taken.
        if (adapter_name == properties.deviceName) physical = candidate;
    }
    if (!physical) {
        std::fprintf(stderr, "ImGui peer: no adapter named %s\n", adapter_name.c_str());
        return false;
    }
    if (!check(glfwCreateWindowSurface(instance, window, nullptr, &surface), "surface"))
        return false;
    // Reuses count, which from here on is the number of queue families and bounds the loop below.
    vk.vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vk.vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
    bool found = false;
    for (std::uint32_t i = 0; i < count && !found; ++i) {
        VkBool32 present = VK_FALSE;
        vk.vkGetPhysicalDeviceSurfaceSupportKHR(physical, i, surface, &present);
        // A family must do both jobs, because the single queue submits the drawing and presents
        // the image. The first such family is used.
        if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) && present) {
            family = i;
            found = true;
        }
    }
    // No Vulkan call failed here, so an error code is supplied to report the missing family in the
    // same form as the others.
    if (!found) return check(VK_ERROR_INITIALIZATION_FAILED, "queue family");
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue_info{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue_info.queueFamilyIndex = family;
    queue_info.queueCount = 1;
    queue_info.pQueuePriorities = &priority;
    const char* swapchain_extension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    VkDeviceCreateInfo device_info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    device_info.queueCreateInfoCount = 1;
    device_info.pQueueCreateInfos = &queue_info;
    device_info.enabledExtensionCount = 1;
    device_info.ppEnabledExtensionNames = &swapchain_extension;
    VkPhysicalDeviceFeatures features{};
    // Bounds-checked buffer access can cost time on some devices, so the caller chooses it and can
    // match the device it compares with. The remaining features stay off.
    features.robustBufferAccess = robust_buffer_access ? VK_TRUE : VK_FALSE;
    device_info.pEnabledFeatures = &features;
    if (!check(vk.vkCreateDevice(physical, &device_info, nullptr, &device), "device")) return false;
    vk.vkGetDeviceQueue(device, family, 0, &queue);
    return true;
}

// Builds what a frame is drawn into: the swapchain, a render pass that clears, and one view and
// framebuffer per image. It also makes the command buffer that the later texture uploads need, so
// it has to run before create_textures().
bool ImGuiVulkanPeer::State::create_swapchain() {
    VkSurfaceCapabilitiesKHR capabilities;
    vk.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &capabilities);
    // Read once, and the swapchain is not rebuilt later, so the window should keep its size while
    // the peer is in use.
    extent = capabilities.currentExtent;
    // As the GPU layer configures a surface for a frame latency of 2: three images, FIFO.
    std::uint32_t images = std::max(3u, capabilities.minImageCount);
    // A maximum of 0 means no upper limit. With a minimum of 2 and no limit the request is 3; with
    // a minimum of 4 it is 4; with a maximum of 2 it is 2.
    if (capabilities.maxImageCount != 0) images = std::min(images, capabilities.maxImageCount);
    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = surface;
    info.minImageCount = images;
    info.imageFormat = VK_FORMAT_B8G8R8A8_UNORM;
    info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    info.preTransform = capabilities.currentTransform;
    // Opaque where the surface supports it, so alpha in the image does not let the desktop show
    // through; otherwise the window system's own setting applies.
    info.compositeAlpha = (capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
                              ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                              : VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    // FIFO is the one mode that Vulkan requires of each surface that can present, so no query is
    // needed. It ties presentation to the display's refresh.
    info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    info.clipped = VK_TRUE;
    if (!check(vk.vkCreateSwapchainKHR(device, &info, nullptr, &swapchain), "swapchain"))
        return false;

    VkAttachmentDescription color{};
    color.format = VK_FORMAT_B8G8R8A8_UNORM;
    color.samples = VK_SAMPLE_COUNT_1_BIT;
    color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    color.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    color.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The old content is not wanted, as the pass clears it, so the image may come from whatever
    // layout it was in. The pass leaves it in the layout that presenting requires.
    color.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    color.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &reference;
    // Makes the layout change at the start of the pass wait for the colour output stage, the same
    // stage at which the submission waits for the acquired semaphore. Without it the image could
    // change layout before it is available.
    VkSubpassDependency dependency{};
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    VkRenderPassCreateInfo pass_info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    pass_info.attachmentCount = 1;
    pass_info.pAttachments = &color;
    pass_info.subpassCount = 1;
    pass_info.pSubpasses = &subpass;
    pass_info.dependencyCount = 1;
    pass_info.pDependencies = &dependency;
    if (!check(vk.vkCreateRenderPass(device, &pass_info, nullptr, &render_pass), "render pass"))
        return false;

    std::uint32_t count = 0;
    // The driver may create more images than were requested, so the real count is asked for, and
    // framebuffers ends up with one entry per image.
    vk.vkGetSwapchainImagesKHR(device, swapchain, &count, nullptr);
    std::vector<VkImage> swapchain_images(count);
    vk.vkGetSwapchainImagesKHR(device, swapchain, &count, swapchain_images.data());
    for (VkImage image : swapchain_images) {
        VkImageViewCreateInfo view_info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        view_info.image = image;
        view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view_info.format = VK_FORMAT_B8G8R8A8_UNORM;
        view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view;
        if (!check(vk.vkCreateImageView(device, &view_info, nullptr, &view), "view")) return false;
        views.push_back(view);
        VkFramebufferCreateInfo framebuffer_info{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
        framebuffer_info.renderPass = render_pass;
        framebuffer_info.attachmentCount = 1;
        // Points at the stored view, and is read only during the create call below, so later
        // growth of the vector does no harm.
        framebuffer_info.pAttachments = &views.back();
        framebuffer_info.width = extent.width;
        framebuffer_info.height = extent.height;
        framebuffer_info.layers = 1;
        VkFramebuffer framebuffer;
        if (!check(vk.vkCreateFramebuffer(device, &framebuffer_info, nullptr, &framebuffer),
                   "framebuffer"))
            return false;
        // Pushed in the order of the swapchain's images, so that the index from an acquire also
        // selects the matching framebuffer.
        framebuffers.push_back(framebuffer);
    }

    VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Lets the single command buffer be recorded again: beginning it resets what it held before.
    pool_info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool_info.queueFamilyIndex = family;
    if (!check(vk.vkCreateCommandPool(device, &pool_info, nullptr, &pool), "command pool"))
        return false;
    VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocate.commandPool = pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    if (!check(vk.vkAllocateCommandBuffers(device, &allocate, &command_buffer), "command buffer"))
        return false;
    // One pair of semaphores is enough because frame() waits for the queue before it returns, so
    // frames do not overlap.
    VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    return check(vk.vkCreateSemaphore(device, &semaphore, nullptr, &acquired), "semaphore") &&
           check(vk.vkCreateSemaphore(device, &semaphore, nullptr, &rendered), "semaphore");
}

std::uint32_t ImGuiVulkanPeer::State::memory_type(std::uint32_t bits,
                                                  VkMemoryPropertyFlags flags) const {
    VkPhysicalDeviceMemoryProperties properties;
    vk.vkGetPhysicalDeviceMemoryProperties(physical, &properties);
    for (std::uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
        // Bit i of bits says whether type i is allowed, and the type must have each requested
        // flag, though it may have more. With bits 0b110, type 0 is passed over even if its flags
        // would fit.
        if ((bits & (1u << i)) && (properties.memoryTypes[i].propertyFlags & flags) == flags)
            return i;
    }
    return 0;
}

// Records, submits and waits for one piece of work outside a frame. When it returns true the GPU
// is done, so the caller may free what the commands used and the command buffer can be recorded
// again.
bool ImGuiVulkanPeer::State::one_time_commands(const auto& record) {
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!check(vk.vkBeginCommandBuffer(command_buffer, &begin), "begin")) return false;
    record(command_buffer);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &command_buffer;
    // The chain ends recording first and submits only if that worked; a failure at any link skips
    // the rest.
    return check(vk.vkEndCommandBuffer(command_buffer), "end") &&
           check(vk.vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE), "submit") &&
           check(vk.vkQueueWaitIdle(queue), "wait");
}

// Creates a sampled image, fills it through a temporary host-visible buffer, and then makes the
// view and descriptor set that meshes bind. The descriptor pool, the set layout and the sampler
// must already exist.
bool ImGuiVulkanPeer::State::upload(const ColorImage& image, Texture& texture) {
    const auto width = static_cast<std::uint32_t>(image.width);
    const auto height = static_cast<std::uint32_t>(image.height);
    VkImageCreateInfo image_info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    image_info.imageType = VK_IMAGE_TYPE_2D;
    image_info.format = VK_FORMAT_R8G8B8A8_UNORM;
    image_info.extent = {width, height, 1};
    image_info.mipLevels = 1;
    image_info.arrayLayers = 1;
    image_info.samples = VK_SAMPLE_COUNT_1_BIT;
    // Optimal tiling has a layout private to the driver, so the pixels cannot simply be written
    // into it; that is why they go through a staging buffer.
    image_info.tiling = VK_IMAGE_TILING_OPTIMAL;
    image_info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    image_info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (!check(vk.vkCreateImage(device, &image_info, nullptr, &texture.image), "image"))
        return false;
    // The allocation uses the driver's size, which can exceed width × height × 4 because of
    // alignment or padding.
    VkMemoryRequirements needs;
    vk.vkGetImageMemoryRequirements(device, texture.image, &needs);
    VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocate.allocationSize = needs.size;
    allocate.memoryTypeIndex =
        memory_type(needs.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (!check(vk.vkAllocateMemory(device, &allocate, nullptr, &texture.memory), "memory") ||
        !check(vk.vkBindImageMemory(device, texture.image, texture.memory, 0), "bind"))
        return false;

    // Four bytes a pixel, computed in 64 bits from the first factor on: a 512 × 512 texture takes
    // 1,048,576 bytes. The pixel vector must hold width × height entries, as the copy below reads
    // that many.
    const VkDeviceSize size = VkDeviceSize{width} * height * 4;
    VkBufferCreateInfo buffer_info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    buffer_info.size = size;
    buffer_info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VkBuffer staging;
    if (!check(vk.vkCreateBuffer(device, &buffer_info, nullptr, &staging), "staging")) return false;
    vk.vkGetBufferMemoryRequirements(device, staging, &needs);
    allocate.allocationSize = needs.size;
    // Visible so it can be mapped, and coherent so that the written bytes reach the GPU without an
    // explicit flush.
    allocate.memoryTypeIndex =
        memory_type(needs.memoryTypeBits,
                    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkDeviceMemory staging_memory;
    void* mapped = nullptr;
    if (!check(vk.vkAllocateMemory(device, &allocate, nullptr, &staging_memory), "memory") ||
        !check(vk.vkBindBufferMemory(device, staging, staging_memory, 0), "bind") ||
        !check(vk.vkMapMemory(device, staging_memory, 0, size, 0, &mapped), "map"))
        return false;
    std::memcpy(mapped, image.pixels.data(), size);
    vk.vkUnmapMemory(device, staging_memory);

    const bool ok = one_time_commands([&](VkCommandBuffer commands) {
        VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = texture.image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        // Nothing in the new image is worth keeping, so its old layout is given as undefined and
        // the change may discard the content.
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_HOST_BIT,
                                VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1,
                                &barrier);
        // The row length and image height stay zero, which tells Vulkan that the rows are packed
        // tightly, as the memcpy laid them out.
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {width, height, 1};
        vk.vkCmdCopyBufferToImage(commands, staging, texture.image,
                                  VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        // The same barrier is used a second time: the copy must be finished and its writes visible
        // before a fragment shader samples the image, in the layout that the descriptor below
        // names.
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0, nullptr, 1,
                                &barrier);
    });
    // The buffer can go at once, because the copy has been waited for. It is released before the
    // result is examined, so that a failed copy does not keep it.
    vk.vkDestroyBuffer(device, staging, nullptr);
    vk.vkFreeMemory(device, staging_memory, nullptr);
    if (!ok) return false;

    VkImageViewCreateInfo view_info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    view_info.image = texture.image;
    view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view_info.format = VK_FORMAT_R8G8B8A8_UNORM;
    view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (!check(vk.vkCreateImageView(device, &view_info, nullptr, &texture.view), "view"))
        return false;
    // The set comes from the shared pool and is not freed by itself; destroying the pool releases
    // it.
    VkDescriptorSetAllocateInfo set_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    set_info.descriptorPool = descriptor_pool;
    set_info.descriptorSetCount = 1;
    set_info.pSetLayouts = &set_layout;
    if (!check(vk.vkAllocateDescriptorSets(device, &set_info, &texture.set), "descriptor set"))
        return false;
    // The layout must be the one the second barrier left the image in.
    VkDescriptorImageInfo descriptor{sampler, texture.view,
                                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = texture.set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &descriptor;
    vk.vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
    return true;
}

// Sets up what the textures share, the pool, sampler, set layout and pipeline layout, and then
// uploads each image. It also prepares the descriptor pool for the back end, so it has to come
// before init_backend().
bool ImGuiVulkanPeer::State::create_textures(const std::vector<ColorImage>& images) {
    // Each texture takes one set, and the back end takes one for its font from the same pool.
    // Three textures thus use 4 of the 16; a much longer list of images would need a larger pool.
    VkDescriptorPoolSize pool_size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 16};
    VkDescriptorPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pool_info.maxSets = 16;
    pool_info.poolSizeCount = 1;
    pool_info.pPoolSizes = &pool_size;
    if (!check(vk.vkCreateDescriptorPool(device, &pool_info, nullptr, &descriptor_pool), "pool"))
        return false;
    // Defined as the back end defines its font sampler, set layout and pipeline layout.
    VkSamplerCreateInfo sampler_info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    sampler_info.magFilter = VK_FILTER_LINEAR;
    sampler_info.minFilter = VK_FILTER_LINEAR;
    sampler_info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    sampler_info.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    sampler_info.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    sampler_info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    sampler_info.minLod = -1000;
    sampler_info.maxLod = 1000;
    sampler_info.maxAnisotropy = 1.0f;
    if (!check(vk.vkCreateSampler(device, &sampler_info, nullptr, &sampler), "sampler"))
        return false;
    VkDescriptorSetLayoutBinding binding{};
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    // The sampler is part of the layout itself, so sampling uses this one and the sampler written
    // in upload() is ignored. It must live as long as the layout is in use.
    binding.pImmutableSamplers = &sampler;
    VkDescriptorSetLayoutCreateInfo set_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    set_info.bindingCount = 1;
    set_info.pBindings = &binding;
    if (!check(vk.vkCreateDescriptorSetLayout(device, &set_info, nullptr, &set_layout), "layout"))
        return false;
    // Four floats for the vertex stage, the back end's scale and translation. Its range has to be
    // the same here, or binding through this layout would not be compatible with the back end's
    // pipeline.
    VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(float) * 4};
    VkPipelineLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layout_info.setLayoutCount = 1;
    layout_info.pSetLayouts = &set_layout;
    layout_info.pushConstantRangeCount = 1;
    layout_info.pPushConstantRanges = &push;
    if (!check(vk.vkCreatePipelineLayout(device, &layout_info, nullptr, &pipeline_layout),
               "pipeline layout"))
        return false;
    // Sized before the first upload, so that an upload that stops partway leaves its handles in an
    // entry the destructor visits; entries not yet reached hold nulls.
    textures.resize(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (!upload(images[i], textures[i])) return false;
    }
    return true;
}

bool ImGuiVulkanPeer::State::init_backend() {
    IMGUI_CHECKVERSION();
    // Each peer has its own context, and with it its own back-end state.
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGui::GetIO().DisplaySize = ImVec2(float(extent.width), float(extent.height));
    // The back end has no linked Vulkan functions to fall back on, so its table must be filled
    // before Init makes its first call.
    if (!ImGui_ImplVulkan_LoadFunctions(load_for_imgui, instance))
        return check(VK_ERROR_INITIALIZATION_FAILED, "ImGui_ImplVulkan_LoadFunctions");
    ImGui_ImplVulkan_InitInfo info{};
    info.Instance = instance;
    info.PhysicalDevice = physical;
    info.Device = device;
    info.QueueFamily = family;
    info.Queue = queue;
    info.DescriptorPool = descriptor_pool;
    // The number of images really obtained, not the number requested. The back end rotates through
    // one set of vertex and index buffers per image.
    info.MinImageCount = static_cast<std::uint32_t>(framebuffers.size());
    info.ImageCount = static_cast<std::uint32_t>(framebuffers.size());
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    // The back end builds its pipeline for this render pass, so the passes in frame() must be
    // begun with the same or a compatible one.
    if (!ImGui_ImplVulkan_Init(&info, render_pass))
        return check(VK_ERROR_INITIALIZATION_FAILED, "ImGui_ImplVulkan_Init");
    backend_ready = true;
    // The back end needs its font texture even though these meshes bind their own.
    const bool ok = one_time_commands(
        [](VkCommandBuffer commands) { ImGui_ImplVulkan_CreateFontsTexture(commands); });
    // The staging objects of the font may be freed now because one_time_commands() has waited for
    // the copy.
    ImGui_ImplVulkan_DestroyFontUploadObjects();
    return ok;
}

// Turns each mesh into a draw list of its own with two commands, one that binds the texture and
// one that draws. Keeping lists separate lets the mesh's indices start at 0 as they are. It runs
// once, after init_backend() has made the context current, and frame() then replays the result
// unchanged.
void ImGuiVulkanPeer::State::build_draw_data(const std::vector<ClippedPrimitive>& primitives) {
    // The reserve is what keeps the pointers to bindings.back() valid: growth during the loop
    // would move earlier elements. Skipped primitives only leave some of the space unused.
    bindings.reserve(primitives.size());
    int total_vertices = 0, total_indices = 0;
    for (const ClippedPrimitive& primitive : primitives) {
        const auto* mesh = std::get_if<Mesh>(&primitive.primitive);
        // Primitives that hold something other than a mesh have no counterpart here and are left
        // out.
        if (!mesh) continue;
        auto list = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
        list->VtxBuffer.resize(static_cast<int>(mesh->vertices.size()));
        std::memcpy(static_cast<void*>(list->VtxBuffer.Data), mesh->vertices.data(),
                    mesh->vertices.size() * sizeof(ImDrawVert));
        list->IdxBuffer.resize(static_cast<int>(mesh->indices.size()));
        std::memcpy(list->IdxBuffer.Data, mesh->indices.data(),
                    mesh->indices.size() * sizeof(ImDrawIdx));
        // The texture number is wrapped to the number of textures: with 3 of them, number 4
        // selects texture 1. At least one texture must exist as soon as there is a mesh.
        bindings.push_back({&command_buffer, &vk, pipeline_layout,
                            textures[mesh->texture_id.number % textures.size()].set});
        ImDrawCmd bind{};
        bind.UserCallback = bind_texture;
        bind.UserCallbackData = &bindings.back();
        ImDrawCmd draw{};
        const Rect& clip = primitive.clip_rect;
        draw.ClipRect = ImVec4(clip.min.x, clip.min.y, clip.max.x, clip.max.y);
        draw.ElemCount = static_cast<unsigned>(mesh->indices.size());
        // The binding has to come first, since the draw uses whatever set is bound when it is
        // recorded.
        list->CmdBuffer.push_back(bind);
        list->CmdBuffer.push_back(draw);
        total_vertices += list->VtxBuffer.Size;
        total_indices += list->IdxBuffer.Size;
        // The list itself stays at its heap address when its owner moves into lists, so the plain
        // pointer remains good.
        list_pointers.push_back(list.get());
        lists.push_back(std::move(list));
    }
    draw_data.Valid = true;
    // Taken after the loop, when list_pointers has stopped growing; an earlier pointer could refer
    // to storage already given up.
    draw_data.CmdLists = list_pointers.data();
    draw_data.CmdListsCount = static_cast<int>(list_pointers.size());
    // The back end sizes its buffers from these totals, so they must match the lists. The
    // benchmark's 25 meshes of 200 vertices and 300 indices give 5,000 and 7,500.
    draw_data.TotalVtxCount = total_vertices;
    draw_data.TotalIdxCount = total_indices;
    draw_data.DisplayPos = ImVec2(0, 0);
    draw_data.DisplaySize = ImVec2(float(extent.width), float(extent.height));
    // One pixel per point, with the origin at 0,0, so the clip rectangles above are used as pixels
    // without conversion.
    draw_data.FramebufferScale = ImVec2(1, 1);
}

std::unique_ptr<ImGuiVulkanPeer> ImGuiVulkanPeer::create(
    GLFWwindow* window, const std::string& adapter_name, const std::vector<ColorImage>& textures,
    const std::vector<ClippedPrimitive>& primitives, bool robust_buffer_access) {
    auto peer = std::make_unique<ImGuiVulkanPeer>();
    peer->state_ = std::make_unique<State>();
    State& s = *peer->state_;
    // Each step uses what earlier ones made, and the first failure skips the rest. Returning null
    // then destroys the half-built peer, whose destructor releases what exists.
    if (!s.create_device(window, adapter_name, robust_buffer_access) || !s.create_swapchain() ||
        !s.create_textures(textures) || !s.init_backend())
        return nullptr;
    s.build_draw_data(primitives);
    return peer;
}

// Runs one complete frame and returns after the GPU has finished it. Without meshes it clears and
// presents, which gives the baseline for the cost of the meshes. False means that a step failed,
// and the message has been printed.
bool ImGuiVulkanPeer::frame(bool with_meshes) {
    State& s = *state_;
    std::uint32_t index = 0;
    // Waits without a time limit for a free image. The index can be returned before the image is
    // ready; the semaphore tells the GPU when it is.
    if (!check(s.vk.vkAcquireNextImageKHR(s.device, s.swapchain, UINT64_MAX, s.acquired,
                                          VK_NULL_HANDLE, &index),
               "acquire"))
        return false;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!check(s.vk.vkBeginCommandBuffer(s.command_buffer, &begin), "begin")) return false;
    VkClearValue clear{};
    clear.color = {{0.1f, 0.1f, 0.1f, 1.0f}};
    VkRenderPassBeginInfo pass{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    pass.renderPass = s.render_pass;
    pass.framebuffer = s.framebuffers[index];
    pass.renderArea.extent = s.extent;
    pass.clearValueCount = 1;
    pass.pClearValues = &clear;
    s.vk.vkCmdBeginRenderPass(s.command_buffer, &pass, VK_SUBPASS_CONTENTS_INLINE);
    if (with_meshes) {
        // The back end finds its state through the current context, and another peer may have made
        // its own current since the last frame.
        ImGui::SetCurrentContext(s.context);
        ImGui_ImplVulkan_RenderDrawData(&s.draw_data, s.command_buffer);
    }
    s.vk.vkCmdEndRenderPass(s.command_buffer);
    if (!check(s.vk.vkEndCommandBuffer(s.command_buffer), "end")) return false;
    // Only the colour output has to wait for the image, so vertex work may begin earlier. The
    // render pass dependency names the same stage.
    const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &s.acquired;
    submit.pWaitDstStageMask = &wait_stage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &s.command_buffer;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &s.rendered;
    if (!check(s.vk.vkQueueSubmit(s.queue, 1, &submit, VK_NULL_HANDLE), "submit")) return false;
    VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &s.rendered;
    present.swapchainCount = 1;
    present.pSwapchains = &s.swapchain;
    present.pImageIndices = &index;
    const VkResult presented = s.vk.vkQueuePresentKHR(s.queue, &present);
    // A suboptimal result still means that the image was presented, so the frame counts as done;
    // other codes than success go through check() and fail it.
    if (presented != VK_SUBOPTIMAL_KHR && !check(presented, "present")) return false;
    // Makes the command buffer and the acquire semaphore free for the next call, which reuses both
    // without a fence. It also puts the GPU's time inside the caller's measurement.
    return check(s.vk.vkQueueWaitIdle(s.queue), "wait");
}

// Takes everything down in reverse dependency order, and copes with a set-up that stopped partway:
// Vulkan ignores null handles in its destroy and free calls, and the checks cover the rest.
ImGuiVulkanPeer::~ImGuiVulkanPeer() {
    if (!state_) return;
    State& s = *state_;
    // Objects that the GPU may still use must not be destroyed, so the device is brought to rest
    // first.
    if (s.device) s.vk.vkDeviceWaitIdle(s.device);
    if (s.context) ImGui::SetCurrentContext(s.context);
    // Comes before the context is destroyed, because the back end keeps its state there, and
    // before the device goes, because it frees Vulkan objects of its own.
    if (s.backend_ready) ImGui_ImplVulkan_Shutdown();
    if (s.context) ImGui::DestroyContext(s.context);
    if (s.device) {
        for (State::Texture& t : s.textures) {
            s.vk.vkDestroyImageView(s.device, t.view, nullptr);
            s.vk.vkDestroyImage(s.device, t.image, nullptr);
            s.vk.vkFreeMemory(s.device, t.memory, nullptr);
        }
        s.vk.vkDestroyPipelineLayout(s.device, s.pipeline_layout, nullptr);
        s.vk.vkDestroyDescriptorSetLayout(s.device, s.set_layout, nullptr);
        s.vk.vkDestroySampler(s.device, s.sampler, nullptr);
        // Releases the descriptor sets of the textures along with the pool. The back end, which
        // drew from the same pool, has already been shut down.
        s.vk.vkDestroyDescriptorPool(s.device, s.descriptor_pool, nullptr);
        s.vk.vkDestroySemaphore(s.device, s.acquired, nullptr);
        s.vk.vkDestroySemaphore(s.device, s.rendered, nullptr);
        s.vk.vkDestroyCommandPool(s.device, s.pool, nullptr);
        for (VkFramebuffer f : s.framebuffers) s.vk.vkDestroyFramebuffer(s.device, f, nullptr);
        for (VkImageView v : s.views) s.vk.vkDestroyImageView(s.device, v, nullptr);
        s.vk.vkDestroyRenderPass(s.device, s.render_pass, nullptr);
        // The framebuffers and views made from its images are gone by now. The swapchain belongs
        // to the device and was made for the surface, so it goes before both.
        s.vk.vkDestroySwapchainKHR(s.device, s.swapchain, nullptr);
        s.vk.vkDestroyDevice(s.device, nullptr);
    }
    // The surface belongs to the instance, not the device, so it is released even if no device was
    // created, and before the instance itself.
    if (s.surface) s.vk.vkDestroySurfaceKHR(s.instance, s.surface, nullptr);
    if (s.instance) s.vk.vkDestroyInstance(s.instance, nullptr);
}

}  // namespace kavrel::painter::bench
