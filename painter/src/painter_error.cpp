/*
 * Turns a painter error into the text shown to a user or log, either from the GPU layer's own
 * wording or from text the error carries.
 */
#include "painter/painter_error.hpp"

#include <fmt/format.h>

namespace kavrel::painter {
namespace {

// std::visit needs a matching overload for each alternative of PainterError, so a new error kind
// does not compile until it is handled here.
struct ErrorText {
    std::string operator()(const RequestAdapterError& e) const { return gpu::to_string(e.error); }
    std::string operator()(const CustomNativeAdapterSelectionError& e) const {
        return fmt::format("Adapter selection failed: {}", e.text);
    }
    std::string operator()(const NoSurfaceFormatsAvailable&) const {
        return "There was no valid format for the surface at all.";
    }
    std::string operator()(const RequestDeviceError& e) const { return gpu::to_string(e.error); }
    std::string operator()(const CreateSurfaceError& e) const { return gpu::to_string(e.error); }
    std::string operator()(const HandleError& e) const { return e.text; }
};

}  // namespace

std::string to_string(const PainterError& error) { return std::visit(ErrorText{}, error); }

}  // namespace kavrel::painter
