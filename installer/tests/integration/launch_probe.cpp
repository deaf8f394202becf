// Stands in for the application in the launch tests: writes its current folder and its command
// line, one a line, into "sonda.txt" beside itself.
#include <windows.h>

#include <string>

int wmain() {
    wchar_t module[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring report(module, length);
    report = report.substr(0, report.find_last_of(L'\\') + 1) + L"sonda.txt";
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    const std::wstring text = std::wstring(folder) + L"\n" + GetCommandLineW() + L"\n";
    HANDLE file = CreateFileW((report + L".tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written,
              nullptr);
    CloseHandle(file);
    MoveFileW((report + L".tmp").c_str(), report.c_str());  // whole or not at all
    return 0;
}
