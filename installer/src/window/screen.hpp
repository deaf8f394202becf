#pragma once
// The six screens of the setup window. Replacing the screen releases the old one's payload: the
// window's share of the progress cell and the channel's receiving end, or the failure message.

#include <memory>
#include <string>
#include <variant>

#include "progress_cell.hpp"
#include "result_channel.hpp"

namespace kavrel {

struct ChooseFolder {};

struct Installing {
    std::shared_ptr<ProgressCell> progress_cell;
    ResultReceiver result_receiver;
};

struct Installed {};
struct ConfirmRemoval {};
struct Removed {};

struct Failed {
    std::string message;  // the failed step's message, shown unchanged
};

// Tags 0 to 5 in this order.
using Screen = std::variant<ChooseFolder, Installing, Installed, ConfirmRemoval, Removed, Failed>;

}  // namespace kavrel
