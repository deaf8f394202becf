// Direct3D 12 window surfaces: a flip-model swapchain on the GLFW window's HWND, its frames and
// their presentation.

#include <algorithm>

#include "d3d12/objects.hpp"

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace kavrel::gpu::d3d12 {

namespace {

// Flip-model swapchains take no sRGB formats: their buffers are UNORM and views of them sRGB.
DXGI_FORMAT swapchain_format_of(TextureFormat format) {
    // capabilities() offers exactly these four formats. One added there needs a case here too, or
    // configure would ask DXGI for an UNKNOWN format.
    switch (format) {
        case TextureFormat::bgra8unorm:
        case TextureFormat::bgra8unorm_srgb:
            return DXGI_FORMAT_B8G8R8A8_UNORM;
        case TextureFormat::rgba8unorm:
        case TextureFormat::rgba8unorm_srgb:
            return DXGI_FORMAT_R8G8B8A8_UNORM;
        default:
            return DXGI_FORMAT_UNKNOWN;
    }
}

struct SurfaceImpl;

// One acquired back buffer, which ends either in present() or by being dropped. It shares
// ownership of the surface, because both endings lock the surface's mutex. Those two bodies follow
// SurfaceImpl, whose members they use.
struct SurfaceFrameImpl : backend::SurfaceFrame {
    std::shared_ptr<SurfaceImpl> surface;
    std::shared_ptr<detail::TextureState> texture_state;
    bool presented = false;
    ~SurfaceFrameImpl() override;
    gpu::Texture texture() const override {
        gpu::Texture texture;
        texture.state_ = texture_state;
        return texture;
    }
    Status present() override;
};

// A window's swapchain with one texture state for each of its buffers. Where both locks are
// needed, the surface's mutex is taken before the core's; the opposite order could deadlock.
// acquire() calls shared_from_this(), so a surface must be owned by a shared_ptr.
struct SurfaceImpl : backend::Surface, std::enable_shared_from_this<SurfaceImpl> {
    std::shared_ptr<InstanceImpl> instance;
    HWND window = nullptr;

    std::mutex mutex;            // everything below
    std::shared_ptr<Core> core;  // of the configured device
    Com<IDXGISwapChain3> swapchain;
    HANDLE waitable = nullptr;  // the frame-latency object, owned by the swapchain's creator
    // Holds the size the swapchain really has, which acquire() compares with the window to notice
    // a resize.
    SurfaceConfiguration configuration;
    UINT flags = 0;
    // Position i holds swapchain buffer i, so the current back buffer index selects the texture
    // directly.
    std::vector<std::shared_ptr<detail::TextureState>> images;
    bool frame_ready = false;  // the latency object was waited for and no frame presented since

    // Needs no lock: frames share ownership of the surface, so none is left when this runs.
    ~SurfaceImpl() override { release(); }

    // Tears down in dependency order: wait until the GPU has finished, drop the buffer references,
    // then the latency handle, the swapchain, and last the core whose queue it presents on.
    // Callers hold the surface's mutex, except the destructor. Each step tolerates an empty
    // member, so a surface that was never configured passes through.
    void release() {
        if (core) {
            std::unique_lock lock(core->mutex);
            core->changed.wait(lock, [&] { return core->in_flight.empty(); });
        }
        images.clear();
        if (waitable) CloseHandle(waitable);
        waitable = nullptr;
        swapchain.reset();
        core.reset();
    }

    // An adapter of another back end or instance gets empty lists. The back end is compared first
    // because the static_cast after it is unchecked.
    SurfaceCapabilities capabilities(const gpu::Adapter& adapter) override {
        SurfaceCapabilities capabilities;
        if (!adapter || adapter.state_->info.backend != Backend::dx12 ||
            static_cast<AdapterImpl&>(*adapter.state_->other).instance != instance) {
            return capabilities;
        }
        capabilities.formats = {TextureFormat::bgra8unorm, TextureFormat::bgra8unorm_srgb,
                                TextureFormat::rgba8unorm, TextureFormat::rgba8unorm_srgb};
        capabilities.present_modes = {PresentMode::auto_vsync, PresentMode::auto_no_vsync,
                                      PresentMode::fifo, PresentMode::immediate};
        capabilities.alpha_modes = {CompositeAlphaMode::opaque};
        capabilities.usages = TextureUsage::render_attachment | TextureUsage::copy_src |
                              TextureUsage::copy_dst | TextureUsage::texture_binding;
        return capabilities;
    }

    Result<SurfaceConfiguration> configure(const gpu::Device& device,
                                           const SurfaceConfiguration& c) override;
    SurfaceTexture acquire(std::chrono::nanoseconds timeout) override;
};

SurfaceFrameImpl::~SurfaceFrameImpl() {
    // Dropped unpresented: the same buffer is handed out again without another wait.
    if (presented) return;
    // The back buffer index advances only with Present, so the next acquire() finds the same
    // buffer. Its latency signal is already used up; waiting again without a Present in between
    // could run into the timeout.
    std::lock_guard lock(surface->mutex);
    surface->frame_ready = true;
}

// Checks the request, then resizes the existing swapchain or creates one, and wraps its buffers as
// textures. The returned configuration carries the size actually applied, which can be smaller
// than the one asked for.
Result<SurfaceConfiguration> SurfaceImpl::configure(const gpu::Device& device,
                                                    const SurfaceConfiguration& c) {
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("configure: {}", message));
    };
    auto device_core = core_of(device);
    if (!device_core) return fault("the device is of another back end");
    if (device_core->is_destroyed()) return fault("the device is destroyed");
    // Goes through the device's own adapter, so a device made from another instance meets the
    // empty capability lists.
    gpu::Adapter adapter;
    adapter.state_ = device_core->adapter;
    if (auto status = detail::check_configuration(capabilities(adapter), device_core->limits, c);
        !status) {
        return status.error();
    }
    // The frames take the window's size, as a Vulkan surface on Windows gives them.
    SurfaceConfiguration sized = c;
    RECT client{};
    if (GetClientRect(window, &client) && client.right > client.left &&
        client.bottom > client.top) {
        // The smaller value wins: 1920 requested in a 1280 wide client area gives 1280, while in a
        // 2560 wide one it stays 1920. A minimised window has an empty client area and leaves the
        // request as it is.
        sized.width = std::min<std::uint32_t>(c.width, client.right - client.left);
        sized.height = std::min<std::uint32_t>(c.height, client.bottom - client.top);
    }
    const DXGI_FORMAT format = swapchain_format_of(c.format);
    // One buffer more than the queued frames, within the 2 to 16 that flip-model swapchains
    // accept: latency 2 gives 3 buffers, 0 and 1 both give 2, and 20 gives 16.
    const UINT buffers = std::clamp(c.desired_maximum_frame_latency + 1, 2u, 16u);
    const bool latency_object = instance->descriptor.backend_options.dx12.latency_waitable_object;
    UINT wanted_flags = latency_object ? DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT : 0;
    if (instance->tearing) wanted_flags |= DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;

    std::lock_guard lock(mutex);
    // A swapchain presents on one queue: a new device starts a new one.
    if (core != device_core || flags != wanted_flags) release();
    // ResizeBuffers fails while references to the old buffers exist, so the surface gives up its
    // own first.
    for (auto& image : images) image.reset();
    images.clear();
    HRESULT result = S_OK;
    if (swapchain) {
        // Its buffers must be idle and unreferenced.
        {
            std::unique_lock core_lock(core->mutex);
            core->changed.wait(core_lock, [&] { return core->in_flight.empty(); });
        }
        result = core->check(
            swapchain->ResizeBuffers(buffers, sized.width, sized.height, format, flags));
        if (FAILED(result)) return call_error("IDXGISwapChain::ResizeBuffers", result);
    } else {
        DXGI_SWAP_CHAIN_DESC1 desc{};
        desc.Width = sized.width;
        desc.Height = sized.height;
        desc.Format = format;
        // Flip-model buffers cannot be multisampled, so the count is fixed at 1.
        desc.SampleDesc = {1, 0};
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        if (any(c.usage & TextureUsage::texture_binding))
            desc.BufferUsage |= DXGI_USAGE_SHADER_INPUT;
        desc.BufferCount = buffers;
        desc.Scaling = DXGI_SCALING_STRETCH;
        desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
        desc.Flags = wanted_flags;
        // In Direct3D 12 the first argument of CreateSwapChainForHwnd is the command queue, not
        // the device.
        Com<IDXGISwapChain1> made;
        result = device_core->check(instance->factory->CreateSwapChainForHwnd(
            device_core->queue.get(), window, &desc, nullptr, nullptr, made.put_typed()));
        if (FAILED(result)) return call_error("CreateSwapChainForHwnd", result);
        // acquire() needs GetCurrentBackBufferIndex, which only exists from IDXGISwapChain3 on.
        swapchain = made.query<IDXGISwapChain3>(IID_IDXGISwapChain3);
        if (!swapchain) return fault("the swapchain offers no IDXGISwapChain3");
        // Stops DXGI from switching to full screen by itself on Alt+Enter.
        instance->factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER);
        // Stored only once the swapchain exists. After a failed attempt core stays null, so the
        // next configure() does not match and begins again with release().
        core = device_core;
        flags = wanted_flags;
        if (flags & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT) {
            waitable = swapchain->GetFrameLatencyWaitableObject();
        }
    }
    // SetMaximumFrameLatency is valid only on swapchains created with this flag, and it rejects 0.
    // It runs after a resize as well, so a changed latency takes effect without a new swapchain.
    if (flags & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT) {
        swapchain->SetMaximumFrameLatency(std::max(c.desired_maximum_frame_latency, 1u));
    }
    DXGI_SWAP_CHAIN_DESC1 applied_desc{};
    swapchain->GetDesc1(&applied_desc);
    SurfaceConfiguration applied = c;
    applied.width = applied_desc.Width;
    applied.height = applied_desc.Height;
    for (UINT i = 0; i < applied_desc.BufferCount; ++i) {
        auto impl = std::make_shared<TextureImpl>();
        impl->core = core;
        result = swapchain->GetBuffer(i, IID_ID3D12Resource, impl->resource.put());
        if (FAILED(result)) return call_error("IDXGISwapChain::GetBuffer", result);
        impl->descriptor = {"surface texture",
                            {applied.width, applied.height, 1},
                            1,
                            1,
                            TextureDimension::d2,
                            c.format,
                            c.usage,
                            c.view_formats};
        // For an sRGB configuration these two differ: the resource keeps the UNORM format of the
        // swapchain while its views use the sRGB one.
        impl->resource_format = format;
        impl->view_format = to_dxgi(c.format);
        // Present requires the buffer in this state, so commands that draw to the frame must
        // return it here.
        impl->rest = D3D12_RESOURCE_STATE_PRESENT;
        auto state = std::make_shared<detail::TextureState>();
        state->descriptor = impl->descriptor;
        state->other = std::move(impl);
        images.push_back(std::move(state));
    }
    configuration = applied;
    frame_ready = false;
    return applied;
}

