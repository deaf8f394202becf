#include "screen_layout_imgui.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include <imgui.h>

#include "focus_ring_imgui.hpp"
#include "screen_fonts.hpp"

namespace kavrel {
namespace {

// Scales 8-bit channels to ImGui's 0 to 1 range, fully opaque: 0x94 is 148, and 148 / 255 gives
// about 0.58.
ImVec4 rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

const ImVec4 kPanelFill = rgb(0x0B, 0x12, 0x20);
const ImVec4 kWhite = rgb(0xFF, 0xFF, 0xFF);
const ImVec4 kMuted = rgb(0x94, 0xA3, 0xB8);
const ImVec4 kPrimary = rgb(0x25, 0x63, 0xEB);
const ImVec4 kPrimaryHovered = rgb(0x3B, 0x76, 0xF0);
const ImVec4 kPrimaryActive = rgb(0x1D, 0x4E, 0xD8);
const ImVec4 kErrorText = rgb(0xFF, 0x00, 0x00);
// The dark look's colour for labels that have none of their own.
const ImVec4 kLabelText = rgb(0x8C, 0x8C, 0x8C);

// Used as the window padding, so it also decides where the buttons stand: in a 600 × 400 viewport
// the inner area ends at (572, 372).
constexpr float kPanelMargin = 28.0f;
constexpr float kLogoSize = 64.0f;
// Our default face and size: ImGui's own font has no "…".
constexpr FontName kDefaultFont = FontName::regular_13;

// The empty item is followed by ImGui's own item spacing like any other, so the cursor moves down
// by `points` plus `ItemSpacing.y`.
void vertical_space(float points) { ImGui::Dummy({0.0f, points}); }

class Layout {
  public:
    Layout(shell::Context& context, const shell::TextureHandle* logo, ImGuiFocusFrame& focus)
        : context_(context), logo_(logo), focus_(focus) {}

    ImFont* font(FontName name) {
        const ScreenFont& f = screen_font(name);
        return context_.font(f.family, f.size);
    }

    // A label in a face, size and colour, wrapping at the panel's inner width.
    void label(std::string_view text, FontName name, const ImVec4& colour) {
        ImGui::PushFont(font(name));
        ImGui::PushStyleColor(ImGuiCol_Text, colour);
        // Zero means the right edge of the content region; a negative value would turn wrapping
        // off.
        ImGui::PushTextWrapPos(0.0f);
        // The end pointer is needed because a `string_view` may lack a final null. Unformatted
        // output also keeps a "%" in an error message from being read as a format.
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        ImGui::PopFont();
    }

    // Takes the larger of the minimum and the text plus padding on both sides, for each axis. With
    // a horizontal padding of 4 and a minimum of 130, a text 100 wide gives 130 and one 140 wide
    // gives 148. The text is measured in the named font directly, so that font need not be pushed
    // yet.
    ImVec2 button_size(std::string_view text, FontName name, ImVec2 minimum) {
        const float size = screen_font(name).size;
        const ImVec2 text_size =
            font(name)->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        return {std::max(minimum.x, text_size.x + 2 * padding.x),
                std::max(minimum.y, text_size.y + 2 * padding.y)};
    }

    static FontName button_font(bool primary) {
        return primary ? FontName::bold_15 : FontName::regular_15;
    }

    // A button of one of the two styles, placed with its top-left corner at `at`; a primary
    // button has the focus first. `clicked` outlives the frame's focus ring, which may set it.
    void styled_button(std::string_view text, bool primary, ImVec2 at, bool& clicked,
                       bool enabled = true) {
        ImGui::SetCursorPos(at);
        ImGui::PushFont(font(button_font(primary)));
        if (primary) {
            ImGui::PushStyleColor(ImGuiCol_Button, kPrimary);
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kPrimaryHovered);
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, kPrimaryActive);
            ImGui::PushStyleColor(ImGuiCol_Text, kWhite);
        }
        ImGui::BeginDisabled(!enabled);
        // `Button` needs a null-terminated string. The text is also the ImGui id, so two buttons
        // with the same text must not appear in one frame.
        const std::string id(text);
        // Overwrites the flag on every frame, and gives false while the button is disabled. The
        // focus object gets the same flag only afterwards, so a keyboard press is not lost to this
        // assignment.
        clicked = ImGui::Button(id.c_str(), size_of(text, primary));
        ImGui::EndDisabled();
        focus_.add_button(clicked, enabled, primary);
        // Must match the four colours pushed above for a primary button.
        if (primary) ImGui::PopStyleColor(4);
        ImGui::PopFont();
    }

    // Used both to place a button and to draw it, so the position worked out from the right edge
    // agrees with the size on screen.
    ImVec2 size_of(std::string_view text, bool primary) {
        return button_size(text, button_font(primary), primary ? ImVec2{130, 36} : ImVec2{110, 36});
    }

