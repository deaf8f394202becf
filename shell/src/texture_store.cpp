/*
 * Keeps a copy of each live texture beside a queue of changes for the painter, so that the images
 * can be sent again to a new device. set() and update() write to both; free() removes the copy and
 * queues the removal. Before a paint call move_changes_into() empties the queue into the painter's
 * changes. An id with queued images is always live, and a whole image comes first in its list.
 */
#include "texture_store.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "premultiplied_color.hpp"

namespace kavrel::shell {

std::optional<painter::ColorImage> premultiplied_image(std::span<const std::uint8_t> rgba,
                                                       std::size_t width, std::size_t height) {
    // The remainder needs its own check: 17 bytes for a 2×2 image pass the division, as 17 / 4 is
    // 4, but leave one byte over.
    if (rgba.size() / 4 != width * height || rgba.size() % 4 != 0) return std::nullopt;
    painter::ColorImage image{width, height, {}};
    image.pixels.reserve(width * height);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        image.pixels.push_back(premultiplied(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]));
    }
    return image;
}

// Premultiplied white equals its alpha in every channel, so a coverage of 128 becomes four times
// 128. The span must hold width × height values.
painter::ColorImage coverage_image(std::span<const std::uint8_t> alpha, std::size_t width,
                                   std::size_t height) {
    painter::ColorImage image{width, height, {}};
    image.pixels.reserve(alpha.size());
    for (std::uint8_t a : alpha) image.pixels.push_back({a, a, a, a});
    return image;
}

// Numbers only go up, so a freed texture's id is not handed out again.
painter::TextureId TextureStore::allocate() {
    return {painter::TextureId::Kind::managed, next_number_++};
}

void TextureStore::set(const painter::TextureId& id, painter::ColorImage image,
                       const painter::TextureOptions& options) {
    // The kept image is a copy; the original moves into the queue.
    live_[id] = {image, options};
    queue(id, {std::move(image), options, std::nullopt});
}

std::optional<std::string> TextureStore::update(const painter::TextureId& id,
                                                std::array<std::size_t, 2> pos,
                                                painter::ColorImage patch) {
    auto found = live_.find(id);
    if (found == live_.end()) return fmt::format("texture {} is not loaded", debug_text(id));
    painter::ColorImage& image = found->second.image;
    const auto [x, y] = pos;
    // Each offset is checked before it is subtracted, so the unsigned difference cannot wrap. In
    // an image 8 wide, a patch 3 wide at x = 6 fails because only 2 columns remain.
    if (patch.pixels.size() != patch.width * patch.height || x > image.width ||
        patch.width > image.width - x || y > image.height || patch.height > image.height - y) {
        return fmt::format("a {}×{} update at ({}, {}) does not fit texture {} of {}×{}",
                           patch.width, patch.height, x, y, debug_text(id), image.width,
                           image.height);
    }
    // Patches the kept copy too, so that a later resend includes the update. With an image 8 wide
    // and a patch at (2, 3), row 1 lands at index 4 × 8 + 2 = 34.
    for (std::size_t row = 0; row < patch.height; ++row) {
        std::copy_n(
            patch.pixels.begin() + static_cast<std::ptrdiff_t>(row * patch.width), patch.width,
            image.pixels.begin() + static_cast<std::ptrdiff_t>((y + row) * image.width + x));
    }
    queue(id, {std::move(patch), found->second.options, pos});
    return std::nullopt;
}

void TextureStore::free(const painter::TextureId& id) {
    // An unknown id, or one freed already, queues nothing.
    if (live_.erase(id) == 0) return;
    drop_pending(id);
    pending_free_.push_back(id);
}

// The kept copies already contain the queued patches, so whole images can replace these.
void TextureStore::resend_all() {
    for (const auto& [id, live] : live_) {
        drop_pending(id);
        queue(id, {live.image, live.options, std::nullopt});
    }
}

// Turns queued patches into whole images, which then replace what the handover still holds for
// those textures. Entries without a patch are whole already.
void TextureStore::resend_updated() {
    for (auto& [id, deltas] : pending_set_) {
        if (std::ranges::none_of(deltas, [](const auto& delta) { return delta.pos.has_value(); })) {
            continue;
        }
        const Live& live = live_.at(id);
        deltas = {{live.image, live.options, std::nullopt}};
    }
}

void TextureStore::move_changes_into(painter::TextureChanges& changes) {
    for (auto& [id, deltas] : pending_set_) {
        auto& target = changes.set[id];
        // A whole image makes the changes still there before it pointless, as in queue().
        if (!deltas.front().pos) target.clear();
        std::move(deltas.begin(), deltas.end(), std::back_inserter(target));
    }
    pending_set_.clear();
    // Removals come last and drop images still waiting for the same id, so the painter is not
    // given an image for a texture it is to free.
    for (const painter::TextureId& id : pending_free_) {
        changes.set.erase(id);
        changes.free.insert(id);
    }
    pending_free_.clear();
}

// Null for a texture that is not live; otherwise points to the store's own copy.
const painter::ColorImage* TextureStore::image(const painter::TextureId& id) const {
    auto found = live_.find(id);
    return found == live_.end() ? nullptr : &found->second.image;
}

void TextureStore::drop_pending(const painter::TextureId& id) {
    std::erase_if(pending_set_, [&](const auto& entry) { return entry.first == id; });
}

void TextureStore::queue(const painter::TextureId& id, painter::ImageDelta delta) {
    // A whole image makes the changes queued before it pointless.
    if (!delta.pos) drop_pending(id);
    auto entry = std::ranges::find_if(pending_set_, [&](const auto& e) { return e.first == id; });
    if (entry == pending_set_.end()) {
        pending_set_.push_back({id, {}});
        entry = std::prev(pending_set_.end());
    }
    entry->second.push_back(std::move(delta));
}

}  // namespace kavrel::shell
