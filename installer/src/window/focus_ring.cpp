/*
 * Tracks which control has the keyboard focus while the control list is rebuilt in every frame.
 * The caller runs begin_frame, then add for each control, then end_frame, which settles the focus
 * on an enabled control before it applies the key. Focus is kept as an id, not an index, so it
 * survives controls that come and go.
 */
#include "focus_ring.hpp"

namespace kavrel {

void FocusRing::begin_frame(std::size_t screen) {
    controls_.clear();
    if (screen_ != screen) {
        screen_ = screen;
        focus_.reset();
        shown_ = false;
    }
}

void FocusRing::add(const FocusControl& control) { controls_.push_back(control); }

std::optional<std::size_t> FocusRing::focused_index() const {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        // A disabled control counts as not focused, which sends end_frame to the initial one.
        if (focus_ == controls_[i].id && controls_[i].enabled) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> FocusRing::initial_index() const {
    std::optional<std::size_t> first_enabled;
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (!controls_[i].enabled) continue;
        if (controls_[i].initial) return i;
        if (!first_enabled) first_enabled = i;
    }
    return first_enabled;
}

// `from` must be a valid index. With control 1 of three disabled, 0 steps forward past 1 to 2, and
// back to (0 + 3 - 1) % 3 = 2. Adding the count first keeps the unsigned index from wrapping below
// zero; a lone enabled control returns itself.
std::size_t FocusRing::neighbour(std::size_t from, int step) const {
    const std::size_t count = controls_.size();
    std::size_t i = from;
    do {
        i = step > 0 ? (i + 1) % count : (i + count - 1) % count;
    } while (!controls_[i].enabled && i != from);
    return i;
}

FocusStep FocusRing::end_frame(FocusKey key) {
    for (const FocusControl& control : controls_) {
        // If several were activated in one frame, the last in reading order wins.
        if (control.pointer_activated && control.enabled) {
            focus_ = control.id;
            shown_ = false;
        }
    }
    std::optional<std::size_t> index = focused_index();
    if (!index) {
        // A new screen, or the focused control went away or was disabled.
        index = initial_index();
        shown_ = false;
    }
    if (!index) {
        focus_.reset();
        return {};
    }

    FocusStep step;
    if (key == FocusKey::next || key == FocusKey::previous) {
        index = neighbour(*index, key == FocusKey::next ? 1 : -1);
        shown_ = true;
        step.moved = true;
    } else if (key == FocusKey::activate && controls_[*index].kind != ControlKind::text_field) {
        step.activated = controls_[*index].id;
    }
    focus_ = controls_[*index].id;
    step.focus = controls_[*index];
    return step;
}

}  // namespace kavrel
