#pragma once
// Keyboard focus across the controls of one screen, apart from any toolkit: the layout adds each
// control of a frame in reading order, then ends the frame with the key pressed in it.
//
// - Tab and Shift+Tab move the focus to the next or previous enabled control, wrapping around.
// - Enter or Space activates the focused button or toggles the focused checkbox; a text field
//   takes no activation (Space is a character there).
// - A screen starts with its initial control focused, unshown until a key moves the focus; a
//   control that the pointer activates takes the focus, unshown.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kavrel {

enum class ControlKind : std::uint8_t { text_field, button, checkbox };

struct FocusControl {
    std::uint32_t id = 0;  // the caller's, stable from frame to frame
    ControlKind kind = ControlKind::button;
    bool enabled = true;
    bool initial = false;            // focused when the screen appears
    bool pointer_activated = false;  // pressed or clicked into with the pointer in this frame
};

enum class FocusKey : std::uint8_t { none, next, previous, activate };

// What the end of a frame asks of the toolkit.
struct FocusStep {
    std::optional<FocusControl> focus;       // the focused control, none on a screen without any
    bool moved = false;                      // the key moved the focus to it
    std::optional<std::uint32_t> activated;  // the button to press or the checkbox to toggle
};

class FocusRing {
  public:
    // Starts a frame of `screen`, a number that tells screens apart.
    void begin_frame(std::size_t screen);
    // Adds the frame's next control in reading order.
    void add(const FocusControl& control);
    // Applies the pointer's activations and the frame's key.
    FocusStep end_frame(FocusKey key);

    // The focused control's id, as the last frame left it.
    std::optional<std::uint32_t> focus() const { return focus_; }
    // Whether that focus is to be shown (a key moved it there).
    bool focus_shown() const { return shown_; }

  private:
    // The index of the focused control among this frame's, none when it is not one of them.
    std::optional<std::size_t> focused_index() const;
    std::optional<std::size_t> initial_index() const;
    // The next enabled control after `from` in direction `step` (+1 or -1), wrapping around.
    std::size_t neighbour(std::size_t from, int step) const;

    std::vector<FocusControl> controls_;
    std::optional<std::size_t> screen_;
    std::optional<std::uint32_t> focus_;
    bool shown_ = false;
};

}  // namespace kavrel
