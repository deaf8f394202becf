/*
 * Pushes bursts of input events into a KeyQueue, applies what take_frame() hands out to a real
 * ImGui context one frame at a time, and compares what ImGui reports with an expected transcript.
 * Burst builds the events; ImGuiFrames applies them and writes the transcript. ImGui is given key
 * state here, not key events, so a press and its release applied before the same NewFrame() would
 * leave no trace. The transcripts therefore show whether the queue spread a burst over enough
 * frames.
 */
#include "key_queue.hpp"

#include <string>
#include <utility>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

namespace kavrel::shell {
namespace {

// A burst: events as GLFW delivers them, all before the next frame.
class Burst {
  public:
    Burst& down(int key) { return add(KeyEvent{key, 0, GLFW_PRESS, 0}); }
    Burst& up(int key) { return add(KeyEvent{key, 0, GLFW_RELEASE, 0}); }
    Burst& tap(int key) { return down(key).up(key); }
    // Ctrl goes down before the key and up after it, so the burst holds four events.
    Burst& ctrl(int key) { return down(GLFW_KEY_LEFT_CONTROL).tap(key).up(GLFW_KEY_LEFT_CONTROL); }
    // Lower-case letters, each key's character between its press and release.
    Burst& type(std::string_view text) {
        for (char c : text) {
            // Holds for 'a' to 'z' only, where GLFW's letter keys are consecutive: 'x' gives
            // GLFW_KEY_A + 23, which is GLFW_KEY_X.
            const int key = GLFW_KEY_A + (c - 'a');
            down(key).add(CharacterEvent{static_cast<unsigned char>(c)}).up(key);
        }
        return *this;
    }
    Burst& add(const InputEvent& event) {
        events.push_back(event);
        return *this;
    }
    std::vector<InputEvent> events;
};

// What ImGui sees, frame by frame: each frame's characters, then its key presses (the order in
// which a text field reads them), frames apart by " | ".
class ImGuiFrames {
  public:
    ImGuiFrames() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Without a file name ImGui neither loads nor saves settings, so no state passes from one
        // case to the next.
        io.IniFilename = nullptr;
        io.DisplaySize = {400, 300};
        io.DeltaTime = 1.0f / 60;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Asking for the pixels builds the font atlas, which NewFrame() needs; the pixels
        // themselves go unused.
        io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    }
    ~ImGuiFrames() { ImGui::DestroyContext(); }

    void frame(std::span<const InputEvent> events) {
        // All events of the frame come before NewFrame(), which compares the key state with the
        // last frame's to find new presses.
        for (const InputEvent& event : events) apply(event);
        ImGui::NewFrame();
        const ImGuiIO& io = ImGui::GetIO();
        std::string seen;
        // Read before EndFrame(), which empties the character queue.
        for (ImWchar c : io.InputQueueCharacters) {
            append(seen, modifiers() + "'" + static_cast<char>(c) + "'");
        }
        for (const auto& [key, name] : watched) {
            // False turns off ImGui's own key repeat, so a key held over several frames is listed
            // in the first one only.
            if (ImGui::IsKeyPressed(key, false)) append(seen, modifiers() + name);
        }
        ImGui::EndFrame();
        // A frame that saw nothing, such as one with only a release, leaves no mark in the
        // transcript.
        if (!seen.empty()) append(transcript, seen, " | ");
    }

    std::string transcript;

  private:
    static constexpr std::pair<int, const char*> watched[] = {
        {GLFW_KEY_TAB, "Tab"}, {GLFW_KEY_ENTER, "Enter"},         {GLFW_KEY_SPACE, "Space"},
        {GLFW_KEY_A, "A"},     {GLFW_KEY_BACKSPACE, "Backspace"},
    };

