#pragma once
// Direct3D 12 and DXGI as the back end sees them: the headers, a reference-counting handle for
// COM interfaces, the entry points loaded from d3d12.dll and dxgi.dll, and result texts.

// Methods that return structures (heap starts, descriptions) need widl's explicit form.
#ifndef WIDL_EXPLICIT_AGGREGATE_RETURNS
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#endif
#include <windows.h>
//
#include <d3d12.h>
#include <d3d12sdklayers.h>
#include <dxgi1_6.h>

#include <memory>
#include <string>
#include <utility>

namespace kavrel::gpu::d3d12 {

// Owns one reference to a COM interface.
template <typename T>
class Com {
  public:
    Com() = default;
    Com(std::nullptr_t) {}
    // Takes over a reference the caller owns.
    static Com adopt(T* pointer) {
        Com com;
        com.pointer_ = pointer;
        return com;
    }
    Com(const Com& other) : pointer_(other.pointer_) {
        if (pointer_) pointer_->AddRef();
    }
    Com(Com&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    Com& operator=(Com other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~Com() { reset(); }

    void reset() {
        if (pointer_) std::exchange(pointer_, nullptr)->Release();
    }
    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // Where a creating call writes the new reference (the old one is released first).
    void** put() {
        reset();
        return reinterpret_cast<void**>(&pointer_);
    }
    T** put_typed() {
        reset();
        return &pointer_;
    }
    // Another interface of the same object, or empty.
    template <typename U>
    Com<U> query(REFIID iid) const {
        Com<U> other;
        if (pointer_) pointer_->QueryInterface(iid, other.put());
        return other;
    }

  private:
    T* pointer_ = nullptr;
};

// An event handle, closed with the object.
class Event {
  public:
    Event() : handle_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() {
        if (handle_) CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

using SerializeRootSignature = HRESULT(WINAPI*)(const D3D12_ROOT_SIGNATURE_DESC*,
                                                D3D_ROOT_SIGNATURE_VERSION, ID3DBlob**, ID3DBlob**);
using CreateFactory2 = HRESULT(WINAPI*)(UINT, REFIID, void**);
using CreateFactory1 = HRESULT(WINAPI*)(REFIID, void**);

// d3d12.dll and dxgi.dll, loaded at run time so that the program imports neither, and never
// unloaded.
struct Library {
    HMODULE d3d12 = nullptr;
    HMODULE dxgi = nullptr;
    PFN_D3D12_CREATE_DEVICE create_device = nullptr;
    SerializeRootSignature serialize_root_signature = nullptr;
    PFN_D3D12_GET_DEBUG_INTERFACE get_debug_interface = nullptr;
    CreateFactory2 create_factory2 = nullptr;
    CreateFactory1 create_factory1 = nullptr;

    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    // Both libraries with their entry points, or none.
    static std::shared_ptr<Library> load();
};

// "DXGI_ERROR_DEVICE_REMOVED (0x887A0005)" and the like.
std::string result_text(HRESULT result);
// A result that means the device is gone.
bool is_removal(HRESULT result);
std::string to_utf8(const wchar_t* text);

}  // namespace kavrel::gpu::d3d12
