/*
 * Connects the portable link writer to the file system: one function collects what a link needs to
 * know about its target, the other builds the bytes and stores them. System failures become "io:"
 * texts, while errors from shell_link_bytes pass through unchanged.
 */
#include <windows.h>

#include <vector>

#include "engine/files/file_system.hpp"
#include "engine/integration/shortcut_writer.hpp"
#include "engine/common/win32_text.hpp"

namespace kavrel {
namespace {

ShellLinkError io_error(const SystemError& error) { return {"io:" + system_error_text(error)}; }

SystemResult<std::string> full_path_of(const std::wstring& path) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()),
                                              buffer.data(), nullptr);
        if (length == 0) return last_system_error();
        // On success the length leaves out the terminator and is below the buffer size; when the
        // buffer is too small it is the size needed, so the loop grows and asks again.
        if (length < buffer.size()) return from_wide(std::wstring_view(buffer.data(), length));
        buffer.resize(length + 1);
    }
}

}  // namespace

std::variant<ShellLinkTarget, ShellLinkError> read_shell_link_target(std::string_view path) {
    const std::wstring wide = to_wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        return io_error(last_system_error());
    }
    auto full_path = full_path_of(wide);
    if (!full_path.ok()) return io_error(full_path.error());
    ShellLinkTarget target;
    target.full_path = std::move(full_path.value());
    target.attributes = data.dwFileAttributes;
    target.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return target;
}

std::optional<ShellLinkError> write_shell_link(std::string_view path, const ShellLink& link) {
    // The bytes are complete before the file is touched, so a link that cannot be encoded leaves
    // an existing file as it was.
    auto bytes = shell_link_bytes(link);
    if (auto* error = std::get_if<ShellLinkError>(&bytes)) return std::move(*error);
    if (auto error = write_whole_file(path, std::get<std::string>(bytes))) return io_error(*error);
    return std::nullopt;
}

}  // namespace kavrel