    // The bottom-right corner of the panel's inner area, where the buttons stand.
    ImVec2 corner() const {
        // Relative to the window, as `SetCursorPos` expects; screen coordinates would not fit
        // here.
        const ImVec2 max = ImGui::GetWindowContentRegionMax();
        return max;
    }

    // One primary button at the right edge.
    void one_button(std::string_view text, bool& clicked) {
        const ImVec2 size = size_of(text, true);
        const ImVec2 c = corner();
        // With the corner at (572, 372) and a size of 130 × 36, the button starts at (442, 336).
        styled_button(text, true, {c.x - size.x, c.y - size.y}, clicked);
    }

    // The primary button at the right edge and the secondary one to its left, added left to
    // right for the focus order.
    void button_row(std::string_view primary, std::string_view secondary, bool& primary_clicked,
                    bool& secondary_clicked, bool primary_enabled = true) {
        const ImVec2 first = size_of(primary, true);
        const ImVec2 second = size_of(secondary, false);
        const ImVec2 c = corner();
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        // Works back from the right edge: with the corner at 572, widths of 130 and 110 and a
        // spacing of 8, the secondary button starts at 572 - 130 - 8 - 110 = 324. Each button
        // subtracts its own height, so both stand on the same bottom line.
        styled_button(secondary, false, {c.x - first.x - spacing - second.x, c.y - second.y},
                      secondary_clicked);
        styled_button(primary, true, {c.x - first.x, c.y - first.y}, primary_clicked,
                      primary_enabled);
    }

    void header() {
        // A line is as high as its font's size in points; the atlas holds the font at that size
        // times the pixels per point.
        const float column = 6.0f + screen_font(FontName::bold_30).size +
                             ImGui::GetStyle().ItemSpacing.y +
                             screen_font(FontName::regular_13).size;
        const float row = logo_ ? std::max(kLogoSize, column) : column;
        const ImVec2 top = ImGui::GetCursorPos();
        float x = top.x;
        if (logo_) {
            ImGui::SetCursorPos({x, top.y + (row - kLogoSize) / 2});
            ImGui::Image(logo_->imgui_id(), {kLogoSize, kLogoSize});
            x += kLogoSize;
        }
        x += 8.0f;
        ImGui::SetCursorPos({x, top.y + (row - column) / 2});
        ImGui::BeginGroup();
        vertical_space(6.0f - ImGui::GetStyle().ItemSpacing.y);
        label("Kavrel Plenara", FontName::bold_30, kWhite);
        label("Ostrel Software · montagem e impressão Kavrel", FontName::regular_13, kMuted);
        ImGui::EndGroup();
        ImGui::SetCursorPos({top.x, top.y + row + ImGui::GetStyle().ItemSpacing.y});
        vertical_space(26.0f);
    }

