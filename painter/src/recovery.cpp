// Replacing a lost device: teardown, the widening adapter choice, the rebuild and the retries.

#include "recovery.hpp"

#include <fmt/format.h>

#include "gpu/log.hpp"
#include "painter/log_targets.hpp"
#include "painter_internal.hpp"

namespace kavrel::painter {
namespace {

constexpr std::chrono::seconds loss_history_span{180};
constexpr std::chrono::milliseconds retry_delay{500};
// With retry_delay between attempts, 89 waits of 500 ms pass before the 90th, so an episode lasts
// at least 44.5 s before the process stops.
constexpr std::uint32_t last_attempt = 90;

// Releases what was built on the old device first and the render state, which holds the device,
// last. Recovery calls this on each attempt, so it must also work when everything is already
// empty.
void tear_down(Painter& painter) {
    painter.capture_state.reset();
    painter.depth_views.clear();
    painter.msaa_views.clear();
    painter.surfaces.clear();
    // A late notification of the old device while it goes sets only the old, raised flag.
    std::optional<RenderState> old = std::move(painter.render_state);
    // A moved-from optional still holds a value, so it is reset explicitly. The painter then has
    // no render state while the old one is being destroyed on the next line.
    painter.render_state.reset();
    old.reset();
}

}  // namespace

// Either count alone is enough to escalate, and software always implies widened. The first attempt
// after a third recent loss is widened, and after a sixth it prefers software; with a single loss
// the same steps come at attempts 7 and 13.
ReplacementEscalation replacement_escalation(std::size_t recent_losses, std::uint32_t attempt) {
    const bool allow_software = recent_losses >= 6 || attempt >= 13;
    return {allow_software || recent_losses >= 3 || attempt >= 7, allow_software};
}

void prune_loss_history(std::vector<MonotonicInstant>& history, MonotonicInstant now) {
    // The first test keeps instants equal to or later than now, so the subtraction is made only
    // for a positive age. An age of exactly 180 s is dropped.
    std::erase_if(history,
                  [now](MonotonicInstant t) { return t < now && now - t >= loss_history_span; });
}

std::optional<std::size_t> best_replacement_candidate(std::span<const AdapterCandidate> candidates,
                                                      bool allow_software) {
    // Pairs compare by the first number, then the second, and the lowest wins. Without software, a
    // dx12 integrated adapter gets {0, 1} and beats a discrete one on another backend with {1, 0}.
    // With software, a cpu adapter gets {0, 2} and still beats a discrete one with {1, 0}.
    const auto key = [allow_software](const AdapterCandidate& c) {
        const bool preferred = allow_software ? c.device_type == gpu::DeviceType::cpu
                                              : c.backend == gpu::Backend::dx12 &&
                                                    c.device_type != gpu::DeviceType::cpu;
        const int rank = c.device_type == gpu::DeviceType::discrete_gpu     ? 0
                         : c.device_type == gpu::DeviceType::integrated_gpu ? 1
                                                                            : 2;
        return std::pair{preferred ? 0 : 1, rank};
    };
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // The strict comparison keeps the earlier candidate on a tie.
        if (!best || key(candidates[i]) < key(candidates[*best])) best = i;
    }
    return best;
}

NativeAdapterSelector replacement_adapter_selector(bool allow_software) {
    return
        [allow_software](const std::vector<gpu::Adapter>& adapters,
                         const gpu::Surface* surface) -> std::variant<gpu::Adapter, std::string> {
            // The two lists grow in step, so an index into candidates also finds the adapter in
            // usable. The pointers refer to the caller's vector and are used only during this
            // call; the result is a copy.
            std::vector<const gpu::Adapter*> usable;
            std::vector<AdapterCandidate> candidates;
            for (const gpu::Adapter& adapter : adapters) {
                // Without a surface no adapter is filtered out.
                if (surface && !adapter.is_surface_supported(*surface)) continue;
                const gpu::AdapterInfo info = adapter.info();
                usable.push_back(&adapter);
                candidates.push_back({info.backend, info.device_type});
            }
            const std::optional<std::size_t> best =
                best_replacement_candidate(candidates, allow_software);
            if (!best) return std::string("no adapter can draw on the window");
            return *usable[*best];
        };
}

