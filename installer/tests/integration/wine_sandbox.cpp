/*
 * Holds the tools shared by the tests that run under Wine: clearing the integration, making files,
 * reading and writing raw registry values, running host programs and waiting for a condition.
 * Registry access stays under HKEY_CURRENT_USER, and UTF-8 paths and names are turned into wide
 * text for the Win32 calls. run_host_command builds on the others: host_path translates its file
 * names for the shell, and eventually waits for the output.
 */
#include "wine_sandbox.hpp"

#include <gtest/gtest.h>

#include "engine/integration/file_associations.hpp"
#include "engine/folders/install_folder.hpp"
#include "engine/paths/path_rules.hpp"
#include "engine/integration/shortcut_paths.hpp"
#include "engine/integration/uninstall_entry.hpp"
#include "engine/common/win32_text.hpp"

namespace kavrel::testing {

// Results are ignored because a missing key or shortcut is the normal case, which lets fixtures
// call this both before and after a test.
void clear_integration() {
    RegDeleteTreeW(HKEY_CURRENT_USER, to_wide(kUninstallKey).c_str());
    for (const auto key :
         {kProjectClass, kCorelDrawClass, kProjectExtension, std::string_view(".cdr")}) {
        // Deletes the user's whole key, so anything else stored under ".cdr" there goes too.
        RegDeleteTreeW(HKEY_CURRENT_USER, to_wide(join_path(kClassesKey, key)).c_str());
    }
    for (const auto name : {kDisplayName, kEarlierDisplayName}) {
        const ShortcutPaths paths = shortcut_paths(name);
        if (paths.start_menu) DeleteFileW(to_wide(*paths.start_menu).c_str());
        if (paths.desktop) DeleteFileW(to_wide(*paths.desktop).c_str());
    }
}

void make_file(const std::string& path, std::string_view bytes) {
    if (const auto parent = parent_path(path)) {
        const auto components = path_components(*parent);
        std::string partial;
        // CreateDirectoryW creates just the last folder of a path, so the path grows one component
        // at a time. The root adds a bare "\", turning "C:" into "C:\" before the first folder
        // name.
        for (const auto& component : components) {
            partial = component.kind == PathComponent::Kind::Root
                          ? partial + "\\"
                          : join_path(partial, component.text);
            // Fails for folders that already exist, which is expected; a real failure shows when
            // the file is written.
            CreateDirectoryW(to_wide(partial).c_str(), nullptr);
        }
    }
    write_text(path, bytes);
}

std::optional<RawValue> raw_value(const std::string& key, const std::string& name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, to_wide(key).c_str(), 0, KEY_READ, &handle) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    RawValue value;
    DWORD size = 0;
    const std::wstring wide_name = to_wide(name);
    // The first call has no buffer and asks for the type and size; the second one fetches the
    // bytes. They are kept as stored, with any terminating NUL.
    LSTATUS status =
        RegQueryValueExW(handle, wide_name.c_str(), nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.data.resize(size);
        status = RegQueryValueExW(handle, wide_name.c_str(), nullptr, &value.type,
                                  reinterpret_cast<BYTE*>(value.data.data()), &size);
        value.data.resize(size);
    }
    // Closed before the status is looked at, so that the failure path does not leak the key.
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
}

bool key_exists(const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, to_wide(key).c_str(), 0, KEY_READ, &handle) !=
        ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(handle);
    return true;
}

void set_raw_value(const std::string& key, const std::string& name, DWORD type,
                   std::string_view data) {
    HKEY handle = nullptr;
    // Opens the key or creates it if missing. ASSERT_EQ needs a function returning void, which is
    // why this one reports nothing to its caller.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, to_wide(key).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(
        RegSetValueExW(handle, to_wide(name).c_str(), 0, type,
                       reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size())),
        ERROR_SUCCESS);
    RegCloseKey(handle);
}

std::string host_path(const std::string& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    // Wine exports this function and Windows does not, so outside Wine the lookup gives null and
    // the result is an empty string.
    const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name == nullptr) return std::string();
    char* name = unix_name(to_wide(path).c_str());
    if (name == nullptr) return std::string();
    std::string result = name;
    // Wine allocates the name on the process heap and leaves it to the caller, so it is copied
    // first and then freed.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

std::string run_host_command(const std::string& command, const std::string& scratch_folder) {
    const std::string output = join_path(scratch_folder, "saida.txt");
    const std::string partial = host_path(output) + ".parcial";
    // Wine may report a host process as ended before it is: the output appears whole, by a rename.
    const std::string script =
        command + " > '" + partial + "' 2>&1; mv '" + partial + "' '" + host_path(output) + "'";
    // The script sits inside double quotes, so the command may use single quotes but not double
    // ones.
    std::wstring line = L"/bin/sh -c \"" + to_wide(script) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to its command line, hence the modifiable buffer from line.data().
    if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return "could not start /bin/sh";
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Waits for the file and not for the process, so scratch_folder must not already hold a
    // "saida.txt", which would be taken for the new output.
    if (!eventually(30, exists, output)) return "no output from the host command";
    return read_text(output);
}

// Tries ten times a second, so 15 seconds means 150 tries. The check after the loop covers the
// last pause and makes 0 seconds a single try.
bool eventually(int seconds, bool (*condition)(const std::string&), const std::string& path) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (condition(path)) return true;
        Sleep(100);
    }
    return condition(path);
}

}  // namespace kavrel::testing
