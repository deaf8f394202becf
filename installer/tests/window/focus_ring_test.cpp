/*
 * Drives FocusRing one frame at a time: a frame is begun for a screen, its controls are added in
 * reading order, and ending it with a key returns the focus, any activation and whether the focus
 * moved. The ring keeps the focus between frames while the controls are supplied anew each time,
 * so a test can disable or click one between two frames. The cases cover moving round the ring,
 * disabled controls, the pointer, changes of screen and a screen with no controls.
 */
#include "window/focus_ring.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kavrel {
namespace {

// The ring order comes from the order in which controls are added; these numbers only identify
// them.
constexpr std::uint32_t kField = 1, kChange = 2, kShortcut = 3, kCancel = 4, kInstall = 5;

// The folder screen's controls in reading order, "Instalar" first to have the focus.
std::vector<FocusControl> folder_screen(bool install_enabled = true) {
    // In the last row the third value is whether the control is enabled and the fourth marks it as
    // the one to have the focus first.
    return {{kField, ControlKind::text_field},
            {kChange, ControlKind::button},
            {kShortcut, ControlKind::checkbox},
            {kCancel, ControlKind::button},
            {kInstall, ControlKind::button, install_enabled, true}};
}

// One frame per key on one screen; the last frame's step.
FocusStep run(FocusRing& ring, const std::vector<FocusControl>& controls,
              const std::vector<FocusKey>& keys, std::size_t screen = 0) {
    // With no keys, no frame runs and this default step is returned.
    FocusStep step;
    for (FocusKey key : keys) {
        ring.begin_frame(screen);
        // All controls are added again in each frame, between begin_frame and end_frame, because
        // the key is applied to the controls of that frame.
        for (const FocusControl& control : controls) ring.add(control);
        step = ring.end_frame(key);
    }
    return step;
}

using K = FocusKey;

TEST(FocusRing, KeysMoveAndActivateInReadingOrder) {
    struct Row {
        std::string name;
        std::vector<FocusKey> keys;
        std::uint32_t focus;
        std::optional<std::uint32_t> activated;
        bool shown;
    };
    // The first frame already has "Instalar" focused before its key applies: three Tabs go from 5
    // to 1, 2 and 3, and five come back to 5. Enter alone presses the button but does not make the
    // focus visible; only Tab and Shift+Tab do.
    const std::vector<Row> rows = {
        {"the initial control, unshown", {K::none}, kInstall, std::nullopt, false},
        {"Tab wraps to the first", {K::none, K::next}, kField, std::nullopt, true},
        {"Shift+Tab goes back", {K::none, K::previous}, kCancel, std::nullopt, true},
        {"Tab three times", {K::next, K::next, K::next}, kShortcut, std::nullopt, true},
        {"Tab round the ring",
         {K::next, K::next, K::next, K::next, K::next},
         kInstall,
         std::nullopt,
         true},
        {"Shift+Tab round the ring",
         {K::previous, K::previous, K::previous, K::previous, K::previous},
         kInstall,
         std::nullopt,
         true},
        {"Enter on the initial button", {K::activate}, kInstall, kInstall, false},
        {"Shift+Tab then Enter", {K::previous, K::activate}, kCancel, kCancel, true},
        {"a checkbox toggles",
         {K::next, K::next, K::next, K::activate},
         kShortcut,
         kShortcut,
         true},
        {"a text field takes no activation", {K::next, K::activate}, kField, std::nullopt, true},
        {"a plain button", {K::next, K::next, K::activate}, kChange, kChange, true},
    };
    for (const Row& row : rows) {
        // A new ring for each row, so each starts with no focus and takes the initial control.
        FocusRing ring;
        const FocusStep step = run(ring, folder_screen(), row.keys);
        ASSERT_TRUE(step.focus) << row.name;
        EXPECT_EQ(step.focus->id, row.focus) << row.name;
        EXPECT_EQ(ring.focus(), row.focus) << row.name;
        EXPECT_EQ(step.activated, row.activated) << row.name;
        EXPECT_EQ(ring.focus_shown(), row.shown) << row.name;
        // The step describes the last frame only, so Tab followed by Enter reports no move.
        EXPECT_EQ(step.moved, row.keys.back() == K::next || row.keys.back() == K::previous)
            << row.name;
    }
}

TEST(FocusRing, DisabledControlsAreSkippedAndNeverActivated) {
    FocusRing ring;
    const auto controls = folder_screen(false);
    // The initial control is disabled: the first enabled one stands in.
    EXPECT_EQ(run(ring, controls, {K::none}).focus->id, kField);
    // Going back from the first control wraps to the end, passes over the disabled "Instalar" and
    // stops at "Cancelar".
    EXPECT_EQ(run(ring, controls, {K::previous}).focus->id, kCancel);
    // Forwards, the same control is passed over again, so the focus wraps from 4 to 1.
    EXPECT_EQ(run(ring, controls, {K::next}).focus->id, kField);

    // "Instalar" disabled while focused: the focus moves off it and Enter presses nothing.
    FocusRing focused;
    // The same ring sees "Instalar" enabled in this frame and disabled in the next, which moves
    // the focus before Enter is applied.
    run(focused, folder_screen(), {K::none});
    const FocusStep step = run(focused, controls, {K::activate});
    EXPECT_EQ(step.focus->id, kField);
    EXPECT_EQ(step.activated, std::nullopt);
}

TEST(FocusRing, ThePointerTakesTheFocusAndANewScreenStartsAgain) {
    FocusRing ring;
    // Tab first makes the focus visible, so the check after the click proves that the pointer
    // hides it again.
    run(ring, folder_screen(), {K::next});
    auto clicked = folder_screen();
    // Index 2 is the shortcut checkbox.
    clicked[2].pointer_activated = true;
    FocusStep step = run(ring, clicked, {K::none});
    EXPECT_EQ(step.focus->id, kShortcut);
    EXPECT_FALSE(ring.focus_shown());
    // The keyboard carries on from the clicked control: from 3 to 4, not from where Tab had left
    // it.
    EXPECT_EQ(run(ring, folder_screen(), {K::next}).focus->id, kCancel);

    // The removal question: "Remover" first, "Cancelar" to its left.
    const std::vector<FocusControl> removal = {{kCancel, ControlKind::button},
                                               {7, ControlKind::button, true, true}};
    // Another screen number drops the old focus. "Cancelar" has the same id on both screens and
    // was focused, yet the initial control 7 takes over.
    step = run(ring, removal, {K::none}, 3);
    EXPECT_EQ(step.focus->id, 7u);
    EXPECT_FALSE(ring.focus_shown());
    // Tab wraps from 7, the last control, to "Cancelar", and Enter in the next frame presses it.
    step = run(ring, removal, {K::next, K::activate}, 3);
    EXPECT_EQ(step.activated, kCancel);

    // A screen without controls has no focus; keys do nothing there.
    step = run(ring, {}, {K::next, K::activate}, 1);
    EXPECT_FALSE(step.focus);
    EXPECT_FALSE(step.activated);
    EXPECT_EQ(ring.focus(), std::nullopt);
}

}  // namespace
}  // namespace kavrel
