#pragma once
// The registry under HKEY_CURRENT_USER: one owning key handle over the Win32 registry calls, and
// the value encodings it writes and reads. The key handle is Windows only (registry_win32.cpp);
// the encodings are portable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/common/system_error.hpp"

namespace kavrel {

// ---- value encodings ----

// Registry value types, as the registry numbers them.
inline constexpr std::uint32_t kRegistrySz = 1;
inline constexpr std::uint32_t kRegistryExpandSz = 2;
inline constexpr std::uint32_t kRegistryBinary = 3;
inline constexpr std::uint32_t kRegistryDword = 4;
inline constexpr std::uint32_t kRegistryMultiSz = 7;
inline constexpr std::uint32_t kRegistryQword = 11;

// REG_SZ data: the text in UTF-16LE and one terminating NUL, which the stored length counts.
std::string registry_string_data(std::string_view text);
// REG_DWORD data: four bytes, little-endian.
std::string registry_dword_data(std::uint32_t value);
// The text of string data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ): UTF-16LE with an odd last byte
// ignored and unpaired surrogates as U+FFFD, trailing NULs removed, the inner NULs of REG_MULTI_SZ
// as line feeds. None for any other type.
std::optional<std::string> registry_text(std::uint32_t type, std::string_view data);

// "registro do Windows: {system error text}".
std::string registry_error_message(const SystemError& error);

// ---- keys (Windows only) ----

// An open registry key, closed when the value goes. The current user's root is never closed.
class RegistryKey {
  public:
    enum class Access { Read, All };

    // HKEY_CURRENT_USER.
    static RegistryKey current_user();

    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey();

    // Creates or opens the subkey (missing intermediate keys too), with full access.
    SystemResult<RegistryKey> create(std::string_view path) const;
    // Opens an existing subkey.
    SystemResult<RegistryKey> open(std::string_view path, Access access) const;

    // Writes a REG_SZ value; the empty name is the key's unnamed value.
    std::optional<SystemError> set_text(std::string_view name, std::string_view text) const;
    // Writes a REG_DWORD value.
    std::optional<SystemError> set_dword(std::string_view name, std::uint32_t value) const;
    // The key's unnamed value as text (string types only; others are ERROR_BAD_FILE_TYPE).
    SystemResult<std::string> unnamed_text() const;

    // Deletes the subkey with all its values and subkeys.
    std::optional<SystemError> delete_tree(std::string_view path) const;
    // Deletes one value of this key.
    std::optional<SystemError> delete_value(std::string_view name) const;

  private:
    RegistryKey(void* handle, bool owned) : handle_(handle), owned_(owned) {}
    void* handle_;
    bool owned_;
};

}  // namespace kavrel
