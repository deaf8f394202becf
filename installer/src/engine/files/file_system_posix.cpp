// The file-system layer of the host build. Windows path text is taken with "\" read as "/", and
// errors carry the Win32 code of the same meaning where there is one, so that the portable rules
// (the in-use rule above all) read them as on Windows; any other errno keeps its value with the
// customer bit (0x20000000) set, which no Win32 code uses.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/files/file_system.hpp"
#include "engine/paths/path_rules.hpp"

namespace kavrel {
namespace {

constexpr std::uint32_t kCustomerBit = 0x20000000;

// The customer bit keeps untranslated values apart from real Win32 codes: on Linux EIO is 5 and
// becomes 0x20000005, which is not taken for access denied.
std::uint32_t win32_code(int error) {
    switch (error) {
        case ENOENT:
            return 2;  // ERROR_FILE_NOT_FOUND
        case ENOTDIR:
            return 3;  // ERROR_PATH_NOT_FOUND
        case EACCES:
        case EPERM:
        case EISDIR:
            return 5;  // ERROR_ACCESS_DENIED
        case ENOSPC:
            return 112;  // ERROR_DISK_FULL
        case EBUSY:
        case ETXTBSY:
            return 170;  // ERROR_BUSY
        case EEXIST:
            return 183;  // ERROR_ALREADY_EXISTS
        default:
            return kCustomerBit | static_cast<std::uint32_t>(error);
    }
}

// The default argument is evaluated at each call, so errno is read at that moment. Pass a saved
// value when another system call has run since the failure.
SystemError errno_error(int error = errno) {
    return SystemError{win32_code(error), std::strerror(error)};
}

// Makes a copy, which also supplies the terminating NUL that a string_view lacks and the system
// calls need.
std::string native(std::string_view path) {
    std::string text(path);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

bool followed_stat(std::string_view path, struct stat& info) {
    return ::stat(native(path).c_str(), &info) == 0;
}

std::optional<SystemError> write_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // write may accept fewer bytes than asked, so the loop goes on from where it stopped. A size
    // of 0 succeeds without a call.
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            // A signal interrupted the call before anything was written; try again.
            if (errno == EINTR) continue;
            return errno_error();
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return std::nullopt;
}

}  // namespace

bool is_existing_file(std::string_view path) {
    struct stat info;
    return followed_stat(path, info) && !S_ISDIR(info.st_mode);
}

bool path_exists(std::string_view path) {
    struct stat info;
    return followed_stat(path, info);
}

// Device and inode number together identify a file, so two hard links to it count as the same
// file. False when either path cannot be queried.
bool is_same_file(std::string_view a, std::string_view b) {
    struct stat first;
    struct stat second;
    return followed_stat(a, first) && followed_stat(b, second) && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

SystemResult<std::uint64_t> file_size(std::string_view path) {
    struct stat info;
    if (!followed_stat(path, info)) return errno_error();
    return static_cast<std::uint64_t>(info.st_size);
}

SystemResult<std::vector<std::string>> list_folder(std::string_view path) {
    DIR* folder = ::opendir(native(path).c_str());
    if (folder == nullptr) return errno_error();
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(folder);
    return names;
}

SystemResult<std::string> running_executable_path() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return errno_error();
        // readlink adds no NUL and cuts a long path without an error, so a completely filled
        // buffer may hold only part of it; the size doubles from 256 to 512 and so on.
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::string absolute_path(std::string_view path) {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return std::string(path);
    std::vector<char> buffer(4096);
    // A current folder that is gone, or longer than the buffer, leaves the path as it was given.
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return std::string(path);
    return join_path(buffer.data(), path);
}

// Tries the folder itself first and turns to the parents only when one is missing. With only "/x"
// present, "/x/a/b" fails with ENOENT, the recursion creates "/x/a", and the second mkdir creates
// "b".
std::optional<SystemError> create_folders(std::string_view path) {
    const std::string target = native(path);
    if (::mkdir(target.c_str(), 0777) == 0) return std::nullopt;
    // Saved because followed_stat below may overwrite errno.
    const int error = errno;
    struct stat info;
    // EEXIST is also reported when a file has the name, so only a folder, or a link to one, counts
    // as success.
    if (error == EEXIST && followed_stat(path, info) && S_ISDIR(info.st_mode)) return std::nullopt;
    if (error != ENOENT) return errno_error(error);
    const auto parent = parent_path(target);
    // Ends the recursion when no shorter parent is left.
    if (!parent || parent->empty() || *parent == target) return errno_error(error);
    if (auto failure = create_folders(*parent)) return failure;
    if (::mkdir(target.c_str(), 0777) == 0) return std::nullopt;
    // Another process may have created the folder since the first attempt.
    if (errno == EEXIST && followed_stat(path, info) && S_ISDIR(info.st_mode)) return std::nullopt;
    return errno_error();
}

std::optional<SystemError> delete_file(std::string_view path) {
    // unlink depends on the permissions of the containing folder, not of the file, so a read-only
    // file is deleted too.
    if (::unlink(native(path).c_str()) != 0) return errno_error();
    return std::nullopt;
}

std::optional<SystemError> remove_empty_folder(std::string_view path) {
    // rmdir itself refuses a folder that still has entries, so no check is needed first.
    if (::rmdir(native(path).c_str()) != 0) return errno_error();
    return std::nullopt;
}

std::optional<SystemError> rename_replacing(std::string_view from, std::string_view to) {
    // Replaces an existing target in one step, but fails when the two paths are on different file
    // systems.
    if (::rename(native(from).c_str(), native(to).c_str()) != 0) return errno_error();
    return std::nullopt;
}

// Holds the whole content in memory and opens the target only after the read has succeeded, so a
// source that cannot be read leaves the target untouched. Permissions are not copied.
std::optional<SystemError> copy_file_replacing(std::string_view from, std::string_view to) {
    const auto bytes = read_whole_file(from);
    if (!bytes.ok()) return bytes.error();
    return write_whole_file(to, bytes.value());
}

SystemResult<std::string> read_whole_file(std::string_view path) {
    const int fd = ::open(native(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno_error();
    std::string content;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            // Built before the descriptor is closed, since close may change errno.
            const SystemError failure = errno_error();
            ::close(fd);
            return failure;
        }
        // Zero bytes means the end of the file.
        if (got == 0) break;
        content.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

// Owns the descriptor; -1 means that it is already closed.
struct OutputFile::Handle {
    int fd = -1;
    ~Handle() {
        if (fd >= 0) ::close(fd);
    }
};

OutputFile::OutputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// A moved-from OutputFile has a null handle_, which is why write and close test it. These members
// are defined here because destroying the unique_ptr needs the complete Handle.
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

SystemResult<OutputFile> OutputFile::create(std::string_view path) {
    // O_TRUNC empties an existing file at once, before anything is written. The mode applies to
    // new files only and is reduced by the umask.
    const int fd = ::open(native(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno_error();
    auto handle = std::make_unique<Handle>();
    handle->fd = fd;
    return OutputFile(std::move(handle));
}

std::optional<SystemError> OutputFile::write(const void* data, std::size_t size) {
    if (!handle_ || handle_->fd < 0) return errno_error(EBADF);
    return write_all(handle_->fd, data, size);
}

std::optional<SystemError> OutputFile::close() {
    // Closing again, or closing a moved-from value, is a success.
    if (!handle_ || handle_->fd < 0) return std::nullopt;
    const int fd = handle_->fd;
    // Cleared before the call so that the destructor does not close the same number again, which
    // could by then belong to another open file.
    handle_->fd = -1;
    if (::close(fd) != 0) return errno_error();
    return std::nullopt;
}

}  // namespace kavrel
