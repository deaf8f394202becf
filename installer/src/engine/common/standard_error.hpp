#pragma once
// The program's standard error text. A program of the GUI subsystem has no console of its own:
// a standard error that the caller redirected is used as it is; otherwise the text goes to the
// parent's console, if any. Windows only.

#include <string_view>

namespace kavrel {

// Writes the UTF-8 text (line feeds included); a failure is dropped.
void write_standard_error(std::string_view text);

}  // namespace kavrel
