/*
 * Gives Windows tests a folder of their own and small helpers for the files in it. TestFolder
 * creates the folder when it is built and removes it when it goes, while HeldFile keeps a file
 * open so that a test can see how other code copes with the sharing. The free functions write,
 * read and look up files by UTF-8 path, converting to UTF-16 at each system call.
 */
#pragma once
// A fresh folder under the Windows temporary folder for one test, removed with its content.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/paths/path_rules.hpp"
#include "engine/common/win32_text.hpp"
#include "../common/remove_tree_win32.hpp"

namespace kavrel::testing {

class TestFolder {
  public:
    TestFolder() {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        // Null outside a running test, so a TestFolder may be built only inside a test or as a
        // member of its fixture.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite, test and process id keep parallel runs apart, as in
        // "kavrel-Payload-OpensAfresh-1234".
        path_ = join_path(from_wide(temp), std::string("kavrel-") + test->test_suite_name() + "-" +
                                               test->name() + "-" +
                                               std::to_string(GetCurrentProcessId()));
        // Process ids are reused, so a folder left by an interrupted run may already bear this
        // name.
        remove();
        CreateDirectoryW(to_wide(path_).c_str(), nullptr);
    }
    ~TestFolder() { remove(); }

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return join_path(path_, name); }

  private:
    void remove() const { remove_tree(to_wide(path_)); }

    std::string path_;
};

// A handle to an existing file, opened with the given sharing, closed when the value goes.
class HeldFile {
  public:
    // A failed open is not reported here; callers ask valid(). With `share` 0, other attempts to
    // open the file fail for as long as this one is held.
    HeldFile(const std::string& path, DWORD share, DWORD access = GENERIC_READ)
        : handle_(CreateFileW(to_wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldFile() { close(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return handle_; }
    void close() {
        if (valid()) CloseHandle(handle_);
        // Resetting the handle makes a second close() harmless, including the one in the
        // destructor.
        handle_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE handle_;
};

inline void write_text(const std::string& path, std::string_view text) {
    HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // A fatal assertion returns from this function only, so the calling test goes on after the
    // failure is recorded.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

inline std::string read_text(const std::string& path) {
    HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    // A successful read of zero bytes marks the end of the file.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

// True for folders as well as files.
inline bool exists(const std::string& path) {
    return GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace kavrel::testing
