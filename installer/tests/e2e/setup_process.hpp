#pragma once
// Runs the setup program as a child process and inspects what it leaves in the Wine user's
// profile: files, registry values and shell links. Windows only.

#include <windows.h>
#include <shlobj.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavrel::e2e {

// Where the programs under test are, from the test's command line.
struct E2eConfig {
    std::wstring setup;     // the product, with the demonstration package
    std::wstring variants;  // folder of setup programs built with test packages ("setup-NAME.exe")
    std::wstring links;     // folder where written shortcuts are copied for the host-side lnkinfo check
};
const E2eConfig& config();
inline std::wstring variant(const wchar_t* name) { return config().variants + L"\\setup-" + name + L".exe"; }

// Polls the condition until it holds or the time is up.
bool wait_until(const std::function<bool()>& condition, std::chrono::seconds limit);

// Holds a file open in this process with the given share mode until it goes.
class HeldFile {
public:
    HeldFile(const std::wstring& path, DWORD share)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() { release(); }
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release() {
        if (held()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

struct ProcessResult {
    DWORD exit_code = 0;
    std::string standard_error;  // bytes as written
};

// Runs the program with the arguments (quoted as needed) and extra environment variables,
// waiting for it to end.
ProcessResult run_program(const std::wstring& program, const std::vector<std::wstring>& arguments,
                          const std::vector<std::pair<std::wstring, std::wstring>>& environment = {});

std::wstring known_folder(const KNOWNFOLDERID& id);
std::wstring default_install_folder();
std::wstring start_menu_shortcut(const std::wstring& display_name);
std::wstring desktop_shortcut(const std::wstring& display_name);

bool exists(const std::wstring& path);
std::string read_file(const std::wstring& path);
void write_file(const std::wstring& path, const std::string& bytes);
void delete_tree(const std::wstring& path);
std::wstring temp_folder(const std::wstring& name);

// A registry value under HKEY_CURRENT_USER: type and raw bytes; none when absent.
struct RegistryValue {
    DWORD type = 0;
    std::vector<BYTE> data;
    std::wstring text() const;  // REG_SZ data without its terminating NUL
    DWORD dword() const;
};
std::optional<RegistryValue> registry_value(const std::wstring& key, const std::wstring& name);
bool registry_key_exists(const std::wstring& key);
void set_registry_text(const std::wstring& key, const std::wstring& name, const std::wstring& text);
void delete_registry_tree(const std::wstring& key);

// What the system's own shell-link reader finds in a .lnk file.
struct ShellLink {
    std::wstring target;
    std::wstring working_folder;
    std::wstring icon_location;
    int icon_index = -1;
};
std::optional<ShellLink> read_shell_link(const std::wstring& path);

// Removes every trace of an installation from the profile (files, shortcuts, registry keys).
void remove_all_traces();

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);

}  // namespace kavrel::e2e
