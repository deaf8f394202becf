#include "window/installer_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <string_view>

#include <imgui.h>

#include "shell_state.hpp"

namespace kavrel {
namespace {

// An engine with a usable package that is never asked for more.
class UsableSteps final : public WindowSteps {
  public:
    std::string default_install_folder() override { return "C:\\Programas\\Kavrel Plenara"; }
    std::string absolute_folder(std::string folder) override { return folder; }
    bool package_is_usable() override { return true; }
    StepResult run_install(const std::string&, bool, const ProgressCallback&) override {
        return StepResult::success();
    }
    StepResult remove_own_installation(SelfDelete) override { return StepResult::success(); }
    void schedule_self_delete() override {}
    void launch_program(const std::string&) override {}
    void write_standard_error(std::string_view) override {}
};

// Where the folder screen's header and first body line stand, in points.
struct Placement {
    ImVec2 logo_min;
    ImVec2 logo_max;
    // Text origins, as the layout placed them.
    ImVec2 title;
    ImVec2 tagline;
    ImVec2 first_body_line;
};

constexpr ImU32 kTitleColour = IM_COL32(0xFF, 0xFF, 0xFF, 0xFF);
constexpr ImU32 kTaglineColour = IM_COL32(0x94, 0xA3, 0xB8, 0xFF);
constexpr ImU32 kLabelColour = IM_COL32(0x8C, 0x8C, 0x8C, 0xFF);

// The setup window laid out as the shell lays out its frames at a display scale: the display in
// points, the fonts rasterised at the scale and scaled back by ImGui; no window, no painter.
class ScaledWindow {
  public:
    explicit ScaledWindow(float pixels_per_point) : pixels_per_point_(pixels_per_point) {
        ImGui::GetIO().IniFilename = nullptr;
        app_ = create_app(context_, false, services_);
    }
    ~ScaledWindow() {
        app_.reset();
        state_.reset();
        ImGui::DestroyContext(imgui_);
    }
    ScaledWindow(const ScaledWindow&) = delete;
    ScaledWindow& operator=(const ScaledWindow&) = delete;

    // The first frames, as the shell starts; the last one's placement.
    Placement placement() {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = {620, 440};
        io.DisplayFramebufferScale = {pixels_per_point_, pixels_per_point_};
        io.DeltaTime = 1 / 60.0f;
        for (int frame = 0; frame < 3; ++frame) {
            if (state_->fonts.needs_rebuild(pixels_per_point_)) {
                io.FontGlobalScale = shell::font_global_scale(pixels_per_point_);
                state_->fonts.rebuild(pixels_per_point_);
            }
            ImGui::NewFrame();
            app_->update(context_);
            ImGui::Render();
        }
        const ImDrawData& data = *ImGui::GetDrawData();
        EXPECT_EQ(data.CmdListsCount, 1);
        const ImDrawList& list = *data.CmdLists[0];
        Placement placement;
        logo(list, placement);
        placement.title = text_origin(list, kTitleColour, "inter-bold", 30, 'K');
        placement.tagline = text_origin(list, kTaglineColour, "inter", 13, 'O');
        placement.first_body_line = text_origin(list, kLabelColour, "inter-bold", 15, 'P');
        return placement;
    }

  private:
    static const ImDrawVert& vertex(const ImDrawList& list, const ImDrawCmd& cmd, unsigned i) {
        return list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i]];
    }

    // The one image drawn from a texture other than the font atlas.
    static void logo(const ImDrawList& list, Placement& placement) {
        const ImTextureID fonts = ImGui::GetIO().Fonts->TexID;
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.TextureId == fonts || cmd.ElemCount == 0) continue;
            placement.logo_min = {FLT_MAX, FLT_MAX};
            placement.logo_max = {-FLT_MAX, -FLT_MAX};
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                const ImVec2 p = vertex(list, cmd, i).pos;
                placement.logo_min = {std::min(placement.logo_min.x, p.x),
                                      std::min(placement.logo_min.y, p.y)};
                placement.logo_max = {std::max(placement.logo_max.x, p.x),
                                      std::max(placement.logo_max.y, p.y)};
            }
            return;
        }
        ADD_FAILURE() << "no logo drawn";
    }

    // Where the first text drawn in `colour` starts: its first glyph's top-left corner less the
    // glyph's offset in the font, which ImGui lays out at the size in points.
    ImVec2 text_origin(const ImDrawList& list, ImU32 colour, std::string_view family, float size,
                       ImWchar first) {
        ImFont* font = context_.font(family, size);
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(first);
        const float scale = size / font->FontSize;
        const ImTextureID fonts = ImGui::GetIO().Fonts->TexID;
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.TextureId != fonts || glyph == nullptr) continue;
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                const ImDrawVert& corner = vertex(list, cmd, i);
                if (corner.col != colour) continue;
                return {corner.pos.x - glyph->X0 * scale, corner.pos.y - glyph->Y0 * scale};
            }
        }
        ADD_FAILURE() << "no text in colour " << std::hex << colour;
        return {};
    }

    float pixels_per_point_;
    ImGuiContext* imgui_ = [] {
        ImGuiContext* imgui = ImGui::CreateContext();
        ImGui::SetCurrentContext(imgui);
        return imgui;
    }();
    std::shared_ptr<shell::ShellState> state_ = std::make_shared<shell::ShellState>(
        std::make_shared<shell::RepaintSchedule>([] {}), *ImGui::GetIO().Fonts);
    shell::Context context_{state_};
    UsableSteps steps_;
    WindowServices services_{steps_, {}};
    std::unique_ptr<shell::App> app_;
};

Placement placement_at(float pixels_per_point) {
    ScaledWindow window(pixels_per_point);
    return window.placement();
}

void expect_same_point(ImVec2 actual, ImVec2 expected, const char* what) {
    // Equal but for the float rounding of the glyph offsets taken off.
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what << ".x";
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what << ".y";
}

class ScreenLayoutTest : public testing::TestWithParam<float> {};

TEST_P(ScreenLayoutTest, HeaderAndFirstBodyLineStandWhereTheyStandAtOnePixelPerPoint) {
    const Placement at_one = placement_at(1.0f);
    const Placement scaled = placement_at(GetParam());
    expect_same_point(scaled.logo_min, at_one.logo_min, "logo top left");
    expect_same_point(scaled.logo_max, at_one.logo_max, "logo bottom right");
    expect_same_point(scaled.title, at_one.title, "title");
    expect_same_point(scaled.tagline, at_one.tagline, "tagline");
    expect_same_point(scaled.first_body_line, at_one.first_body_line, "Pasta de instalação");
}

INSTANTIATE_TEST_SUITE_P(PixelsPerPoint, ScreenLayoutTest, testing::Values(1.5f, 2.0f));

}  // namespace
}  // namespace kavrel
