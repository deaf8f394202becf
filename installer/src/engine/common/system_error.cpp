/*
 * Formats a system failure for display; code 5 ends in "(os error 5)".
 */
#include "engine/common/system_error.hpp"

#include <fmt/format.h>

namespace kavrel {

std::string system_error_text(const SystemError& error) {
    return fmt::format("{} (os error {})", error.message, error.code);
}

}  // namespace kavrel
