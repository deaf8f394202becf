// The Direct3D 12 instance: a DXGI factory, its hardware adapters and WARP, and their
// information.

#include "d3d12/instance.hpp"

#include <algorithm>

#include "d3d12/objects.hpp"

namespace kavrel::gpu::d3d12 {

namespace {

// The layer's limits on feature level 11: WebGPU's defaults with Direct3D's texture sizes.
Limits limits_of_feature_level_11() {
    // Only the four texture limits below are replaced; the others keep their defaults. The
    // D3D12_REQ constants are what feature level 11_0 requires of hardware, so they hold for each
    // adapter on which facts_of could create a device.
    Limits limits = Limits::defaults();
    limits.max_texture_dimension_1d = D3D12_REQ_TEXTURE1D_U_DIMENSION;
    limits.max_texture_dimension_2d = D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION;
    limits.max_texture_dimension_3d = D3D12_REQ_TEXTURE3D_U_V_OR_W_DIMENSION;
    limits.max_texture_array_layers = D3D12_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION;
    return limits;
}

// A LUID identifies an adapter on the running system, so equal halves mean the same adapter even
// through different interface pointers.
bool same_luid(const LUID& a, const LUID& b) {
    return a.LowPart == b.LowPart && a.HighPart == b.HighPart;
}

// What DXGI and a short-lived device tell of an adapter; none when no device can be had on it.
std::optional<AdapterFacts> facts_of(const Library& library, IDXGIAdapter1* adapter) {
    AdapterFacts facts;
    if (FAILED(adapter->GetDesc1(&facts.description))) return std::nullopt;
    Com<ID3D12Device> device;
    // Creating the device is the real test of the adapter: a failure here makes enumerate_adapters
    // leave it out.
    if (FAILED(library.create_device(adapter, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device,
                                     device.put()))) {
        return std::nullopt;
    }
    D3D12_FEATURE_DATA_ARCHITECTURE architecture{};
    // This query and the next are optional. If one fails, its field keeps its initial value and
    // the adapter still counts.
    if (SUCCEEDED(device->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE, &architecture,
                                              sizeof architecture))) {
        facts.uma = architecture.UMA != FALSE;
    }
    LARGE_INTEGER version{};
    if (SUCCEEDED(adapter->CheckInterfaceSupport(IID_IDXGIDevice, &version))) {
        facts.driver_version = version;
    }
    return facts;
}

}  // namespace

AdapterInfo adapter_info_of(const AdapterFacts& facts) {
    AdapterInfo info;
    info.backend = Backend::dx12;
    const auto& d = facts.description;
    // The software flag is tested first, so a software adapter that also reports unified memory is
    // still a cpu.
    info.device_type = (d.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) ? DeviceType::cpu
                       : facts.uma                            ? DeviceType::integrated_gpu
                                                              : DeviceType::discrete_gpu;
    info.name = to_utf8(d.Description);
    info.vendor = d.VendorId;
    info.device = d.DeviceId;
    if (facts.driver_version) {
        // The version packs four 16-bit parts, highest first: 0x001F000F00640FA0 reads as
        // 31.15.100.4000. The unsigned cast makes the shifts fill with zeros, which is why the top
        // part needs no mask.
        const auto v = static_cast<std::uint64_t>(facts.driver_version->QuadPart);
        info.driver_info =
            fmt::format("{}.{}.{}.{}", v >> 48, (v >> 32) & 0xFFFF, (v >> 16) & 0xFFFF, v & 0xFFFF);
    }
    info.transient_saves_memory = false;
    // Must come from the same limits that enumerate_adapters stores in the adapter's state, or the
    // bucket would describe other limits.
    info.limit_bucket = limit_bucket_of(limits_of_feature_level_11());
    return info;
}

