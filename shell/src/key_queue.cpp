#include "key_queue.hpp"

#include <algorithm>

#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>

namespace kavrel::shell {
namespace {

bool is_modifier(int key) {
    switch (key) {
        case GLFW_KEY_LEFT_SHIFT:
        case GLFW_KEY_RIGHT_SHIFT:
        case GLFW_KEY_LEFT_CONTROL:
        case GLFW_KEY_RIGHT_CONTROL:
        case GLFW_KEY_LEFT_ALT:
        case GLFW_KEY_RIGHT_ALT:
        case GLFW_KEY_LEFT_SUPER:
        case GLFW_KEY_RIGHT_SUPER:
            return true;
        default:
            return false;
    }
}

// What a frame has taken so far.
struct FrameSoFar {
    std::vector<int> changed_keys;
    bool pressed = false;  // a key other than a modifier went down
    bool typed = false;

    // Takes `event` into the frame, or says it belongs to the next one.
    bool take(const InputEvent& event) {
        if (std::holds_alternative<CharacterEvent>(event)) {
            if (!changed_keys.empty()) return false;
            typed = true;
            return true;
        }
        const auto& key = std::get<KeyEvent>(event);
        // A repeat leaves the key's state as it is; ImGui times its own repeats.
        if (key.action == GLFW_REPEAT) return true;
        if (std::ranges::find(changed_keys, key.key) != changed_keys.end()) return false;
        const bool modifier = is_modifier(key.key);
        if (modifier && (pressed || typed)) return false;
        changed_keys.push_back(key.key);
        pressed = pressed || (!modifier && key.action == GLFW_PRESS);
        return true;
    }
};

}  // namespace

void KeyQueue::push(const InputEvent& event) { pending_.push_back(event); }

std::vector<InputEvent> KeyQueue::take_frame() {
    std::vector<InputEvent> frame;
    FrameSoFar so_far;
    while (!pending_.empty() && so_far.take(pending_.front())) {
        frame.push_back(pending_.front());
        pending_.pop_front();
    }
    return frame;
}

void hand_to_imgui(GLFWwindow* window, std::span<const InputEvent> events) {
    for (const InputEvent& event : events) {
        if (const auto* key = std::get_if<KeyEvent>(&event)) {
            ImGui_ImplGlfw_KeyCallback(window, key->key, key->scancode, key->action, key->mods);
        } else {
            ImGui_ImplGlfw_CharCallback(window, std::get<CharacterEvent>(event).codepoint);
        }
    }
}

}  // namespace kavrel::shell
