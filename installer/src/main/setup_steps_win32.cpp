#include <windows.h>

#include "engine/files/file_system.hpp"
#include "engine/folders/install_folder.hpp"
#include "engine/install/install_step.hpp"
#include "engine/integration/integration.hpp"
#include "engine/launch/launch_program.hpp"
#include "engine/removal/removal_step.hpp"
#include "engine/common/win32_text.hpp"
#include "setup_steps.hpp"

namespace kavrel {
namespace {

void write_all(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return;
        bytes.remove_prefix(written);
    }
}

// A console gets the text as UTF-16, anything else (a pipe, a file) the UTF-8 bytes.
void write_text(HANDLE handle, std::string_view text) {
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = to_wide(text);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    write_all(handle, text);
}

class WindowsSetupSteps final : public SetupSteps {
public:
    std::string default_install_folder() override { return kavrel::default_install_folder(); }
    std::string absolute_folder(std::string folder) override { return absolute_path(folder); }

    bool package_is_usable() override { return kavrel::package_is_usable(); }
    StepResult remove_own_installation(SelfDelete self_delete) override {
        return kavrel::remove_own_installation(self_delete);
    }
    void schedule_self_delete() override { schedule_own_self_delete(); }
    bool desktop_shortcut_exists() override { return kavrel::desktop_shortcut_exists(); }
    StepResult run_install(const std::string& folder, bool create_desktop_shortcut,
                           const ProgressCallback& progress) override {
        return kavrel::run_install(folder, create_desktop_shortcut, progress);
    }
    void launch_program(const std::string& folder) override { kavrel::launch_program(folder); }

    void pause(std::chrono::milliseconds duration) override {
        Sleep(static_cast<DWORD>(duration.count()));
    }

    void write_result_file(const std::string& path, std::string_view content) override {
        HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        write_all(file, content);
        CloseHandle(file);
    }

    // A program of the GUI subsystem has no console of its own: a standard error that the caller
    // redirected is used as it is; otherwise the text goes to the parent's console, if any.
    void write_standard_error(std::string_view text) override {
        HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
            GetFileType(handle) != FILE_TYPE_UNKNOWN) {
            write_text(handle, text);
            return;
        }
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
        HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE) return;
        write_text(console, text);
        CloseHandle(console);
    }
};

}  // namespace

SetupSteps& windows_setup_steps() {
    static WindowsSetupSteps steps;
    return steps;
}

}  // namespace kavrel
