#include <windows.h>

#include "engine/files/file_system.hpp"
#include "engine/folders/install_folder.hpp"
#include "engine/install/install_step.hpp"
#include "engine/integration/integration.hpp"
#include "engine/launch/launch_program.hpp"
#include "engine/removal/removal_step.hpp"
#include "engine/common/standard_error.hpp"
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

    void write_standard_error(std::string_view text) override {
        kavrel::write_standard_error(text);
    }
};

}  // namespace

SetupSteps& windows_setup_steps() {
    static WindowsSetupSteps steps;
    return steps;
}

}  // namespace kavrel