    void choose_folder(InstallerApp& app, WindowServices& services, Clicks& clicks) {
        label("Pasta de instalação", FontName::bold_15, kLabelText);
        vertical_space(4.0f);
        // Leaves 100 at the right for the gap and the "Alterar…" button on the same line.
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 100.0f);
        input_text("##pasta", app.folder);
        focus_.add_text_field();
        ImGui::SameLine();
        clicks.change_folder = ImGui::Button("Alterar…");
        focus_.add_button(clicks.change_folder);
        vertical_space(10.0f);
        checkbox("Criar atalho na Área de Trabalho", app.create_desktop_shortcut);
        vertical_space(6.0f);
        label(
            "Instala só para você, sem pedir administrador. O atalho do Menu Iniciar é "
            "criado sempre.",
            FontName::regular_12_5, kMuted);
        // Asked again on each frame of this screen, here for the message and below for the button,
        // so both follow the same condition.
        if (!services.steps.package_is_usable()) {
            vertical_space(6.0f);
            label("Este instalador foi gerado sem os arquivos do programa.", kDefaultFont,
                  kErrorText);
        }
        // Neither the pointer nor the focus ring presses a disabled button.
        button_row("Instalar", "Cancelar", clicks.install, clicks.cancel,
                   services.steps.package_is_usable());
    }

    void installing(InstallerApp& app, const Installing& screen) {
        label("Instalando…", FontName::bold_17, kLabelText);
        vertical_space(10.0f);
        // Read once, so that bar and text show the same value even if the worker moves on in
        // between.
        const float fraction = screen.progress_cell->load();
        const std::string text = progress_text(fraction);
        // ImGui fills its progress bar with the histogram colour.
        ImGui::PushStyleColor(ImGuiCol_PlotHistogram, kPrimary);
        // The tiny negative width stretches the bar to the right edge, and a height of zero takes
        // the default.
        ImGui::ProgressBar(std::clamp(fraction, 0.0f, 1.0f), {-FLT_MIN, 0.0f}, text.c_str());
        ImGui::PopStyleColor();
        vertical_space(6.0f);
        // By now this is the absolute path that `start_install` wrote back, not the text as typed.
        label(app.folder, FontName::regular_12_5, kMuted);
    }

    void installed(InstallerApp& app, Clicks& clicks) {
        label("Kavrel Plenara instalado", FontName::bold_20, kWhite);
        vertical_space(4.0f);
        // No later screen offers this checkbox, so the record still holds the choice that the
        // worker was given.
        const char* where = app.create_desktop_shortcut ? "no Menu Iniciar e na Área de Trabalho"
                                                        : "no Menu Iniciar";
        // The joined string is a temporary that lives until the call returns, long enough for the
        // view that `label` takes.
        label(std::string("O atalho está ") + where + ".", FontName::regular_14, kMuted);
        vertical_space(10.0f);
        checkbox("Abrir o Kavrel Plenara agora", app.open_after_install);
        one_button("Concluir", clicks.finish);
    }

    void confirm_removal(Clicks& clicks) {
        label("Remover o Kavrel Plenara deste computador?", FontName::bold_18, kWhite);
        vertical_space(4.0f);
        label("Seus projetos, arquivos CDR e imagens não são apagados.", FontName::regular_14,
              kMuted);
        button_row("Remover", "Cancelar", clicks.remove, clicks.cancel);
    }

    void removed(Clicks& clicks) {
        label("Kavrel Plenara removido", FontName::bold_20, kWhite);
        one_button("Fechar", clicks.close);
    }

    void failed(const Failed& screen, Clicks& clicks) {
        label("Não deu certo", FontName::bold_20, kWhite);
        vertical_space(4.0f);
        label(screen.message, FontName::regular_14, kErrorText);
        button_row("Tentar de novo", "Fechar", clicks.retry, clicks.close);
    }

  private:
    void checkbox(const char* text, bool& value) {
        ImGui::PushFont(font(FontName::regular_14));
        ImGui::Checkbox(text, &value);
        ImGui::PopFont();
        focus_.add_checkbox(value);
    }

    // A single-line field bound to a string of any length.
    static void input_text(const char* id, std::string& text) {
        const auto resize = [](ImGuiInputTextCallbackData* data) {
            if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
                auto* bound = static_cast<std::string*>(data->UserData);
                bound->resize(static_cast<std::size_t>(data->BufTextLen));
                data->Buf = bound->data();
            }
            return 0;
        };
        // The size passed includes the final null, which `capacity()` does not count: a capacity
        // of 15 is a buffer of 16 bytes.
        ImGui::InputText(id, text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                         resize, &text);
    }

    shell::Context& context_;
    // Null when there is no logo; `header` then gives the text the whole row.
    const shell::TextureHandle* logo_;
    ImGuiFocusFrame& focus_;
};

}  // namespace

// Keeps only references and a pointer, so the context, the texture and the ring must outlive this
// object.
ImGuiScreenLayout::ImGuiScreenLayout(shell::Context& context, const shell::TextureHandle* logo,
                                     FocusRing& focus)
    : context_(context), logo_(logo), focus_(focus) {}

Clicks ImGuiScreenLayout::draw(InstallerApp& app, WindowServices& services) {
    // The variant's index tells the focus object which screen this frame draws.
    ImGuiFocusFrame focus(focus_, app.screen.index());
    Layout layout(context_, logo_, focus);
    const ImGuiViewport& viewport = *ImGui::GetMainViewport();
    // Position and size apply to the next `Begin`, so they are set before it, and on each frame so
    // that the panel follows a resized window.
    ImGui::SetNextWindowPos(viewport.Pos);
    ImGui::SetNextWindowSize(viewport.Size);
    // `Begin` reads these styles, so they are pushed before it and popped after `End`: three
    // variables and one colour.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kPanelMargin, kPanelMargin});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kPanelFill);
    // The focus ring has the keyboard: no navigation of ImGui's own in the panel.
    ImGui::Begin("painel", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoNavInputs);
    ImGui::PushFont(layout.font(kDefaultFont));

    // All flags start false, so a screen without buttons, such as `Installing`, reports nothing.
    Clicks clicks;
    layout.header();
    // The screen as the frame began: a click that replaces it shows from the next frame.
    if (std::holds_alternative<ChooseFolder>(app.screen)) {
        layout.choose_folder(app, services, clicks);
    } else if (const auto* installing = std::get_if<Installing>(&app.screen)) {
        layout.installing(app, *installing);
    } else if (std::holds_alternative<Installed>(app.screen)) {
        layout.installed(app, clicks);
    } else if (std::holds_alternative<ConfirmRemoval>(app.screen)) {
        layout.confirm_removal(clicks);
    } else if (std::holds_alternative<Removed>(app.screen)) {
        layout.removed(clicks);
    } else if (const auto* failed = std::get_if<Failed>(&app.screen)) {
        layout.failed(*failed, clicks);
    }

    focus.finish();
    // Pushed inside the window, so popped before `End`.
    ImGui::PopFont();
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    return clicks;
}

}  // namespace kavrel
