#pragma once
// The toolkit's live textures and their pending changes. ImGui has no texture deltas, so the
// shell keeps every live texture's pixels here and hands the painter whole images, partial
// updates and frees, in the order they happened.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "painter/painter.hpp"
#include "painter/toolkit_output.hpp"

namespace kavrel::shell {

// Premultiplied pixels from 8-bit RGBA bytes without alpha multiplied in (rows from the top);
// nothing when the byte count is not width × height × 4.
std::optional<painter::ColorImage> premultiplied_image(std::span<const std::uint8_t> rgba,
                                                       std::size_t width, std::size_t height);

// White with the coverage as alpha, premultiplied: how the font atlas reaches the painter.
painter::ColorImage coverage_image(std::span<const std::uint8_t> alpha, std::size_t width,
                                   std::size_t height);

class TextureStore {
  public:
    // A fresh managed id; the texture exists once set() gives it an image.
    painter::TextureId allocate();
    // Replaces the whole image (premultiplied pixels) and its options.
    void set(const painter::TextureId& id, painter::ColorImage image,
             const painter::TextureOptions& options);
    // Writes `patch` at (x, y) of a live texture; an error text when the id is not live or the
    // patch does not fit inside the image.
    std::optional<std::string> update(const painter::TextureId& id, std::array<std::size_t, 2> pos,
                                      painter::ColorImage patch);
    // Frees a texture; its pending images are not sent.
    void free(const painter::TextureId& id);
    // After the device was replaced: every live texture goes out whole again with the next
    // changes, in place of what was pending for it.
    void resend_all();
    // The live textures with partial updates pending go out whole instead, for a renderer that
    // has none of them yet.
    void resend_updated();
    // Adds the pending changes after those `changes` still holds, leaving none here; a whole
    // image or a free replaces what `changes` held for its texture.
    void move_changes_into(painter::TextureChanges& changes);

    // The current pixels of a live texture, or null.
    const painter::ColorImage* image(const painter::TextureId& id) const;

  private:
    struct Live {
        painter::ColorImage image;
        painter::TextureOptions options;
    };
    void drop_pending(const painter::TextureId& id);
    void queue(const painter::TextureId& id, painter::ImageDelta delta);

    std::uint64_t next_number_ = 0;
    std::unordered_map<painter::TextureId, Live> live_;
    // Images in the order they happened, per texture; frees.
    std::vector<std::pair<painter::TextureId, std::vector<painter::ImageDelta>>> pending_set_;
    std::vector<painter::TextureId> pending_free_;
};

}  // namespace kavrel::shell
