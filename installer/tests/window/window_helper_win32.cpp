// The window test's own Windows helper, run under the same Wine prefix as the setup window:
//   window_helper hold PATH    holds the file open without sharing; writes "held" and keeps it
//                              until its standard input ends
//   window_helper close TITLE  asks the top-level window of that title to close, as its close
//                              button does
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "setup_process.hpp"

namespace {

int hold(const wchar_t* path) {
    kavrel::e2e::HeldFile file(path, 0);
    if (!file.held()) {
        std::fprintf(stderr, "cannot open the file: error %lu\n", GetLastError());
        return 1;
    }
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    char buffer[64];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0) {
    }
    return 0;
}

int close_window(const wchar_t* title) {
    HWND window = FindWindowW(nullptr, title);
    if (window == nullptr) {
        std::fputs("no such window\n", stderr);
        return 1;
    }
    return PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"hold") == 0) return hold(argv[2]);
    if (argc == 3 && std::wcscmp(argv[1], L"close") == 0) return close_window(argv[2]);
    std::fputs("usage: window_helper hold PATH | close TITLE\n", stderr);
    return 2;
}
