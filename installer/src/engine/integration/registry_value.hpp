#pragma once
// One named registry value to write: text (REG_SZ) or a number (REG_DWORD).

#include <cstdint>
#include <string>
#include <variant>

namespace kavrel {

struct RegistryValue {
    std::string name;  // empty: the key's unnamed value
    std::variant<std::string, std::uint32_t> data;
};

}  // namespace kavrel
