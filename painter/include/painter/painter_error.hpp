#pragma once
// The painter's error value and its text.

#include <optional>
#include <string>
#include <variant>

#include "gpu/result.hpp"

namespace kavrel::painter {

// An adapter request failed.
struct RequestAdapterError {
    gpu::Error error;
};
// The configuration's adapter selector answered with an error text.
struct CustomNativeAdapterSelectionError {
    std::string text;
};
// The surface offers no texture format at all.
struct NoSurfaceFormatsAvailable {};
// A device request failed.
struct RequestDeviceError {
    gpu::Error error;
};
// A window surface could not be made.
struct CreateSurfaceError {
    gpu::Error error;
};
// The window shell could not obtain a window or display handle (its own text).
struct HandleError {
    std::string text;
};

using PainterError =
    std::variant<RequestAdapterError, CustomNativeAdapterSelectionError, NoSurfaceFormatsAvailable,
                 RequestDeviceError, CreateSurfaceError, HandleError>;

// The error's text, as the painter's log records and the shell's reports show it.
std::string to_string(const PainterError& error);

// A value or a PainterError.
template <typename T>
using PainterResult = gpu::BasicResult<T, PainterError>;

// Success (nothing) or a PainterError.
using PainterStatus = std::optional<PainterError>;

}  // namespace kavrel::painter
