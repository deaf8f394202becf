// The Windows environment is UTF-16; the narrow CRT view of it is in the ANSI code page, which
// loses non-ASCII values and hides broken ones.

#include <windows.h>

#include <vector>

#include "platform/environment_variable.hpp"

namespace kavrel::gpu::platform {

namespace {

std::optional<std::wstring> widened(std::string_view text) {
    if (text.empty()) return std::wstring();
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), size);
    return wide;
}

// Absent when the text holds an unpaired surrogate.
std::optional<std::string> narrowed(std::wstring_view text) {
    if (text.empty()) return std::string();
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                            static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::nullopt;
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        utf8.data(), size, nullptr, nullptr);
    return utf8;
}

}  // namespace

std::optional<std::string> environment_variable(std::string_view name) {
    const auto wide_name = widened(name);
    if (!wide_name) return std::nullopt;
    std::vector<wchar_t> value(256);
    while (true) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name->c_str(), value.data(),
                                                     static_cast<DWORD>(value.size()));
        if (length == 0) {
            // Zero is also the length of an empty value.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // Too small a buffer: the length asked for counts the terminating null.
        if (length >= value.size()) {
            value.resize(length);
            continue;
        }
        return narrowed(std::wstring_view(value.data(), length));
    }
}

}  // namespace kavrel::gpu::platform
