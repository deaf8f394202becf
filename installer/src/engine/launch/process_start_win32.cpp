/*
 * Starts a process without waiting for it and finds the system and Windows folders. start_detached
 * builds a command line, lends the child inheritable copies of the standard handles, and drops its
 * own handles once the process exists. Both folder functions share one loop that grows its buffer
 * until the path fits.
 */
#include <windows.h>

#include <vector>

#include "engine/launch/process_start.hpp"
#include "engine/common/win32_text.hpp"

namespace kavrel {
namespace {

using FolderQuery = UINT(WINAPI*)(LPWSTR, UINT);

std::optional<std::string> folder_from(FolderQuery query) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const UINT length = query(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0) return std::nullopt;
        // A length below the buffer size is the path without its terminator; otherwise it is the
        // size required, and the query is repeated.
        if (length < buffer.size()) return from_wide(std::wstring_view(buffer.data(), length));
        buffer.resize(length + 1);
    }
}

// The caller's standard handles, duplicated so that the child can inherit them; closed when the
// value goes.
class InheritedStandardHandles {
  public:
    InheritedStandardHandles() {
        const DWORD kinds[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int i = 0; i < 3; ++i) {
            const HANDLE handle = GetStdHandle(kinds[i]);
            // A caller without a console or redirection may have no such handle; its slot stays
            // null and the child receives null.
            if (handle == nullptr || handle == INVALID_HANDLE_VALUE) continue;
            DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &handles_[i], 0, TRUE,
                            DUPLICATE_SAME_ACCESS);
        }
    }
    // A copy would close the same handles a second time.
    InheritedStandardHandles(const InheritedStandardHandles&) = delete;
    InheritedStandardHandles& operator=(const InheritedStandardHandles&) = delete;
    ~InheritedStandardHandles() {
        for (const HANDLE handle : handles_) {
            if (handle != nullptr) CloseHandle(handle);
        }
    }
    void fill(STARTUPINFOW& startup) const {
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = handles_[0];
        startup.hStdOutput = handles_[1];
        startup.hStdError = handles_[2];
    }

  private:
    HANDLE handles_[3] = {nullptr, nullptr, nullptr};
};

}  // namespace

bool start_detached(const ProcessStart& start) {
    const std::wstring program = to_wide(start.program);
    // The quotes keep a program path with spaces as a single first argument.
    std::wstring command_line = L"\"" + program + L"\"";
    if (!start.arguments.empty()) command_line += L" " + to_wide(start.arguments);
    std::optional<std::wstring> folder;
    if (start.working_folder) folder = to_wide(*start.working_folder);
    std::u16string environment = start.environment.value_or(std::u16string());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Must outlive the CreateProcessW call, which is when the child gets its own copies; the
    // destructor then closes ours on success and failure alike.
    const InheritedStandardHandles standard_handles;
    standard_handles.fill(startup);
    PROCESS_INFORMATION process{};
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (start.hidden ? CREATE_NO_WINDOW : 0);
    // The command line is passed as a writable buffer because CreateProcessW may modify it. Handle
    // inheritance must be TRUE for the standard handles to reach the child, and the Unicode flag
    // matches the UTF-16 environment block.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                        start.environment ? environment.data() : nullptr,
                        folder ? folder->c_str() : nullptr, &startup, &process)) {
        return false;
    }
    // Closing these handles does not end the process; keeping them would leak.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

std::optional<std::string> system_folder() { return folder_from(&GetSystemDirectoryW); }
std::optional<std::string> windows_folder() { return folder_from(&GetWindowsDirectoryW); }

}  // namespace kavrel
