#pragma once
// What the shell's context, texture handles and event loop share, all on the loop's thread but
// the repaint schedule.

#include <memory>
#include <optional>

#include "font_families.hpp"
#include "painter/painter.hpp"
#include "repaint_schedule.hpp"
#include "texture_ids.hpp"
#include "texture_store.hpp"

namespace kavrel::shell {

struct ShellState {
    explicit ShellState(std::shared_ptr<RepaintSchedule> schedule, ImFontAtlas& atlas)
        : repaints(std::move(schedule)),
          font_texture(textures.allocate()),
          fonts(atlas, to_imgui_texture_id(font_texture)) {}

    std::shared_ptr<RepaintSchedule> repaints;
    TextureStore textures;
    painter::TextureId font_texture;
    FontFamilies fonts;
    painter::ScreenshotRequests screenshot_requests;  // for the next frame
    float pixels_per_point = 1;
    std::optional<painter::RenderState> render_state;
    bool close_requested = false;
};

}  // namespace kavrel::shell
