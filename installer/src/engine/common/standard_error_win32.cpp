/*
 * Tries the process's own standard error handle first and the parent's console second; write_text
 * then picks the encoding by the handle's kind.
 */
#include "engine/common/standard_error.hpp"

#include <windows.h>

#include <algorithm>

#include "engine/common/win32_text.hpp"

namespace kavrel {
namespace {

void write_all(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        // Capped at 1 MiB so that the size fits a DWORD: 2.5 MiB takes at least three writes.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        // A successful write of zero bytes also ends the loop, which could otherwise spin forever.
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

}  // namespace

void write_standard_error(std::string_view text) {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    // GetStdHandle gives null when no handle is set and INVALID_HANDLE_VALUE on failure.
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        GetFileType(handle) != FILE_TYPE_UNKNOWN) {
        write_text(handle, text);
        return;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // Read access matters although nothing is read: GetConsoleMode in write_text needs it to
    // recognize the console.
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    write_text(console, text);
    CloseHandle(console);
}

}  // namespace kavrel
