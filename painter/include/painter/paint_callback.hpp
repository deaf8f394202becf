#pragma once
// Custom drawing inside the toolkit's output: a paint callback whose value is a Callback is
// prepared by update_buffers and painted by render, in primitive order.
//
// A CallbackTrait object may keep its own GPU resources in the renderer's CallbackStore, one
// value per type.

#include <any>
#include <array>
#include <cstdint>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "gpu/gpu.hpp"
#include "painter/screen_geometry.hpp"
#include "painter/toolkit_output.hpp"

namespace kavrel::painter {

// One value of any type per type.
class CallbackStore {
  public:
    // Stores the value, replacing one of the same type.
    template <typename T>
    void insert(T value) {
        values_[std::type_index(typeid(T))] = std::move(value);
    }
    // The stored value of type T, or null.
    template <typename T>
    T* get() {
        auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    template <typename T>
    const T* get() const {
        auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
    }

  private:
    std::unordered_map<std::type_index, std::any> values_;
};

// A rectangle in whole pixels; width and height may be 0.
struct ViewportInPixels {
    std::int32_t left_px = 0;
    std::int32_t top_px = 0;
    std::int32_t width_px = 0;
    std::int32_t height_px = 0;
};

// What a callback's paint learns about where it draws.
struct PaintCallbackInfo {
    Rect viewport;   // the callback's rectangle, in points
    Rect clip_rect;  // the primitive's clip rectangle, in points
    float pixels_per_point = 1.0f;
    std::array<std::uint32_t, 2> screen_size_px{};

    // The viewport rounded to whole pixels and clamped into the screen.
    ViewportInPixels viewport_in_pixels() const;
};

// The three steps of a custom drawing; prepare and finalize_prepare may return command buffers
// for the caller to submit before the frame's own.
class CallbackTrait {
  public:
    virtual ~CallbackTrait() = default;
    virtual std::vector<gpu::CommandBuffer> prepare(const gpu::Device& device, gpu::Queue& queue,
                                                    const ScreenGeometry& screen,
                                                    gpu::CommandEncoder& encoder,
                                                    CallbackStore& store);
    virtual std::vector<gpu::CommandBuffer> finalize_prepare(const gpu::Device& device,
                                                             gpu::Queue& queue,
                                                             gpu::CommandEncoder& encoder,
                                                             CallbackStore& store);
    virtual void paint(const PaintCallbackInfo& info, gpu::RenderPass& pass,
                       const CallbackStore& store) = 0;
};

// The painter's own paint-callback value.
struct Callback {
    std::shared_ptr<CallbackTrait> object;
};

// A paint callback for the toolkit's primitive list, drawing `object` in `rect`.
PaintCallback make_paint_callback(const Rect& rect, std::shared_ptr<CallbackTrait> object);

}  // namespace kavrel::painter
