#pragma once
// The benchmark's reference renderer: Dear ImGui's own Vulkan back end drawing the same meshes
// into a GLFW window's swapchain, on its own Vulkan instance and device of the named adapter.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "painter/toolkit_output.hpp"

struct GLFWwindow;

namespace kavrel::painter::bench {

class ImGuiVulkanPeer {
  public:
    // Sets up on the physical device called `adapter_name`, with one texture per image (mesh
    // texture ids number them); nothing when any step fails (the reason goes to stderr). With
    // robust_buffer_access the device bounds-checks buffer reads, as the GPU layer's devices do.
    static std::unique_ptr<ImGuiVulkanPeer> create(GLFWwindow* window,
                                                   const std::string& adapter_name,
                                                   const std::vector<ColorImage>& textures,
                                                   const std::vector<ClippedPrimitive>& primitives,
                                                   bool robust_buffer_access);
    ~ImGuiVulkanPeer();

    // Acquires, draws the meshes (or with_meshes false, nothing) over a clear, submits,
    // presents and waits for the queue.
    bool frame(bool with_meshes = true);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kavrel::painter::bench
