// Stand-in for one of the application's libraries in the demonstration package.
#include <windows.h>

extern "C" __declspec(dllexport) int kavrel_library_version() { return 603; }

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