// Tests that need no waiting come first, and the wait consumes a latency signal, so a lost device
// or a hidden window returns without using one up. Timeout, occlusion and loss are statuses
// without a frame.
SurfaceTexture SurfaceImpl::acquire(std::chrono::nanoseconds timeout) {
    SurfaceTexture out;
    std::lock_guard lock(mutex);
    if (!swapchain) {
        invalid("acquire: the surface is not configured");
        out.status = SurfaceStatus::validation;
        return out;
    }
    if (core->is_lost() || core->poll_removal()) {
        out.status = SurfaceStatus::lost;
        return out;
    }
    RECT client{};
    if (IsIconic(window) || !GetClientRect(window, &client) || client.right <= client.left ||
        client.bottom <= client.top) {
        out.status = SurfaceStatus::occluded;
        return out;
    }
    // Skipped after a dropped frame, whose wait still counts, and when the swapchain has no
    // latency object.
    if (!frame_ready && waitable) {
        // Fractions of a millisecond are cut off, so 1.5 ms waits 1 and 0.9 ms only polls.
        // Negative timeouts become 0, and the upper bound keeps a huge value from turning into
        // INFINITE, 0xFFFFFFFF.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
        if (WaitForSingleObject(waitable, static_cast<DWORD>(std::clamp<std::int64_t>(
                                              ms, 0, 0x7FFFFFFF))) != WAIT_OBJECT_0) {
            out.status = SurfaceStatus::timeout;
            return out;
        }
    }
    // The wait now belongs to the frame being made; dropping that frame unpresented sets the flag
    // again.
    frame_ready = false;
    // A size mismatch still hands out a frame, marked suboptimal so that the caller can configure
    // again.
    const bool resized =
        static_cast<std::uint32_t>(client.right - client.left) != configuration.width ||
        static_cast<std::uint32_t>(client.bottom - client.top) != configuration.height;
    out.status = resized ? SurfaceStatus::suboptimal : SurfaceStatus::success;
    auto frame = std::make_unique<SurfaceFrameImpl>();
    frame->surface = shared_from_this();
    frame->texture_state = images[swapchain->GetCurrentBackBufferIndex() % images.size()];
    auto state = std::make_unique<detail::SurfaceFrameState>();
    state->texture = frame->texture_state;
    state->other = std::move(frame);
    out.frame.state_ = std::move(state);
    return out;
}

