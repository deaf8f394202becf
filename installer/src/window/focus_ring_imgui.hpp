#pragma once
// The focus ring on one frame of Dear ImGui, whose own Tab reaches text fields only: the layout
// adds each control right after drawing it, in reading order, then finishes the frame inside the
// same window. The window is to carry ImGuiWindowFlags_NoNavInputs, so that ImGui's own Tab,
// arrows and Space leave the keyboard to the ring.

#include <cstddef>
#include <vector>

#include <imgui.h>

#include "focus_ring.hpp"

namespace kavrel {

class ImGuiFocusFrame {
  public:
    ImGuiFocusFrame(FocusRing& ring, std::size_t screen);

    // ImGui's last item is a single-line text field.
    void add_text_field();
    // ImGui's last item is a button; Enter or Space sets `clicked`.
    void add_button(bool& clicked, bool enabled = true, bool initial = false);
    // ImGui's last item is a checkbox; Enter or Space toggles `value`.
    void add_checkbox(bool& value);

    // Reads the frame's keys and carries out the ring's step.
    void finish();

  private:
    struct Target {
        ImGuiID id;
        bool* flag;  // null for a text field
        ControlKind kind;
    };
    void add(ControlKind kind, bool* flag, bool enabled, bool initial);

    FocusRing& ring_;
    std::vector<Target> targets_;
};

}  // namespace kavrel
