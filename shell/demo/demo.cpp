// Demonstration of the window shell: a window with text, a button that counts its clicks and an
// image. With --control it also takes commands on standard input, one a line, for its tests:
//   frames             prints "frames N", the frames laid out so far
//   button             prints "button X Y", the button's centre in client-area pixels
//   screenshot PATH    captures the next frame into PATH (width, height, then RGBA bytes) and
//                      prints "screenshot W H" once it is written
//   lose-device        makes the GPU layer report the device lost
//   close              sends the close command
// With --bench N it repaints without pause and prints its frame timings instead (see
// shell/frame_report.hpp), then closes.
// Ends with status 0 when the window closes, or prints "Error: " and the reason with status 1.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <imgui.h>

#include "gpu/testing.hpp"
#include "shell/frame_report.hpp"
#include "shell/shell.hpp"

namespace {

using namespace kavrel;

// A 64 × 64 image: a blue-to-orange gradient with a white diagonal.
shell::RgbaImage gradient_image() {
    shell::RgbaImage image{64, 64, {}};
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            const bool diagonal = x == y;
            image.pixels.insert(image.pixels.end(),
                                {static_cast<std::uint8_t>(diagonal ? 255 : x * 4),
                                 static_cast<std::uint8_t>(diagonal ? 255 : 96),
                                 static_cast<std::uint8_t>(diagonal ? 255 : 255 - y * 4), 255});
        }
    }
    return image;
}

// Commands from the control thread, run on the loop's thread.
class Commands {
  public:
    void push(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::deque<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

  private:
    std::mutex mutex_;
    std::deque<std::string> lines_;
};

void print_line(const std::string& line) {
    static std::mutex output;
    std::lock_guard lock(output);
    std::cout << line << std::endl;
}

void write_screenshot(const std::string& path, const painter::ScreenshotImage& shot) {
    const auto& image = shot.image;
    std::ofstream file(path, std::ios::binary);
    const std::uint32_t size[] = {static_cast<std::uint32_t>(image.width),
                                  static_cast<std::uint32_t>(image.height)};
    file.write(reinterpret_cast<const char*>(size), sizeof size);
    file.write(reinterpret_cast<const char*>(image.pixels.data()),
               static_cast<std::streamsize>(image.pixels.size() * 4));
    file.close();
    print_line("screenshot " + std::to_string(size[0]) + " " + std::to_string(size[1]));
}

class DemoApp final : public shell::App {
  public:
    DemoApp(shell::Context& context, std::shared_ptr<Commands> commands,
            std::shared_ptr<std::atomic<int>> frames, int bench_frames)
        : commands_(std::move(commands)),
          frames_(std::move(frames)),
          report_(bench_frames),
          image_(context.load_texture("gradient", gradient_image())) {
        ImGui::StyleColorsDark();
    }

    void update(shell::Context& context) override {
        // The demonstration lays each frame out once, after the last frame's present.
        if (++*frames_ > 1) report_.frame_presented();
        if (report_.active()) {
            if (report_.done())
                context.send_close();
            else
                context.request_repaint();
        }
        const ImGuiViewport& viewport = *ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport.Pos);
        ImGui::SetNextWindowSize(viewport.Size);
        ImGui::Begin("demo", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings);
        ImGui::Text("Olá! Demonstração do shell de janelas.");
        if (ImGui::Button("Clique aqui", {160, 36})) ++clicks_;
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        const float scale = context.pixels_per_point();
        button_centre_ = {(min.x + max.x) / 2 * scale, (min.y + max.y) / 2 * scale};
        ImGui::Text("Cliques: %d", clicks_);
        if (image_) ImGui::Image(image_->imgui_id(), {128, 128});
        ImGui::End();
        run_commands(context);
    }

  private:
    void run_commands(shell::Context& context) {
        for (const std::string& line : commands_->take()) {
            if (line == "button") {
                print_line("button " + std::to_string(int(button_centre_.x)) + " " +
                           std::to_string(int(button_centre_.y)));
            } else if (line.starts_with("screenshot ")) {
                context.request_screenshot(
                    [path = line.substr(11)](painter::SharedScreenshotImage image) {
                        if (image) write_screenshot(path, *image);
                    });
            } else if (line == "lose-device") {
                if (context.render_state())
                    gpu::lose_device_for_testing(context.render_state()->device);
                context.request_repaint();
            } else if (line == "close") {
                context.send_close();
            }
        }
    }

    std::shared_ptr<Commands> commands_;
    std::shared_ptr<std::atomic<int>> frames_;
    bench::FrameReport report_;
    std::optional<shell::TextureHandle> image_;
    int clicks_ = 0;
    ImVec2 button_centre_;
};

}  // namespace

int main(int argc, char** argv) {
    const bool control = argc > 1 && std::strcmp(argv[1], "--control") == 0;
    const int bench_frames =
        argc > 2 && std::strcmp(argv[1], "--bench") == 0 ? std::atoi(argv[2]) : 0;
    auto commands = std::make_shared<Commands>();
    auto frames = std::make_shared<std::atomic<int>>(0);

    shell::WindowOptions options;
    options.title = "Shell demo";
    options.inner_size = {620, 440};
    options.centered = true;
    auto icon = std::make_shared<shell::RgbaImage>(gradient_image());
    options.icon = icon;

    auto error =
        shell::run_native("kavrel-shell-demo", std::move(options), [&](shell::Context& context) {
            if (control) {
                // Started once the window exists; never joined (it blocks on standard input).
                std::thread([commands, frames, context]() mutable {
                    std::string line;
                    while (std::getline(std::cin, line)) {
                        if (line == "frames") {
                            print_line("frames " + std::to_string(frames->load()));
                            continue;
                        }
                        commands->push(line);
                        context.request_repaint();
                    }
                }).detach();
            }
            return std::make_unique<DemoApp>(context, commands, frames, bench_frames);
        });
    if (error) {
        std::fprintf(stderr, "Error: %s\n", error->description.c_str());
        return 1;
    }
    return 0;
}
