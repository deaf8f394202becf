#pragma once
// Logging facade: levels error to trace, a target name, a formatted message.
//
// Records go to one optional sink. The product installs none, so records are dropped; tests
// install one (ScopedSink) to see what was logged. Any thread may log; the sink is called under
// a lock, one record at a time. Messages are formatted before the sink sees them, and a message
// text is never used as a format string.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace kavrel::log {

enum class Level : std::uint8_t { error = 1, warn, info, debug, trace };

// The level's lower-case name ("error", "warn", "info", "debug", "trace").
std::string_view level_name(Level level);

// One log record as the sink receives it.
struct Record {
    Level level;
    std::string target;
    std::string message;
};

using Sink = std::function<void(const Record&)>;

// Installs the sink (an empty one removes it) and returns the previous one.
Sink set_sink(Sink sink);

// True while a sink is installed; formatting is skipped without one.
bool has_sink();

// Hands one finished record to the sink, if any.
void write(Level level, std::string_view target, std::string_view message);

// Formats and writes a record; arguments are formatted only when a sink is installed.
template <typename... Args>
void log(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (!has_sink()) return;
    write(level, target, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::error, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::warn, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::info, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::debug, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(Level::trace, target, format, std::forward<Args>(args)...);
}

// Installs a sink for its lifetime and puts the previous one back afterwards (for tests).
class ScopedSink {
  public:
    explicit ScopedSink(Sink sink) : previous_(set_sink(std::move(sink))) {}
    ~ScopedSink() { set_sink(std::move(previous_)); }
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;

  private:
    Sink previous_;
};

}  // namespace kavrel::log
