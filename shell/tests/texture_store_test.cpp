/*
 * Covers the conversion of bytes to premultiplied pixels and the changes a TextureStore hands to
 * the painter. The store tests call set(), update(), free() or resend_all(), drain the queue with
 * take_changes() and compare the deltas; some also read the stored pixels through image().
 * Draining stands for the painter taking a frame's changes, so a later drain shows only what
 * happened since.
 */
#include "texture_store.hpp"

#include <gtest/gtest.h>

namespace kavrel::shell {
namespace {

using painter::Color32;
using painter::ColorImage;

ColorImage filled(std::size_t width, std::size_t height, Color32 color) {
    return {width, height, std::vector<Color32>(width * height, color)};
}

painter::TextureChanges take_changes(TextureStore& store) {
    painter::TextureChanges changes;
    store.move_changes_into(changes);
    return changes;
}

TEST(Premultiplication, MultipliesEachChannelByAlphaRounded) {
    struct Case {
        std::array<std::uint8_t, 4> rgba;
        Color32 expected;
    };
    // Rounding is to the nearest value: 1 × 128 / 255 = 0.50 goes up to 1, and with alpha 1, 200
    // gives 0.78 and so 1, while 100 gives 0.39 and so 0. With alpha 0 the colour is lost
    // entirely.
    const Case cases[] = {
        {{255, 255, 255, 255}, {255, 255, 255, 255}}, {{255, 128, 0, 0}, {0, 0, 0, 0}},
        {{255, 128, 1, 128}, {128, 64, 1, 128}},      {{200, 100, 50, 1}, {1, 0, 0, 1}},
        {{10, 20, 30, 254}, {10, 20, 30, 254}},
    };
    for (const Case& c : cases) {
        auto image = premultiplied_image(c.rgba, 1, 1);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixels[0], c.expected) << int(c.rgba[0]) << "," << int(c.rgba[1]) << ","
                                                << int(c.rgba[2]) << "," << int(c.rgba[3]);
    }
}

TEST(Premultiplication, RefusesABytesCountThatDoesNotMatchTheSize) {
    // 24 bytes are exactly 2×3 pixels; 3×3 would need 36, and 23 bytes leave the last pixel
    // incomplete.
    const std::vector<std::uint8_t> bytes(4 * 6);
    EXPECT_TRUE(premultiplied_image(bytes, 2, 3));
    EXPECT_FALSE(premultiplied_image(bytes, 3, 3));
    EXPECT_FALSE(premultiplied_image(std::span(bytes).first(23), 2, 3));
}

TEST(Premultiplication, FontCoverageBecomesPremultipliedWhite) {
    const std::uint8_t alpha[] = {0, 77, 255};
    auto image = coverage_image(alpha, 3, 1);
    EXPECT_EQ(image.pixels,
              (std::vector<Color32>{{0, 0, 0, 0}, {77, 77, 77, 77}, {255, 255, 255, 255}}));
}

TEST(TextureStore, SendsWholeImagesThenPartialUpdatesInOrder) {
    TextureStore store;
    const auto font = store.allocate();
    const auto logo = store.allocate();
    EXPECT_NE(font, logo);
    const painter::TextureOptions nearest{painter::TextureFilter::nearest};
    store.set(font, filled(4, 4, {1, 1, 1, 1}), nearest);
    store.set(logo, filled(2, 2, {2, 2, 2, 2}), {});
    // Covers columns 1 to 3 of rows 2 and 3, which ends exactly at the right and bottom edges of
    // the 4×4 image.
    ASSERT_FALSE(store.update(font, {1, 2}, filled(3, 2, {9, 9, 9, 9})));

    auto changes = take_changes(store);
    ASSERT_EQ(changes.set.size(), 2u);
    const auto& font_deltas = changes.set.at(font);
    ASSERT_EQ(font_deltas.size(), 2u);
    EXPECT_FALSE(font_deltas[0].pos);
    EXPECT_EQ(font_deltas[1].pos, (std::array<std::size_t, 2>{1, 2}));
    // update() takes no options; the delta carries those of the last set().
    EXPECT_EQ(font_deltas[1].options, nearest);
    EXPECT_EQ(changes.set.at(logo).size(), 1u);
    EXPECT_TRUE(changes.free.empty());
    EXPECT_TRUE(take_changes(store).set.empty());

    // The stored pixels hold the update: row 2 is 1, 9, 9, 9.
    const ColorImage& pixels = *store.image(font);
    EXPECT_EQ(pixels.pixels[2 * 4 + 0], (Color32{1, 1, 1, 1}));
    EXPECT_EQ(pixels.pixels[2 * 4 + 1], (Color32{9, 9, 9, 9}));
    EXPECT_EQ(pixels.pixels[3 * 4 + 3], (Color32{9, 9, 9, 9}));
    // Row 1 lies just above the patch and keeps its old pixels.
    EXPECT_EQ(pixels.pixels[1 * 4 + 1], (Color32{1, 1, 1, 1}));
}

TEST(TextureStore, RefusesUpdatesOutsideTheImageOrOfUnknownTextures) {
    TextureStore store;
    const auto id = store.allocate();
    // An allocated id is not live until set() gives it an image, so even a patch at the origin is
    // refused.
    EXPECT_TRUE(store.update(id, {0, 0}, filled(1, 1, {})));
    store.set(id, filled(4, 4, {}), {});
    // Drains the whole image, so the check after the loop sees only what refused updates might
    // have queued.
    take_changes(store);
    struct Case {
        std::array<std::size_t, 2> pos;
        std::size_t width, height;
    };
    // The first two run one pixel over the right and bottom edges. The third writes nothing but
    // starts outside the image. In the fourth, SIZE_MAX + 2 would wrap to 1 and seem to fit.
    const Case refused[] = {
        {{3, 0}, 2, 1}, {{0, 3}, 1, 2}, {{5, 0}, 0, 0}, {{SIZE_MAX, 0}, 2, 1}, {{0, 0}, 5, 1}};
    for (const Case& c : refused) {
        EXPECT_TRUE(store.update(id, c.pos, filled(c.width, c.height, {})))
            << c.pos[0] << "," << c.pos[1] << " " << c.width << "x" << c.height;
    }
    EXPECT_TRUE(take_changes(store).set.empty());
    EXPECT_FALSE(store.update(id, {3, 3}, filled(1, 1, {})));
    // An empty patch may start right at the far corner, because a position equal to the width or
    // height still passes.
    EXPECT_FALSE(store.update(id, {4, 4}, filled(0, 0, {})));
}

TEST(TextureStore, FreeDropsPendingImagesAndQueuesTheFree) {
    TextureStore store;
    const auto kept = store.allocate();
    const auto freed = store.allocate();
    store.set(kept, filled(1, 1, {}), {});
    store.set(freed, filled(1, 1, {}), {});
    store.free(freed);
    // The texture is no longer live, so the second call returns early.
    store.free(freed);
    auto changes = take_changes(store);
    ASSERT_EQ(changes.set.size(), 1u);
    EXPECT_TRUE(changes.set.contains(kept));
    EXPECT_EQ(changes.free, (std::unordered_set<painter::TextureId>{freed}));
    EXPECT_EQ(store.image(freed), nullptr);
}

TEST(TextureStore, ResendAllSendsEveryLiveTextureWholeWithItsUpdates) {
    TextureStore store;
    const auto a = store.allocate();
    const auto b = store.allocate();
    const auto gone = store.allocate();
    store.set(a, filled(2, 1, {1, 1, 1, 1}), {});
    store.set(b, filled(1, 1, {2, 2, 2, 2}), {painter::TextureFilter::nearest});
    store.set(gone, filled(1, 1, {}), {});
    take_changes(store);
    // Left pending on purpose: resend_all() must replace this partial update with a whole image
    // that already contains it.
    ASSERT_FALSE(store.update(a, {1, 0}, filled(1, 1, {5, 5, 5, 5})));
    store.free(gone);

    store.resend_all();
    auto changes = take_changes(store);
    ASSERT_EQ(changes.set.size(), 2u);
    for (const auto& [id, deltas] : changes.set) {
        // One delta each: the pending patch of the first texture is not sent beside its whole
        // image.
        ASSERT_EQ(deltas.size(), 1u) << debug_text(id);
        EXPECT_FALSE(deltas[0].pos);
        if (id == a) {
            EXPECT_EQ(deltas[0].image.pixels, (std::vector<Color32>{{1, 1, 1, 1}, {5, 5, 5, 5}}));
        } else {
            EXPECT_EQ(id, b);
            EXPECT_EQ(deltas[0].options.magnification, painter::TextureFilter::nearest);
        }
    }
    // The free was queued before resend_all() and must still reach the painter.
    EXPECT_EQ(changes.free, (std::unordered_set<painter::TextureId>{gone}));
}

TEST(TextureStore, ChangesGoAfterThoseThePainterDidNotTakeYet) {
    TextureStore store;
    const auto id = store.allocate();
    store.set(id, filled(2, 2, {}), {});
    painter::TextureChanges changes;
    store.move_changes_into(changes);
    // `changes` still holds the whole image here. The patch must land behind it, since a partial
    // update needs the image it writes into.
    ASSERT_FALSE(store.update(id, {0, 0}, filled(1, 1, {7, 7, 7, 7})));
    store.move_changes_into(changes);
    const auto& deltas = changes.set.at(id);
    ASSERT_EQ(deltas.size(), 2u);
    EXPECT_FALSE(deltas[0].pos);
    EXPECT_TRUE(deltas[1].pos);
}

}  // namespace
}  // namespace kavrel::shell