std::shared_ptr<backend::Instance> create_instance(const InstanceDescriptor& descriptor) {
    auto library = Library::load();
    if (!library) {
        log::info(log_target,
                  "d3d12.dll or dxgi.dll cannot be loaded; Direct3D 12 yields no "
                  "adapters");
        return nullptr;
    }
    auto instance = std::make_shared<InstanceImpl>();
    instance->descriptor = descriptor;
    instance->library = library;
    const bool debugging = contains(descriptor.flags, InstanceFlags::validation);
    // The debug layer has to be enabled before any device exists, and enumerate_adapters already
    // creates devices through facts_of. A missing layer is only logged; the instance is still
    // made.
    if (debugging && library->get_debug_interface) {
        Com<ID3D12Debug> debug;
        if (SUCCEEDED(library->get_debug_interface(IID_ID3D12Debug, debug.put()))) {
            debug->EnableDebugLayer();
        } else {
            log::info(log_target, "validation asked for, but Direct3D 12 has no debug layer here");
        }
    }
    // Library::load guarantees at least one of the two entry points, so the fallback pointer is
    // not null when create_factory2 is.
    HRESULT result = library->create_factory2
                         ? library->create_factory2(0, IID_IDXGIFactory4, instance->factory.put())
                         : library->create_factory1(IID_IDXGIFactory4, instance->factory.put());
    if (FAILED(result)) {
        log::info(log_target, "no DXGI factory ({}); Direct3D 12 yields no adapters",
                  result_text(result));
        return nullptr;
    }
    // IDXGIFactory5 is optional: without it, or if the query fails, tearing keeps its initial
    // value.
    if (auto factory5 = instance->factory.query<IDXGIFactory5>(IID_IDXGIFactory5)) {
        BOOL tearing = FALSE;
        if (SUCCEEDED(factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &tearing,
                                                    sizeof tearing))) {
            instance->tearing = tearing != FALSE;
        }
    }
    return instance;
}

// Works in two passes: first gathers adapters in DXGI's order with WARP last if it was not listed,
// then builds a handle for each one that passes facts_of. The result may be empty.
std::vector<gpu::Adapter> InstanceImpl::enumerate_adapters(
    const std::shared_ptr<detail::InstanceState>& owner) {
    std::vector<Com<IDXGIAdapter1>> found;
    std::vector<LUID> luids;
    for (UINT i = 0;; ++i) {
        Com<IDXGIAdapter1> adapter;
        if (factory->EnumAdapters1(i, adapter.put_typed()) == DXGI_ERROR_NOT_FOUND) break;
        DXGI_ADAPTER_DESC1 d{};
        if (!adapter || FAILED(adapter->GetDesc1(&d))) continue;
        // Recorded together with the adapter, so the WARP check below compares against exactly the
        // adapters gathered here.
        luids.push_back(d.AdapterLuid);
        found.push_back(std::move(adapter));
    }
    // WARP, where DXGI does not list it already; a factory without one (E_NOTIMPL) has none.
    Com<IDXGIAdapter1> warp;
    if (SUCCEEDED(factory->EnumWarpAdapter(IID_IDXGIAdapter1, warp.put())) && warp) {
        DXGI_ADAPTER_DESC1 d{};
        if (SUCCEEDED(warp->GetDesc1(&d)) &&
            std::none_of(luids.begin(), luids.end(),
                         [&](const LUID& l) { return same_luid(l, d.AdapterLuid); })) {
            found.push_back(std::move(warp));
        }
    }
    std::vector<gpu::Adapter> adapters;
    for (auto& adapter : found) {
        const auto facts = facts_of(*library, adapter.get());
        if (!facts) continue;
        auto impl = std::make_shared<AdapterImpl>();
        // Requires this object to be owned by a shared_ptr, as create_instance arranges. The
        // adapter then keeps the instance, and with it the factory and library, alive.
        impl->instance = shared_from_this();
        impl->adapter = adapter;
        auto state = std::make_shared<detail::AdapterState>();
        state->instance = owner;
        state->info = adapter_info_of(*facts);
        state->limits = limits_of_feature_level_11();
        // Each adapter gets the same flags without a query of its own.
        state->features = Features::texture_compression_bc | Features::depth32float_stencil8 |
                          Features::float32_filterable;
        state->other = std::move(impl);
        gpu::Adapter handle;
        handle.state_ = std::move(state);
        adapters.push_back(std::move(handle));
    }
    return adapters;
}

}  // namespace kavrel::gpu::d3d12
