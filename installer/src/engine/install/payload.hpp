#pragma once
// The application package embedded in the executable at build time: one ZIP archive in the
// read-only data, read in place (never copied). Windows build only.

#include <cstdint>
#include <span>

namespace kavrel {

extern const std::span<const std::uint8_t> PAYLOAD;

}  // namespace kavrel
