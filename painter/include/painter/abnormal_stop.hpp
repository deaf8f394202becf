#pragma once
// Where the painter's abnormal stops (exit status 101) write their message: the standard error
// stream, unless the program installs a writer of its own, for example one that reaches the
// parent's console from a program without one.

#include <string_view>

namespace kavrel::painter {

// Writes one finished line of text (its line feed included); called on the stopping thread.
using StopMessageWriter = void (*)(std::string_view text);

// Installs the writer of every later abnormal stop (null: the standard error stream). Set once,
// before the painter starts.
void set_stop_message_writer(StopMessageWriter writer);

}  // namespace kavrel::painter
