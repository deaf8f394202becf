#include "texture_handover.hpp"

namespace kavrel::shell {

painter::TextureChanges& TextureHandover::prepare(const painter::Painter& painter,
                                                  TextureStore& store) {
    device_flag_ = painter.device_lost.get();
    // A lost device is replaced at the start of the paint call, with an empty renderer. Until a
    // call gets that far the whole images stay here, and a later change of a texture replaces
    // its image.
    if (painter::is_device_lost(painter)) {
        if (holds_whole_) {
            store.resend_updated();
        } else {
            store.resend_all();
            holds_whole_ = true;
        }
    }
    store.move_changes_into(changes_);
    return changes_;
}

bool TextureHandover::finish(const painter::Painter& painter, TextureStore& store) {
    const bool handed_whole = holds_whole_;
    // A call that took the set part took the whole images with it, to a new device.
    if (changes_.set.empty()) holds_whole_ = false;
    const bool replaced = painter.device_lost.get() != device_flag_;
    if (!replaced || painter::is_device_lost(painter) || handed_whole) return false;
    store.resend_all();
    return true;
}

}  // namespace kavrel::shell
