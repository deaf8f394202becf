#pragma once
// Replacing a lost device: the opening of every paint call while the device-lost flag is raised.
//
// Each attempt tears down everything of the old device and rebuilds instance, surface and
// render state. A failed attempt is retried 500 ms later; the adapter choice widens with the loss
// history and the attempt count, and the 90th failed attempt of an episode stops the process.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "painter/painter.hpp"

namespace kavrel::painter {

// What the paint call does after the recovery opening.
enum class RecoveryOutcome : std::uint8_t {
    paint_now,    // a new device, render state and surface are in place
    return_zero,  // nothing to paint this call
};

// Runs one recovery step for the viewport's frame; only while the device-lost flag is raised.
RecoveryOutcome replace_lost_device(Painter& painter, ViewportId viewport,
                                    const std::shared_ptr<const Window>& window);

// How far an attempt widens the adapter choice, from the loss episodes within 180 s and the
// attempt's number in its episode.
struct ReplacementEscalation {
    bool widened = false;
    bool allow_software = false;
    friend bool operator==(const ReplacementEscalation&, const ReplacementEscalation&) = default;
};
ReplacementEscalation replacement_escalation(std::size_t recent_losses, std::uint32_t attempt);

// Drops every instant 180 s or more before `now`.
void prune_loss_history(std::vector<MonotonicInstant>& history, MonotonicInstant now);

// What the widened choice knows of one adapter that can present to the window.
struct AdapterCandidate {
    gpu::Backend backend = gpu::Backend::noop;
    gpu::DeviceType device_type = gpu::DeviceType::other;
};
// The index of the best candidate (preferred kind first, then discrete, integrated, others;
// the earliest among equals), or nothing without candidates.
std::optional<std::size_t> best_replacement_candidate(std::span<const AdapterCandidate> candidates,
                                                      bool allow_software);

// The widened adapter choice as a selector for create_render_state.
NativeAdapterSelector replacement_adapter_selector(bool allow_software);

// The products of a rebuild.
struct Replacement {
    gpu::Instance instance;
    gpu::Surface surface;
    RenderState render_state;
};
// A new instance (for a CreateNew set-up), a surface for the window and a render state.
PainterResult<Replacement> create_replacement(const PainterConfiguration& configuration,
                                              const Window& window,
                                              const RendererOptions& renderer_options);

}  // namespace kavrel::painter
