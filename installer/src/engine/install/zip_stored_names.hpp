#pragma once
// The entry names exactly as a ZIP archive's central directory stores them, with their length.
// libzip hands names out as C strings, which end at a NUL; this view keeps what follows it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kavrel {

// The stored names in directory order; none when the directory cannot be walked.
std::optional<std::vector<std::string_view>> zip_stored_names(
    std::span<const std::uint8_t> archive);

}  // namespace kavrel
