/*
 * Chooses the message for a file that could not be written: a request to close the program when
 * is_in_use recognises the code, otherwise the system's own text.
 */
#include "engine/files/file_error.hpp"

#include <fmt/format.h>

namespace kavrel {
namespace {

// Win32 error codes. The host build translates errno values to the same numbers, for example EBUSY
// to 170, so this rule serves both platforms.
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kSharingViolation = 32;
constexpr std::uint32_t kLockViolation = 33;
constexpr std::uint32_t kBusy = 170;

}  // namespace

bool is_in_use(const SystemError& failure) {
    switch (failure.code) {
        case kAccessDenied:
        case kSharingViolation:
        case kLockViolation:
        case kBusy:
            return true;
        default:
            return false;
    }
}

std::string file_error_text(std::string_view path, const SystemError& failure) {
    if (is_in_use(failure)) {
        return fmt::format("{} está em uso. Feche o {} e tente de novo.", path, "Kavrel Plenara");
    }
    return fmt::format("não foi possível gravar {}: {}", path, system_error_text(failure));
}

}  // namespace kavrel
