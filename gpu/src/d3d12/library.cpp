// Loading d3d12.dll and dxgi.dll, and the texts of their results.

#include <fmt/format.h>

#include "d3d12/api.hpp"

namespace kavrel::gpu::d3d12 {

namespace {

// Loads the two runtime DLLs, finds their entry points by name, and turns results and wide strings
// into text. Library::load pins both modules first, then fills its function pointers through
// entry, which gives null for a name the module does not export, and last decides which nulls it
// can accept. The helpers after it keep no state and need no loaded library.
template <typename Function>
Function entry(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loaded for the rest of the process: unloading the runtimes takes what they loaded in turn with
// them (under Wine, wined3d and the state of its GL driver) while the process and its windows
// live on.
HMODULE load_pinned(const wchar_t* name) {
    HMODULE module = LoadLibraryW(name);
    HMODULE pinned = nullptr;
    // A module that cannot be pinned is treated as not loaded at all.
    if (module && !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &pinned)) {
        return nullptr;
    }
    return module;
}

}  // namespace

std::shared_ptr<Library> Library::load() {
    auto library = std::make_shared<Library>();
    library->d3d12 = load_pinned(L"d3d12.dll");
    library->dxgi = load_pinned(L"dxgi.dll");
    if (!library->d3d12 || !library->dxgi) return nullptr;
    library->create_device = entry<PFN_D3D12_CREATE_DEVICE>(library->d3d12, "D3D12CreateDevice");
    library->serialize_root_signature =
        entry<SerializeRootSignature>(library->d3d12, "D3D12SerializeRootSignature");
    library->get_debug_interface =
        entry<PFN_D3D12_GET_DEBUG_INTERFACE>(library->d3d12, "D3D12GetDebugInterface");
    library->create_factory2 = entry<CreateFactory2>(library->dxgi, "CreateDXGIFactory2");
    library->create_factory1 = entry<CreateFactory1>(library->dxgi, "CreateDXGIFactory1");
    // A null get_debug_interface is accepted, and either factory function will do; create_instance
    // checks for both cases before calling.
    if (!library->create_device || !library->serialize_root_signature ||
        (!library->create_factory2 && !library->create_factory1)) {
        return nullptr;
    }
    return library;
}

std::string result_text(HRESULT result) {
    // HRESULT is signed and failures are negative; the unsigned form matches the case labels and
    // prints as eight hex digits. 0x80004005 gives "E_FAIL (0x80004005)", an unlisted 0x80070005
    // gives "HRESULT 0x80070005".
    const auto code = static_cast<unsigned long>(result);
    const char* name = nullptr;
    switch (code) {
        case 0x887A0005:
            name = "DXGI_ERROR_DEVICE_REMOVED";
            break;
        case 0x887A0007:
            name = "DXGI_ERROR_DEVICE_RESET";
            break;
        case 0x887A0006:
            name = "DXGI_ERROR_DEVICE_HUNG";
            break;
        case 0x887A0020:
            name = "DXGI_ERROR_DRIVER_INTERNAL_ERROR";
            break;
        case 0x887A0001:
            name = "DXGI_ERROR_INVALID_CALL";
            break;
        case 0x887A0004:
            name = "DXGI_ERROR_UNSUPPORTED";
            break;
        case 0x80070057:
            name = "E_INVALIDARG";
            break;
        case 0x8007000E:
            name = "E_OUTOFMEMORY";
            break;
        case 0x80004001:
            name = "E_NOTIMPL";
            break;
        case 0x80004005:
            name = "E_FAIL";
            break;
        default:
            break;
    }
    return name ? fmt::format("{} (0x{:08X})", name, code) : fmt::format("HRESULT 0x{:08X}", code);
}

// True for the three results that mean the device is lost, not just that one call failed.
bool is_removal(HRESULT result) {
    return result == DXGI_ERROR_DEVICE_REMOVED || result == DXGI_ERROR_DEVICE_RESET ||
           result == DXGI_ERROR_DEVICE_HUNG;
}

std::string to_utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The size counts the terminating null: 0 is a failure and 1 an empty text. "AB" gives 3, and
    // the resize below cuts the null off to leave 2.
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size) - 1);
    return out;
}

}  // namespace kavrel::gpu::d3d12
