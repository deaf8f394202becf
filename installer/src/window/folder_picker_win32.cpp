#include <windows.h>

#include <shobjidl.h>

#include "engine/common/win32_text.hpp"
#include "folder_picker.hpp"

namespace kavrel {
namespace {

// Releases a COM interface when it goes.
template <typename T>
class ComPointer {
  public:
    ComPointer() = default;
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    ~ComPointer() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    T** out() { return &pointer_; }
    T* operator->() const { return pointer_; }

  private:
    T* pointer_ = nullptr;
};

// COM for the calling thread, for as long as the value lives.
class ComApartment {
  public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }

  private:
    HRESULT result_;
};

}  // namespace

std::optional<std::string> pick_folder_dialog() {
    const ComApartment apartment;
    ComPointer<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(dialog.out())))) {
        return std::nullopt;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog->GetOptions(&options)) ||
        FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM))) {
        return std::nullopt;
    }
    // Without an owner the call still blocks this thread until the dialog closes.
    if (FAILED(dialog->Show(nullptr))) return std::nullopt;  // cancelled too
    ComPointer<IShellItem> item;
    if (FAILED(dialog->GetResult(item.out()))) return std::nullopt;
    wchar_t* path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return std::nullopt;
    std::string folder = from_wide(path);
    CoTaskMemFree(path);
    return folder;
}

}  // namespace kavrel
