#include "abnormal_stop.hpp"

#include <cstdio>
#include <cstdlib>

namespace kavrel::painter {

void stop_abnormally(std::string_view message) {
    std::fprintf(stderr, "painter: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    // The status of every abnormal end; abort() would end with 3 on Windows.
    std::_Exit(101);
}

}  // namespace kavrel::painter
