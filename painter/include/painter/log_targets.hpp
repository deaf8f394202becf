#pragma once
// The painter's log targets for the logging facade (kavrel::log).

#include <string_view>

namespace kavrel::painter::log_target {

inline constexpr std::string_view general = "painter";             // general work
inline constexpr std::string_view window = "painter::window";      // window integration
inline constexpr std::string_view renderer = "painter::renderer";  // the mesh renderer
inline constexpr std::string_view capture = "painter::capture";    // screen capture
inline constexpr std::string_view gpu_setup = "painter::setup";    // GPU set-up

}  // namespace kavrel::painter::log_target
