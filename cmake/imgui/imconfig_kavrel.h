#pragma once
// Our build of Dear ImGui: 32-bit indices (the painter draws with 32-bit index buffers), texture
// ids that carry the painter's texture numbers, and none of the deprecated API.

#include <cstdint>

#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS
#define ImDrawIdx unsigned int
#define ImTextureID std::uint64_t
