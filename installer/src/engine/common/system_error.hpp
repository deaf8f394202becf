#pragma once
// A failed system call as a value: its error code and the system's own message for it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kavrel {

struct SystemError {
    std::uint32_t code = 0;
    std::string message;  // the system's text in the user's language, without a trailing newline
};

// "<message> (os error <code>)": how every system failure is shown.
std::string system_error_text(const SystemError& error);

// The calling thread's last error (GetLastError) and its message.
SystemError last_system_error();
// The error with this code and its message.
SystemError system_error(std::uint32_t code);

// A value, or the system error that prevented it.
template <class T>
class SystemResult {
public:
    SystemResult(T value) : value_(std::move(value)) {}
    SystemResult(SystemError error) : error_(std::move(error)) {}

    bool ok() const { return value_.has_value(); }
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    const SystemError& error() const { return error_; }

private:
    std::optional<T> value_;
    SystemError error_;
};

}  // namespace kavrel
