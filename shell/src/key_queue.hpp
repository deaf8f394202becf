#pragma once
// Key and character events from GLFW, kept in arrival order and handed to Dear ImGui a frame at a
// time. ImGui reads key state once a frame, so a press and its release that both arrive between
// two frames would go unseen; a frame takes the queued events in order and stops before one that
// - changes a key already changed in the frame (each press and release gets a frame of its own),
// - is a character after a key change (a text field reads a frame's characters before its keys),
// - changes a modifier after a key press or a character (both are read with the frame's final
//   modifiers).
// The event loop pushes from GLFW's callbacks, hands one frame's events to ImGui before each
// frame, and asks for another frame while events remain.

#include <deque>
#include <span>
#include <variant>
#include <vector>

struct GLFWwindow;

namespace kavrel::shell {

// A GLFW key callback's arguments.
struct KeyEvent {
    int key = 0;
    int scancode = 0;
    int action = 0;  // GLFW_PRESS, GLFW_RELEASE or GLFW_REPEAT
    int mods = 0;
};

// A GLFW character callback's code point.
struct CharacterEvent {
    unsigned int codepoint = 0;
};

using InputEvent = std::variant<KeyEvent, CharacterEvent>;

class KeyQueue {
  public:
    // Appends an event as it arrives.
    void push(const InputEvent& event);
    // Removes and returns the next frame's events; none when the queue is empty.
    std::vector<InputEvent> take_frame();
    // Whether no event waits for a frame.
    bool empty() const { return pending_.empty(); }

  private:
    std::deque<InputEvent> pending_;
};

// Hands a frame's events to imgui_impl_glfw's key and character callbacks, in order.
void hand_to_imgui(GLFWwindow* window, std::span<const InputEvent> events);

}  // namespace kavrel::shell
