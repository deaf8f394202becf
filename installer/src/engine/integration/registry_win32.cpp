/*
 * Reads and writes registry keys through the Win32 API. Work starts at current_user(), whose
 * handle is borrowed, and goes down through create() or open(), whose keys own their handles and
 * close them when they go. Text crosses to UTF-16 on the way in, and any status other than
 * ERROR_SUCCESS comes back as a SystemError. Writers return an empty optional on success, while
 * calls that yield something return it or the error in a SystemResult.
 */
#include <windows.h>

#include <utility>
#include <vector>

#include "engine/integration/registry.hpp"
#include "engine/common/win32_text.hpp"

namespace kavrel {
namespace {

constexpr DWORD kFirstQuerySize = 2048;

HKEY as_key(void* handle) { return static_cast<HKEY>(handle); }

std::optional<SystemError> failure_of(LSTATUS status) {
    if (status == ERROR_SUCCESS) return std::nullopt;
    return system_error(static_cast<std::uint32_t>(status));
}

// RegSetValueExW wants the size in bytes, not characters, so `data` must already hold the exact
// bytes to store, whatever the type.
std::optional<SystemError> set_value(void* handle, std::string_view name, DWORD type,
                                     const std::string& data) {
    return failure_of(RegSetValueExW(as_key(handle), to_wide(name).c_str(), 0, type,
                                     reinterpret_cast<const BYTE*>(data.data()),
                                     static_cast<DWORD>(data.size())));
}

}  // namespace

// HKEY_CURRENT_USER is a predefined handle that was not opened here, so it is marked as not owned
// and the destructor leaves it alone.
RegistryKey RegistryKey::current_user() { return RegistryKey(HKEY_CURRENT_USER, false); }

// The source is left with a null handle and no ownership, so only one object closes the key.
RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), owned_(std::exchange(other.owned_, false)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    // Without this test a self-move would close the handle and then keep using it.
    if (this != &other) {
        if (owned_) RegCloseKey(as_key(handle_));
        handle_ = std::exchange(other.handle_, nullptr);
        owned_ = std::exchange(other.owned_, false);
    }
    return *this;
}

RegistryKey::~RegistryKey() {
    if (owned_) RegCloseKey(as_key(handle_));
}

// RegCreateKeyExW opens the key when it already exists; the disposition is not asked for, so
// callers cannot tell the two cases apart.
SystemResult<RegistryKey> RegistryKey::create(std::string_view path) const {
    HKEY key = nullptr;
    const LSTATUS status =
        RegCreateKeyExW(as_key(handle_), to_wide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return system_error(static_cast<std::uint32_t>(status));
    return RegistryKey(key, true);
}

SystemResult<RegistryKey> RegistryKey::open(std::string_view path, Access access) const {
    HKEY key = nullptr;
    const REGSAM rights = access == Access::Read ? KEY_READ : KEY_ALL_ACCESS;
    const LSTATUS status = RegOpenKeyExW(as_key(handle_), to_wide(path).c_str(), 0, rights, &key);
    if (status != ERROR_SUCCESS) return system_error(static_cast<std::uint32_t>(status));
    return RegistryKey(key, true);
}

std::optional<SystemError> RegistryKey::set_text(std::string_view name,
                                                 std::string_view text) const {
    return set_value(handle_, name, REG_SZ, registry_string_data(text));
}

std::optional<SystemError> RegistryKey::set_dword(std::string_view name,
                                                  std::uint32_t value) const {
    return set_value(handle_, name, REG_DWORD, registry_dword_data(value));
}

SystemResult<std::string> RegistryKey::unnamed_text() const {
    std::vector<BYTE> buffer(kFirstQuerySize);
    DWORD size = static_cast<DWORD>(buffer.size());
    DWORD type = 0;
    for (;;) {
        const LSTATUS status =
            RegQueryValueExW(as_key(handle_), L"", nullptr, &type, buffer.data(), &size);
        if (status == ERROR_MORE_DATA) {
            // `size` now holds what the value needs; it may grow again before the next query.
            if (buffer.size() < size) buffer.resize(std::max<std::size_t>(buffer.size() * 2, size));
            continue;
        }
        if (status != ERROR_SUCCESS) return system_error(static_cast<std::uint32_t>(status));
        break;
    }
    // Types numbered above REG_QWORD are refused before registry_text sees them, with the same
    // error as data it cannot turn into text.
    if (type > REG_QWORD) return system_error(ERROR_BAD_FILE_TYPE);
    auto text =
        registry_text(type, std::string_view(reinterpret_cast<const char*>(buffer.data()), size));
    if (!text) return system_error(ERROR_BAD_FILE_TYPE);
    return std::move(*text);
}

std::optional<SystemError> RegistryKey::delete_tree(std::string_view path) const {
    return failure_of(RegDeleteTreeW(as_key(handle_), to_wide(path).c_str()));
}

std::optional<SystemError> RegistryKey::delete_value(std::string_view name) const {
    return failure_of(RegDeleteValueW(as_key(handle_), to_wide(name).c_str()));
}

}  // namespace kavrel
