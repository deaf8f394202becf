#pragma once
// ImGui's texture ids carry the painter's: the number shifted up by one, the kind in bit 0.

#include <imgui.h>

#include "painter/toolkit_output.hpp"

namespace kavrel::shell {

inline ImTextureID to_imgui_texture_id(const painter::TextureId& id) {
    return id.number << 1 | (id.kind == painter::TextureId::Kind::user ? 1u : 0u);
}

inline painter::TextureId to_painter_texture_id(ImTextureID id) {
    return {(id & 1) != 0 ? painter::TextureId::Kind::user : painter::TextureId::Kind::managed,
            id >> 1};
}

}  // namespace kavrel::shell
