/*
 * Feeds ImGui's items and keys to the focus ring and carries its decision back. Each add reads
 * ImGui's last item, so it must directly follow the drawing of its control. The highlight uses the
 * focus left by the previous frame, while finish works out the focus for the next one and writes
 * activations through the stored flag pointers.
 */
#include "focus_ring_imgui.hpp"

#include <imgui_internal.h>

namespace kavrel {
namespace {

FocusKey frame_key() {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.KeyCtrl || io.KeyAlt) return FocusKey::none;
    // Tab repeats while held, unlike the activation keys below.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab))) {
        return io.KeyShift ? FocusKey::previous : FocusKey::next;
    }
    for (ImGuiKey key : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter, ImGuiKey_Space}) {
        // No key repeat: holding Space would otherwise toggle a checkbox again and again.
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false)) return FocusKey::activate;
    }
    return FocusKey::none;
}

}  // namespace

ImGuiFocusFrame::ImGuiFocusFrame(FocusRing& ring, std::size_t screen) : ring_(ring) {
    ring_.begin_frame(screen);
}

void ImGuiFocusFrame::add_text_field() { add(ControlKind::text_field, nullptr, true, false); }

void ImGuiFocusFrame::add_button(bool& clicked, bool enabled, bool initial) {
    add(ControlKind::button, &clicked, enabled, initial);
}

void ImGuiFocusFrame::add_checkbox(bool& value) { add(ControlKind::checkbox, &value, true, false); }

void ImGuiFocusFrame::add(ControlKind kind, bool* flag, bool enabled, bool initial) {
    const ImGuiID id = ImGui::GetItemID();
    // The flag must stay alive until finish, and the caller sees a keyboard press in it only after
    // that call.
    targets_.push_back({id, flag, kind});
    ring_.add({id, kind, enabled, initial, ImGui::IsItemActivated()});
    // After a screen change the ring has no focus yet, so nothing matches in that first frame.
    if (ring_.focus() != id) return;
    // ImGui's navigation id follows the ring, so that its highlight marks the focused control.
    ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
    if (ring_.focus_shown()) {
        ImGui::RenderNavHighlight(
            {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()}, id,
            ImGuiNavHighlightFlags_TypeDefault | ImGuiNavHighlightFlags_AlwaysDraw);
    }
}

void ImGuiFocusFrame::finish() {
    const FocusStep step = ring_.end_frame(frame_key());
    if (step.moved) {
        // ImGui's public interface has no access to these fields, hence imgui_internal.h.
        ImGuiContext& g = *ImGui::GetCurrentContext();
        // Off an active text field; onto one, it becomes active in the next frame with its text
        // selected, as ImGui's own tabbing does it.
        if (g.ActiveId != 0 && g.ActiveId != step.focus->id) ImGui::ClearActiveID();
        if (step.focus->kind == ControlKind::text_field) {
            g.NavNextActivateId = step.focus->id;
            g.NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        }
    }
    if (!step.activated) return;
    for (const Target& target : targets_) {
        if (target.id != *step.activated || target.flag == nullptr) continue;
        *target.flag = target.kind == ControlKind::checkbox ? !*target.flag : true;
    }
}

}  // namespace kavrel
