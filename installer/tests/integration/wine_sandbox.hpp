#pragma once
// Helpers of the Wine tests beside the test folder: the integration's registry keys and shortcuts
// cleared before and after, raw registry reads, and host tools run from Wine.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "../install/win32_test_folder.hpp"

namespace kavrel::testing {

// Deletes the uninstall key, the class keys and every shortcut of both display names.
void clear_integration();

// Creates the file (and its folders) with the bytes.
void make_file(const std::string& path, std::string_view bytes = "x");

struct RawValue {
    DWORD type = 0;
    std::string data;
};
// A value of a key under HKEY_CURRENT_USER as the registry holds it; none when absent.
std::optional<RawValue> raw_value(const std::string& key, const std::string& name);
bool key_exists(const std::string& key);
// Writes a value under HKEY_CURRENT_USER, creating the key.
void set_raw_value(const std::string& key, const std::string& name, DWORD type,
                   std::string_view data);

// Runs a shell command line of the host (through /bin/sh) and returns its output, which passes
// through a file in `scratch_folder`.
std::string run_host_command(const std::string& command, const std::string& scratch_folder);
// The host's path for a Windows path.
std::string host_path(const std::string& path);

// Waits up to `seconds` for the condition, polling.
bool eventually(int seconds, bool (*condition)(const std::string&), const std::string& path);

}  // namespace kavrel::testing
