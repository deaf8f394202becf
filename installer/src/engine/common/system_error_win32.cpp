/*
 * Looks up the system's text for a Win32 error code and returns both as a SystemError in UTF-8.
 */
#include <windows.h>

#include "engine/common/system_error.hpp"
#include "engine/common/win32_text.hpp"

namespace kavrel {

SystemError system_error(std::uint32_t code) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, hence the pointer to a pointer and the LocalFree below.
    // Inserts such as %1 stay as text, since no arguments are passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length > 0 && buffer != nullptr) text.assign(buffer, length);
    if (buffer != nullptr) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    if (text.empty()) text = L"Unknown error";
    return SystemError{code, from_wide(text)};
}

SystemError last_system_error() { return system_error(GetLastError()); }

}  // namespace kavrel
