#pragma once
// The process's arguments and how a switch is found among them: whole, case-sensitive matches over
// the whole list (the program's path included); a value is the argument after the first match.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

using Arguments = std::vector<std::string>;

// True when some argument equals the switch exactly.
bool has_switch(const Arguments& arguments, std::string_view name);

// The argument after the switch's first occurrence; none when the switch is absent or last.
std::optional<std::string> switch_value(const Arguments& arguments, std::string_view name);

// True when some argument equals "--desinstalar".
bool removal_mode(const Arguments& arguments);

}  // namespace kavrel
