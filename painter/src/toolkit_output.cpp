/*
 * Writes a texture id as text for logs and labels, such as Managed(3) or User(7).
 */
#include "painter/toolkit_output.hpp"

#include <fmt/format.h>

namespace kavrel::painter {

std::string debug_text(const TextureId& id) {
    return fmt::format("{}({})", id.kind == TextureId::Kind::managed ? "Managed" : "User",
                       id.number);
}

}  // namespace kavrel::painter
