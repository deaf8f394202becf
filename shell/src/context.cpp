/*
 * Carries out the application's calls on the shared shell state: textures, fonts, screenshot
 * requests and the close flag. Calls whose effect has to appear in a frame also ask the repaint
 * schedule for one, since the loop may be asleep. A texture handle shares ownership of the state,
 * so its destructor can still reach the texture store. A handle whose state is null owns nothing.
 */
#include "shell/shell.hpp"
#include "shell_state.hpp"
#include "texture_ids.hpp"

namespace kavrel::shell {

// ---- TextureHandle --------------------------------------------------------------------------

TextureHandle::TextureHandle(TextureHandle&& other) noexcept
    : state_(std::move(other.state_)), id_(other.id_), size_(other.size_) {}

// The texture held so far is freed before its id is overwritten. Moving state_ out leaves the
// other handle null, so only one handle ever frees the id. Without the self check, assigning a
// handle to itself would free a texture still in use.
TextureHandle& TextureHandle::operator=(TextureHandle&& other) noexcept {
    if (this != &other) {
        if (state_) state_->textures.free(id_);
        state_ = std::move(other.state_);
        id_ = other.id_;
        size_ = other.size_;
    }
    return *this;
}

TextureHandle::~TextureHandle() {
    if (state_) state_->textures.free(id_);
}

ImTextureID TextureHandle::imgui_id() const { return to_imgui_texture_id(id_); }

std::optional<std::string> TextureHandle::update(std::array<std::size_t, 2> pos,
                                                 const RgbaImage& patch) {
    if (!state_) return "the texture handle is empty";
    auto image = premultiplied_image(patch.pixels, patch.width, patch.height);
    if (!image) return "the image's byte count does not match its size";
    auto error = state_->textures.update(id_, pos, std::move(*image));
    if (!error) state_->repaints->request();
    return error;
}

// ---- Context --------------------------------------------------------------------------------

Context::Context(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

void Context::request_repaint(std::chrono::nanoseconds delay) {
    state_->repaints->request(std::chrono::duration_cast<RepaintSchedule::Clock::duration>(delay));
}

void Context::send_close() {
    // Set before the request, so that the loop finds the flag when it wakes. Set during update, it
    // is read on the loop's next pass, which paints one more frame and returns.
    state_->close_requested = true;
    state_->repaints->request();
}

void Context::add_font(std::string name, std::span<const std::uint8_t> bytes) {
    state_->fonts.add_family(std::move(name), bytes);
}

ImFont* Context::font(std::string_view family, float size) {
    return state_->fonts.font(family, size);
}

std::optional<TextureHandle> Context::load_texture(std::string_view /*name*/,
                                                   const RgbaImage& image,
                                                   const painter::TextureOptions& options) {
    // Checked before an id is allocated, so a rejected image uses up no id.
    auto pixels = premultiplied_image(image.pixels, image.width, image.height);
    if (!pixels) return std::nullopt;
    TextureHandle handle;
    handle.state_ = state_;
    handle.id_ = state_->textures.allocate();
    handle.size_ = {image.width, image.height};
    state_->textures.set(handle.id_, std::move(*pixels), options);
    state_->repaints->request();
    return handle;
}

void Context::request_screenshot(painter::ScreenshotReceiver receiver) {
    // Requests gather here until paint_frame takes the whole list, so several made before one
    // frame share it.
    state_->screenshot_requests.push_back(
        std::make_shared<painter::ScreenshotRequest>(std::move(receiver)));
    state_->repaints->request();
}

float Context::pixels_per_point() const { return state_->pixels_per_point; }

const std::optional<painter::RenderState>& Context::render_state() const {
    return state_->render_state;
}

}  // namespace kavrel::shell
