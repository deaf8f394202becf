/*
 * Asks Windows for the user's folders and returns them as narrow strings, turning failures into an
 * empty optional.
 */
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "engine/folders/known_folders.hpp"
#include "engine/common/win32_text.hpp"

namespace kavrel {

std::optional<std::string> known_folder_path(KnownFolder folder) {
    const KNOWNFOLDERID* id = &FOLDERID_LocalAppData;
    if (folder == KnownFolder::RoamingAppData) id = &FOLDERID_RoamingAppData;
    if (folder == KnownFolder::Desktop) id = &FOLDERID_Desktop;
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(*id, KF_FLAG_DEFAULT, nullptr, &path);
    std::optional<std::string> answer;
    if (result == S_OK && path != nullptr) answer = from_wide(path);
    CoTaskMemFree(path);  // released whether or not the call succeeded
    return answer;
}

std::optional<std::string> temp_folder_path() {
    using GetTempPath2Function = DWORD(WINAPI*)(DWORD, LPWSTR);
    // Looked up at run time, because a direct import would keep the program from starting on
    // systems without GetTempPath2W.
    auto get_temp_path = reinterpret_cast<GetTempPath2Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
    if (get_temp_path == nullptr) get_temp_path = &GetTempPathW;
    wchar_t buffer[MAX_PATH + 2];
    const DWORD length = get_temp_path(MAX_PATH + 2, buffer);
    // On success the length leaves out the terminator, so at most 261 fits the 262-character
    // buffer; a larger value is the size needed.
    if (length == 0 || length > MAX_PATH + 1) return std::nullopt;
    return from_wide(std::wstring_view(buffer, length));
}

}  // namespace kavrel
