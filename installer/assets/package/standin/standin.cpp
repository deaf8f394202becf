// Stand-in for the application's programs in the demonstration package: it shows which version
// and folder it runs from. With KAVREL_ATELO_REGISTRO set it appends its path, current folder and
// command line to that file instead, so that tests can see it start.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t module[32768];
    const DWORD length = GetModuleFileNameW(nullptr, module, 32768);
    wchar_t current[32768];
    GetCurrentDirectoryW(32768, current);
    std::wstring record = std::wstring(module, length) + L"|" + current + L"|" + GetCommandLineW() + L"\n";

    wchar_t log_path[32768];
    if (GetEnvironmentVariableW(L"KAVREL_ATELO_REGISTRO", log_path, 32768) > 0) {
        HANDLE file = CreateFileW(log_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const int bytes = WideCharToMultiByte(CP_UTF8, 0, record.c_str(), -1, nullptr, 0, nullptr, nullptr);
            std::string utf8(static_cast<std::size_t>(bytes), '\0');
            WideCharToMultiByte(CP_UTF8, 0, record.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
            DWORD written = 0;
            WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size() - 1), &written, nullptr);
            CloseHandle(file);
        }
        return 0;
    }
    std::wstring text = L"Kavrel Plenara " KAVREL_VERSION_TEXT L"\n\nPasta: " + std::wstring(current) +
                        L"\nPrograma: " + std::wstring(module, length);
    MessageBoxW(nullptr, text.c_str(), L"Kavrel Plenara", MB_OK | MB_ICONINFORMATION);
    return 0;
}
