#pragma once
// The window bench's variants of the mesh stages (shaders/mesh_variant.*), compiled at build
// time; every fragment variant's entry point is "fs_main_gamma_framebuffer", the vertex one's
// "vs_main".

#include <span>

namespace kavrel::painter {

extern const std::span<const unsigned char> variant_vs_word;     // as the product's
extern const std::span<const unsigned char> variant_vs_unorm;    // colour as four unorm bytes
extern const std::span<const unsigned char> variant_fs_copy;     // as the product's
extern const std::span<const unsigned char> variant_fs_earlier;  // the earlier filtering path
extern const std::span<const unsigned char> variant_fs_hoisted;
extern const std::span<const unsigned char> variant_fs_no_predictable;
extern const std::span<const unsigned char> variant_fs_clamp_only;
extern const std::span<const unsigned char> variant_fs_no_dithering;
extern const std::span<const unsigned char> variant_fs_sample_only;

}  // namespace kavrel::painter
