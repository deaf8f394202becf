/*
 * Carries out the engine's file operations on Windows: narrow paths are turned wide for the system
 * calls, and failures go back as values built from the thread's last error. A later system call
 * can overwrite that error, so it is read right after the call that failed or saved before the
 * next one. Existence and identity are told from a handle that follows links, while deletion falls
 * back on two further ways when the plain one is denied. OutputFile keeps one handle across
 * several writes, and its close reports a failure that its destructor would drop.
 */
#include <windows.h>

#include <algorithm>
#include <vector>

#include "engine/files/file_system.hpp"
#include "engine/paths/path_rules.hpp"
#include "engine/common/win32_text.hpp"

namespace kavrel {
namespace {

// Attributes of the file the path leads to, following links; none when it cannot be opened.
std::optional<DWORD> followed_attributes(std::string_view path) {
    const std::wstring wide = to_wide(path);
    // Access 0 asks for metadata only, so the open succeeds even while another process holds the
    // file without sharing it. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder;
    // without it path_exists would be false for folders. A link whose target is gone fails to open
    // and so counts as missing.
    HANDLE handle =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!ok) return std::nullopt;
    return info.dwFileAttributes;
}

// A handle closed when the value goes.
struct FileHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    explicit FileHandle(HANDLE h) : handle(h) {}
    // Copying is off because two copies would close the same handle twice.
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (valid()) CloseHandle(handle);
    }
    bool valid() const { return handle != INVALID_HANDLE_VALUE; }
};

// Identity of the file the path leads to (volume serial and file index), links followed.
std::optional<BY_HANDLE_FILE_INFORMATION> file_identity(std::string_view path) {
    FileHandle file(CreateFileW(to_wide(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.handle, &info)) return std::nullopt;
    return info;
}

// Pass the system call itself as the argument: the last error is then read before the temporary
// wide strings of that expression are destroyed and before another call can replace it.
std::optional<SystemError> failure_unless(BOOL ok) {
    if (ok) return std::nullopt;
    return last_system_error();
}

std::optional<SystemError> write_all(HANDLE handle, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // WriteFile takes a 32-bit length, so a plain cast of exactly 4 GiB would give 0. Pieces
        // of at most 1 GiB avoid that: 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes, chunk, &written, nullptr)) return last_system_error();
        // Advances by what was really written, so a short write is continued from where it
        // stopped.
        bytes += written;
        size -= written;
    }
    return std::nullopt;
}

// FileDispositionInfoEx and its flags (Windows 10 1607 and later), which the headers show only
// to builds aimed at that version or newer.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;
struct DispositionInfoEx {
    DWORD Flags;
};

