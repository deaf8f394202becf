/*
 * Passes log records to one process-wide sink, which set_sink swaps and write calls. Both hold the
 * same mutex, so sink calls do not overlap and a swap waits for a running call to end. has_sink
 * reads an atomic flag without the lock, which makes it a cheap hint that write checks again. A
 * sink must not call write or set_sink itself, since the mutex is not recursive.
 */
#include "gpu/log.hpp"

#include <atomic>
#include <mutex>

namespace kavrel::log {

namespace {

// The facade's one piece of process state: the sink and the lock that orders its calls.
struct SinkState {
    std::mutex mutex;
    Sink sink;
    std::atomic<bool> installed{false};
};

SinkState& state() {
    // A function-local static is built on first use, so logging also works during static
    // initialisation.
    static SinkState instance;
    return instance;
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::error:
            return "error";
        case Level::warn:
            return "warn";
        case Level::info:
            return "info";
        case Level::debug:
            return "debug";
        case Level::trace:
            return "trace";
    }
    return "unknown";
}

Sink set_sink(Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    Sink previous = std::move(s.sink);
    s.sink = std::move(sink);
    s.installed.store(static_cast<bool>(s.sink), std::memory_order_relaxed);
    return previous;
}

bool has_sink() { return state().installed.load(std::memory_order_relaxed); }

void write(Level level, std::string_view target, std::string_view message) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.sink) return;
    s.sink(Record{level, std::string(target), std::string(message)});
}

}  // namespace kavrel::log
