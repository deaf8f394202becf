#include "arguments.hpp"

#include <algorithm>

namespace kavrel {

bool has_switch(const Arguments& arguments, std::string_view name) {
    return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
}

std::optional<std::string> switch_value(const Arguments& arguments, std::string_view name) {
    const auto found = std::find(arguments.begin(), arguments.end(), name);
    if (found == arguments.end() || std::next(found) == arguments.end()) return std::nullopt;
    return *std::next(found);
}

bool removal_mode(const Arguments& arguments) { return has_switch(arguments, "--desinstalar"); }

}  // namespace kavrel