    // As imgui_impl_glfw's callbacks do it.
    static void apply(const InputEvent& event) {
        ImGuiIO& io = ImGui::GetIO();
        if (const auto* character = std::get_if<CharacterEvent>(&event)) {
            io.AddInputCharacter(character->codepoint);
            return;
        }
        const auto& key = std::get<KeyEvent>(event);
        // GLFW_REPEAT matches neither line and leaves the key down, so a repeat adds no second
        // press.
        if (key.action == GLFW_PRESS) io.KeysDown[key.key] = true;
        if (key.action == GLFW_RELEASE) io.KeysDown[key.key] = false;
        // Worked out again after each key event, so a frame shows the modifiers left by its last
        // one. If Ctrl's press shared a frame with an earlier Tab press, the transcript would read
        // "Ctrl+Tab" instead of "Tab".
        io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
        io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
        io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
    }
    static std::string modifiers() {
        const ImGuiIO& io = ImGui::GetIO();
        return std::string(io.KeyCtrl ? "Ctrl+" : "") + (io.KeyShift ? "Shift+" : "");
    }
    static void append(std::string& to, const std::string& item, const char* gap = " ") {
        if (!to.empty()) to += gap;
        to += item;
    }
};

struct BurstCase {
    const char* name;
    Burst burst;
    const char* seen;
};

TEST(KeyQueue, EveryPressOfABurstReachesImGuiInOrderWithItsModifiers) {
    // In the expected text a plain space joins items of one frame: "'y' Tab" is a character and a
    // key press seen together, while "Tab | Enter" takes two frames.
    const BurstCase cases[] = {
        {"four Tabs then Enter",
         Burst()
             .tap(GLFW_KEY_TAB)
             .tap(GLFW_KEY_TAB)
             .tap(GLFW_KEY_TAB)
             .tap(GLFW_KEY_TAB)
             .tap(GLFW_KEY_ENTER),
         "Tab | Tab | Tab | Tab | Enter"},
        {"a press and its release", Burst().tap(GLFW_KEY_SPACE), "Space"},
        {"the same key again", Burst().tap(GLFW_KEY_ENTER).tap(GLFW_KEY_ENTER).tap(GLFW_KEY_ENTER),
         "Enter | Enter | Enter"},
        {"Ctrl+A then typing", Burst().ctrl(GLFW_KEY_A).type("xy"), "Ctrl+A | 'x' | 'y'"},
        {"typing then Ctrl+A", Burst().type("x").ctrl(GLFW_KEY_A), "'x' | Ctrl+A"},
        {"typing, Tab, Enter", Burst().type("xy").tap(GLFW_KEY_TAB).tap(GLFW_KEY_ENTER),
         "'x' | 'y' Tab | Enter"},
        {"Shift+Tab then Tab",
         Burst()
             .down(GLFW_KEY_LEFT_SHIFT)
             .tap(GLFW_KEY_TAB)
             .up(GLFW_KEY_LEFT_SHIFT)
             .tap(GLFW_KEY_TAB),
         "Shift+Tab | Tab"},
        {"Ctrl pressed while Tab is down",
         Burst()
             .down(GLFW_KEY_TAB)
             .down(GLFW_KEY_LEFT_CONTROL)
             .up(GLFW_KEY_TAB)
             .up(GLFW_KEY_LEFT_CONTROL),
         "Tab"},
        {"typing with Backspace still down",
         Burst()
             .down(GLFW_KEY_BACKSPACE)
             .down(GLFW_KEY_X)
             .add(CharacterEvent{'x'})
             .up(GLFW_KEY_BACKSPACE)
             .up(GLFW_KEY_X),
         "Backspace | 'x'"},
        {"a key's repeats",
         Burst()
             .down(GLFW_KEY_A)
             .add(KeyEvent{GLFW_KEY_A, 0, GLFW_REPEAT, 0})
             .add(CharacterEvent{'a'})
             .up(GLFW_KEY_A),
         "A | 'a'"},
    };
    for (const BurstCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyQueue queue;
        for (const InputEvent& event : c.burst.events) queue.push(event);
        ImGuiFrames imgui;
        for (std::size_t frames = 0; !queue.empty(); ++frames) {
            // A burst of n events may take at most n frames, so a take_frame() that removes
            // nothing fails here instead of looping for ever.
            ASSERT_LT(frames, c.burst.events.size()) << "every frame takes an event";
            imgui.frame(queue.take_frame());
        }
        // One more frame without events must add nothing; a character left over would lengthen the
        // transcript.
        imgui.frame({});
        EXPECT_EQ(imgui.transcript, c.seen);
    }
}

}  // namespace
}  // namespace kavrel::shell