// Deletes through a handle opened for deletion, with POSIX semantics (the name goes at once,
// also while others hold the file open) and the read-only attribute ignored.
bool delete_through_handle(const std::wstring& path) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, so the link is deleted and not its target.
    // Folders cannot be opened this way, since FILE_FLAG_BACKUP_SEMANTICS is absent.
    FileHandle file(CreateFileW(path.c_str(), DELETE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return false;
    DispositionInfoEx disposition{kDispositionDelete | kDispositionPosixSemantics |
                                  kDispositionIgnoreReadOnly};
    return SetFileInformationByHandle(file.handle, kFileDispositionInfoEx, &disposition,
                                      sizeof(disposition));
}

// Where the system lacks FileDispositionInfoEx: clear the read-only attribute and delete by name.
bool delete_read_only(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    // Without the read-only attribute the denial had another cause, and deleting by name again
    // would meet it again.
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return false;
    if (!SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
    if (DeleteFileW(path.c_str())) return true;
    // The file stays, so it gets its read-only attribute back.
    SetFileAttributesW(path.c_str(), attributes);
    return false;
}

}  // namespace

// False also when the path cannot be opened, not just when it leads to a folder.
bool is_existing_file(std::string_view path) {
    const auto attributes = followed_attributes(path);
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool path_exists(std::string_view path) { return followed_attributes(path).has_value(); }

SystemResult<std::string> running_executable_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return last_system_error();
        // A truncated path comes back with a length equal to the buffer size, so only a smaller
        // length proves that the whole path fitted. Otherwise the buffer doubles: 260, 520, 1040
        // characters and so on.
        if (length < buffer.size()) return from_wide(std::wstring_view(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string absolute_path(std::string_view path) {
    if (is_absolute_path(path)) return std::string(path);
    const std::wstring wide = to_wide(path);
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()),
                                              buffer.data(), nullptr);
        // There is no way to report an error here, so a failure hands the path back unchanged and
        // possibly still relative.
        if (length == 0) return std::string(path);
        if (length < buffer.size()) return from_wide(std::wstring_view(buffer.data(), length));
        // When the buffer is too small, GetFullPathNameW returns the size it needs, terminator
        // included. A path of 300 characters gives 301, the buffer grows to 302, and the next call
        // returns 300, which passes the test above. The loop also covers a current folder that
        // changes between the calls.
        buffer.resize(length + 1);
    }
}

// Two spellings of one file, or two hard links to it, compare equal. A path that cannot be opened
// matches nothing, not even itself; copy_uninstaller relies on this to go on and copy when no
// uninstaller exists yet.
bool is_same_file(std::string_view a, std::string_view b) {
    const auto first = file_identity(a);
    if (!first) return false;
    const auto second = file_identity(b);
    return second && first->dwVolumeSerialNumber == second->dwVolumeSerialNumber &&
           first->nFileIndexHigh == second->nFileIndexHigh &&
           first->nFileIndexLow == second->nFileIndexLow;
}

SystemResult<std::uint64_t> file_size(std::string_view path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(to_wide(path).c_str(), GetFileExInfoStandard, &data))
        return last_system_error();
    // The high half is widened before the shift, which would otherwise overflow 32 bits. High 1
    // and low 5 give 4294967301.
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

SystemResult<std::vector<std::string>> list_folder(std::string_view path) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(to_wide(join_path(path, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return last_system_error();
    std::vector<std::string> names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(from_wide(name));
    } while (FindNextFileW(search, &found));
    // The loop ends both at the end of the listing and on a real error, and only the last error
    // tells them apart. It is read before FindClose can change it.
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) return system_error(error);
    return names;
}

// Tries the deepest folder first and climbs only when its parent is missing. With only C:\a
// present, C:\a\b\c fails, the recursion makes C:\a\b, and the second attempt makes c. Folders
// made on the way stay when a later step fails.
std::optional<SystemError> create_folders(std::string_view path) {
    const std::wstring wide = to_wide(path);
    if (CreateDirectoryW(wide.c_str(), nullptr)) return std::nullopt;
    // Saved because the attribute query below may set its own error.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // A folder that is already there is a success, also when another process has just made it. A
    // file of that name is not, and the saved error is returned.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    if (error != ERROR_PATH_NOT_FOUND) return system_error(error);
    const auto parent = parent_path(path);
    // Ends the recursion where there is nothing further up to create.
    if (!parent || parent->empty() || *parent == path) return system_error(error);
    if (auto failure = create_folders(*parent)) return failure;
    if (CreateDirectoryW(wide.c_str(), nullptr)) return std::nullopt;
    const DWORD again = GetLastError();
    const DWORD now = GetFileAttributesW(wide.c_str());
    // Someone else may have made the folder between the two attempts, so its presence is checked
    // again.
    if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    return system_error(again);
}

std::optional<SystemError> delete_file(std::string_view path) {
    const std::wstring wide = to_wide(path);
    if (DeleteFileW(wide.c_str())) return std::nullopt;
    const DWORD error = GetLastError();
    // Only a denial can be cured by the fallbacks; a missing file, for one, is reported at once.
    if (error != ERROR_ACCESS_DENIED) return system_error(error);
    if (delete_through_handle(wide) || delete_read_only(wide)) return std::nullopt;
    // Reports the first denial, not whatever error the fallbacks left behind.
    return system_error(ERROR_ACCESS_DENIED);
}

std::optional<SystemError> remove_empty_folder(std::string_view path) {
    return failure_unless(RemoveDirectoryW(to_wide(path).c_str()));
}

std::optional<SystemError> rename_replacing(std::string_view from, std::string_view to) {
    // Without MOVEFILE_COPY_ALLOWED a file is not moved to another volume; the call fails instead.
    return failure_unless(
        MoveFileExW(to_wide(from).c_str(), to_wide(to).c_str(), MOVEFILE_REPLACE_EXISTING));
}

std::optional<SystemError> copy_file_replacing(std::string_view from, std::string_view to) {
    // The final FALSE lets the copy overwrite an existing file.
    return failure_unless(CopyFileW(to_wide(from).c_str(), to_wide(to).c_str(), FALSE));
}

SystemResult<std::string> read_whole_file(std::string_view path) {
    FileHandle file(CreateFileW(to_wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return last_system_error();
    std::string content;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                      nullptr)) {
            // The error is taken before the destructor of `file` closes the handle.
            return last_system_error();
        }
        // A successful read of zero bytes marks the end of the file; an empty file thus gives an
        // empty string.
        if (got == 0) return content;
        content.append(buffer.data(), got);
    }
}

struct OutputFile::Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

OutputFile::OutputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// The special members are defaulted here, where Handle is complete, because unique_ptr needs the
// full type to delete it.
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

SystemResult<OutputFile> OutputFile::create(std::string_view path) {
    // CREATE_ALWAYS empties an existing file at once, so its old content is lost even if no write
    // follows.
    HANDLE handle = CreateFileW(to_wide(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return last_system_error();
    auto owned = std::make_unique<Handle>();
    owned->handle = handle;
    return OutputFile(std::move(owned));
}

std::optional<SystemError> OutputFile::write(const void* data, std::size_t size) {
    // Covers both a moved-from object, whose pointer is null, and one already closed.
    if (!handle_ || handle_->handle == INVALID_HANDLE_VALUE)
        return system_error(ERROR_INVALID_HANDLE);
    return write_all(handle_->handle, data, size);
}

std::optional<SystemError> OutputFile::close() {
    if (!handle_ || handle_->handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const HANDLE handle = handle_->handle;
    // Marked invalid before closing, so the destructor does not close the handle again and a
    // second close() succeeds without doing anything.
    handle_->handle = INVALID_HANDLE_VALUE;
    return failure_unless(CloseHandle(handle));
}

}  // namespace kavrel
