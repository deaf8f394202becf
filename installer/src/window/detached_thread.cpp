/*
 * Runs a callable on a detached thread, turning a failed start into text, and ends the process at
 * once on request.
 */
#include "detached_thread.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace kavrel {

std::optional<std::string> spawn_detached_thread(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
        return std::nullopt;
    } catch (const std::system_error& error) {
        return std::string(error.what());
    }
}

void stop_abnormally(std::string_view message) {
    // The precision bounds the read, since a string_view need not end in a null.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    // abort() would end with status 3 on Windows.
    std::_Exit(101);
}

}  // namespace kavrel
