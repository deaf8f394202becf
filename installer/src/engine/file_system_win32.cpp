/*
 * Answers path queries through Win32 calls, with UTF-8 outside and UTF-16 at the system. The
 * existence checks share followed_attributes, which opens the path so that links are followed; the
 * two path functions retry with a larger buffer until the result fits.
 */
#include <windows.h>

#include <vector>

#include "file_system.hpp"
#include "path_rules.hpp"
#include "win32_text.hpp"

namespace kavrel {
namespace {

// Attributes of the file the path leads to, following links; none when it cannot be opened.
std::optional<DWORD> followed_attributes(std::string_view path) {
    const std::wstring wide = to_wide(path);
    // Access 0 asks for attributes only, and full sharing avoids disturbing other users of the
    // file. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened.
    HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!ok) return std::nullopt;
    return info.dwFileAttributes;
}

}  // namespace

bool is_existing_file(std::string_view path) {
    const auto attributes = followed_attributes(path);
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool path_exists(std::string_view path) { return followed_attributes(path).has_value(); }

SystemResult<std::string> running_executable_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return last_system_error();
        // A path that does not fit is cut and its length reported as the buffer size, so only a
        // smaller length is complete; otherwise the buffer doubles, from 260 to 520 and so on.
        if (length < buffer.size()) return from_wide(std::wstring_view(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string absolute_path(std::string_view path) {
    if (is_absolute_path(path)) return std::string(path);
    const std::wstring wide = to_wide(path);
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) return std::string(path);
        if (length < buffer.size()) return from_wide(std::wstring_view(buffer.data(), length));
        // When the buffer is too small, the call returns the size it needs, so the next pass
        // normally succeeds.
        buffer.resize(length + 1);
    }
}

}  // namespace kavrel
