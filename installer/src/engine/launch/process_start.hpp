#pragma once
// Starting a program and letting it run on its own. Windows only (process_start_win32.cpp),
// except the argument quoting.

#include <optional>
#include <string>
#include <string_view>

namespace kavrel {

// An argument quoted by the usual command-line rules: as it is unless it is empty or holds a
// space, a tab or a quotation mark; else in quotation marks, with backslashes doubled before a
// quotation mark and at the end.
std::string quote_argument(std::string_view argument);

struct ProcessStart {
    std::string program;                        // full path, used without a search
    std::string arguments;                      // put on the command line raw, after a space
    std::optional<std::string> working_folder;  // none: the caller's
    std::optional<std::u16string> environment;  // a whole block; none: the caller's
    bool hidden = false;                        // CREATE_NO_WINDOW
};

// Starts the program ("<program>" <arguments>) and closes its handles at once; false when it
// cannot be started.
bool start_detached(const ProcessStart& start);

// The system folder (GetSystemDirectoryW) and the Windows folder (GetWindowsDirectoryW); none
// when the system cannot tell.
std::optional<std::string> system_folder();
std::optional<std::string> windows_folder();

}  // namespace kavrel
