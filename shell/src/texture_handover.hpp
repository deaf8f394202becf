#pragma once
// The texture changes the shell hands the painter, kept between paint calls: the store's changes
// and, after a device loss, every live texture whole, once for each device that replaces the
// lost one however many calls go by before one does.

#include "painter/painter.hpp"
#include "texture_store.hpp"

namespace kavrel::shell {

class TextureHandover {
  public:
    // Before each paint call: the changes for it, which it takes out as it applies them.
    painter::TextureChanges& prepare(const painter::Painter& painter, TextureStore& store);
    // After each paint call. True when the call replaced the device without the live textures
    // (a loss that came after prepare()): they go whole with the next frame, which the caller
    // asks for.
    bool finish(const painter::Painter& painter, TextureStore& store);

  private:
    painter::TextureChanges changes_;
    const void* device_flag_ = nullptr;  // the painter's flag cell at prepare()
    // `changes_` holds every live texture whole, for the device that is to replace a lost one.
    bool holds_whole_ = false;
};

}  // namespace kavrel::shell
