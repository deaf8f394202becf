#include "detached_thread.hpp"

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

void stop_abnormally(WindowSteps& steps, std::string_view message) {
    steps.write_standard_error(std::string(message) + "\n");
    // abort() would end with status 3 on Windows.
    std::_Exit(101);
}

}  // namespace kavrel