// Flushes pending uploads, then shows the back buffer. The frame counts as presented from the
// start, even when a later step fails, so it cannot be retried and its destructor will not offer
// the buffer again.
Status SurfaceFrameImpl::present() {
    if (presented) return invalid("present: the frame was presented before");
    presented = true;
    std::lock_guard lock(surface->mutex);
    auto& core = *surface->core;
    if (core.is_destroyed())
        return Error{ErrorKind::device_lost, "present: the device is destroyed"};
    {
        // Writes recorded for the next submission reach the GPU before the frame is shown.
        std::lock_guard core_lock(core.mutex);
        // The three empty lists mean there are no command buffers of its own, just the recorded
        // uploads. The inner scope releases the core's mutex before Present is called.
        core.submit_locked({}, {}, {});
    }
    const auto mode = surface->configuration.present_mode;
    const bool vsync = mode == PresentMode::auto_vsync || mode == PresentMode::fifo ||
                       mode == PresentMode::fifo_relaxed;
    // DXGI accepts the tearing flag only with sync interval 0 and on a swapchain created with the
    // matching flag, so both are tested.
    const UINT flags = !vsync && (surface->flags & DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING)
                           ? DXGI_PRESENT_ALLOW_TEARING
                           : 0;
    const HRESULT result = core.check(surface->swapchain->Present(vsync ? 1 : 0, flags));
    // Removal is tested before the general failure, so that callers see device_lost and not a
    // plain call error.
    if (core.poll_removal() || is_removal(result)) {
        return Error{ErrorKind::device_lost, "present: the device is lost"};
    }
    if (FAILED(result)) return call_error("IDXGISwapChain::Present", result);
    return {};
}

}  // namespace

// Only ties the window to the instance. The swapchain needs a device's queue, so it is first made
// in configure().
Result<std::shared_ptr<backend::Surface>> InstanceImpl::create_surface(GLFWwindow* window) {
    HWND hwnd = glfwGetWin32Window(window);
    if (!hwnd) return Error{ErrorKind::surface, "create_surface: the window has no HWND"};
    auto surface = std::make_shared<SurfaceImpl>();
    surface->instance = shared_from_this();
    surface->window = hwnd;
    return std::shared_ptr<backend::Surface>(std::move(surface));
}

// An adapter supports the surfaces of the instance it came from; an empty handle gives false.
bool AdapterImpl::is_surface_supported(const gpu::Surface& surface) {
    return surface && surface.state_->other &&
           static_cast<SurfaceImpl&>(*surface.state_->other).instance == instance;
}

}  // namespace kavrel::gpu::d3d12
