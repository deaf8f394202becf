#pragma once
// File-system queries and operations on Windows paths (UTF-8 text), one implementation per
// platform: file_system_win32.cpp for the product, file_system_posix.cpp for the host build.
// Every failure comes back as the system's error; nothing here throws.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/system_error.hpp"

namespace kavrel {

// ---- queries ----

// True when the path names an existing file (links followed; a folder does not count; a failed
// query counts as no file).
bool is_existing_file(std::string_view path);
// True when the system reports attributes for the path, links followed (folders count too).
bool path_exists(std::string_view path);
// True when both paths lead to the same existing file, as the file system tells (any spelling).
bool is_same_file(std::string_view a, std::string_view b);
// The size of the file in bytes.
SystemResult<std::uint64_t> file_size(std::string_view path);
// The names (not paths) of a folder's entries, without "." and "..".
SystemResult<std::vector<std::string>> list_folder(std::string_view path);

// The full path of the running executable.
SystemResult<std::string> running_executable_path();

// The path made absolute against the current folder (GetFullPathNameW); a path that is already
// absolute, or that the system cannot resolve, is returned unchanged.
std::string absolute_path(std::string_view path);

// ---- operations (none: success) ----

// Creates the folder and its missing parents; an existing folder is no failure.
std::optional<SystemError> create_folders(std::string_view path);
// Deletes a file; a read-only file is deleted too (through its handle where the system refuses).
std::optional<SystemError> delete_file(std::string_view path);
// Removes a folder when it is empty.
std::optional<SystemError> remove_empty_folder(std::string_view path);
// Renames a file, replacing an existing target.
std::optional<SystemError> rename_replacing(std::string_view from, std::string_view to);
// Copies a file, replacing an existing target.
std::optional<SystemError> copy_file_replacing(std::string_view from, std::string_view to);
// Creates or truncates the file and writes the bytes.
std::optional<SystemError> write_whole_file(std::string_view path, std::string_view bytes);
// The file's whole content.
SystemResult<std::string> read_whole_file(std::string_view path);

// A file open for writing, created or truncated; others may read, write and delete it meanwhile.
// Closed when the value goes.
class OutputFile {
public:
    static SystemResult<OutputFile> create(std::string_view path);
    OutputFile(OutputFile&&) noexcept;
    OutputFile& operator=(OutputFile&&) noexcept;
    ~OutputFile();

    std::optional<SystemError> write(const void* data, std::size_t size);
    // Flushes and closes; a failure of the final write-out is reported.
    std::optional<SystemError> close();

private:
    struct Handle;
    explicit OutputFile(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

}  // namespace kavrel
