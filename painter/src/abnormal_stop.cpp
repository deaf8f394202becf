#include "abnormal_stop.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "painter/abnormal_stop.hpp"

namespace kavrel::painter {
namespace {

// The process's one writer: a stop may come from any thread, and ends the process.
std::atomic<StopMessageWriter> stop_message_writer{nullptr};

void write_to_standard_error(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void set_stop_message_writer(StopMessageWriter writer) { stop_message_writer.store(writer); }

void stop_abnormally(std::string_view message) {
    const StopMessageWriter writer = stop_message_writer.load();
    (writer != nullptr ? writer
                       : write_to_standard_error)("painter: " + std::string(message) + "\n");
    // The status of every abnormal end; abort() would end with 3 on Windows.
    std::_Exit(101);
}

}  // namespace kavrel::painter