// Each step needs the one before: the surface comes from the instance, and the render state needs
// both. The painter is not touched, so a failure at any step just drops the parts made so far. A
// failed instance is reported as a CreateSurfaceError.
PainterResult<Replacement> create_replacement(const PainterConfiguration& configuration,
                                              const Window& window,
                                              const RendererOptions& renderer_options) {
    auto instance = instance_for_setup(configuration.gpu_setup);
    if (!instance.ok()) return PainterError{CreateSurfaceError{instance.error()}};
    auto surface = create_window_surface(instance.value(), window);
    if (!surface.ok()) return surface.error();
    auto state =
        create_render_state(instance.value(), configuration, surface.value(), renderer_options);
    if (!state.ok()) return state.error();
    return Replacement{std::move(instance).value(), std::move(surface).value(),
                       std::move(state).value()};
}

RecoveryOutcome replace_lost_device(Painter& painter, ViewportId viewport,
                                    const std::shared_ptr<const Window>& window) {
    const MonotonicInstant start = now(painter);
    // A paint call that comes too early makes no attempt and only asks again for the time left:
    // 200 ms after a failure it requests a repaint in 300 ms.
    if (painter.next_replacement_attempt && start < *painter.next_replacement_attempt) {
        painter.context->request_repaint(viewport, *painter.next_replacement_attempt - start);
        return RecoveryOutcome::return_zero;
    }
    // A window without area leaves before anything is counted or torn down, so time spent at zero
    // size uses up no attempts.
    const ClientSize size = window->client_size();
    if (size.width == 0 || size.height == 0) return RecoveryOutcome::return_zero;

    // Only the first attempt of an episode records a loss, so retries raise the attempt count but
    // not the loss count. Pruning comes first, and the new entry makes the count at least one.
    if (painter.replacement_attempts == 0) {
        prune_loss_history(painter.device_loss_times, start);
        painter.device_loss_times.push_back(start);
    }
    ++painter.replacement_attempts;
    tear_down(painter);

    const ReplacementEscalation escalation =
        replacement_escalation(painter.device_loss_times.size(), painter.replacement_attempts);
    log::debug(log_target::window,
               "Replacing the lost device, attempt {} with {} recent losses (widened choice: {}, "
               "software preferred: {})",
               painter.replacement_attempts, painter.device_loss_times.size(), escalation.widened,
               escalation.allow_software);
    // The widened selector goes into a copy, so the configured one stays in the painter and is
    // used again for attempts that are not widened. An existing set-up has no adapter choice to
    // widen and passes through unchanged.
    PainterConfiguration configuration = painter.configuration;
    if (auto* setup = std::get_if<GpuSetupCreateNew>(&configuration.gpu_setup);
        setup && escalation.widened) {
        setup->native_adapter_selector = std::make_shared<const NativeAdapterSelector>(
            replacement_adapter_selector(escalation.allow_software));
    }

    auto replacement = create_replacement(configuration, *window, painter.renderer_options);
    if (!replacement.ok()) {
        const std::string text = to_string(replacement.error());
        log::error(log_target::window, "Failed to replace the lost device: {}", text);
        if (painter.replacement_attempts >= last_attempt) {
            stop_painter(
                painter,
                fmt::format("The graphics device was lost and could not be replaced: {}", text));
        }
        // The clock is read again because the attempt itself takes time; the delay runs from the
        // failure, not from start.
        painter.next_replacement_attempt = now(painter) + retry_delay;
        painter.context->request_repaint(viewport, retry_delay);
        return RecoveryOutcome::return_zero;
    }

    // Clearing the attempt count ends the episode. The loss times stay, so a further loss soon
    // after still escalates.
    painter.replacement_attempts = 0;
    painter.next_replacement_attempt.reset();
    // These are stored before the two calls below, which reach the new instance and render state
    // only through the painter.
    painter.instance = std::move(replacement->instance);
    painter.render_state = std::move(replacement->render_state);
    watch_device_loss(painter);
    install_surface(painter, std::move(replacement->surface), window, viewport, size.width,
                    size.height, false);
    painter.context->request_repaint(viewport, std::chrono::nanoseconds::zero());
    return RecoveryOutcome::paint_now;
}

}  // namespace kavrel::painter
