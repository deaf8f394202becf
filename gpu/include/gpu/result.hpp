#pragma once
// Errors as values: every fallible call of the GPU layer returns a Result or a Status.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace kavrel::gpu {

enum class ErrorKind : std::uint8_t {
    undefined = 0,
    validation,     // invalid use of the layer; nothing reached the driver
    out_of_memory,  // the driver could not allocate
    device_lost,    // the device is lost or destroyed
    not_found,      // no adapter matched a request
    unsupported,    // the adapter cannot meet a request (limits, features, formats)
    surface,        // a window surface could not be made or used
    internal,       // any other driver failure
};

// The layer's error: a kind and its own text.
struct Error {
    ErrorKind kind = ErrorKind::undefined;
    std::string message;
};

// The layer's own text of an error (its message).
inline const std::string& to_string(const Error& error) { return error.message; }

// A value or an error (the painter has its own error type).
template <typename T, typename E>
class BasicResult {
  public:
    BasicResult(T value) : value_(std::in_place_index<0>, std::move(value)) {}
    BasicResult(E error) : value_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return value_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // The value; only when ok().
    T& value() & { return std::get<0>(value_); }
    const T& value() const& { return std::get<0>(value_); }
    T&& value() && { return std::get<0>(std::move(value_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    // The error; only when !ok().
    const E& error() const { return std::get<1>(value_); }

  private:
    std::variant<T, E> value_;
};

// A value or the layer's error.
template <typename T>
using Result = BasicResult<T, Error>;

// Success or the layer's error.
class Status {
  public:
    Status() = default;
    Status(Error error) : error_(std::move(error)), failed_(true) {}
    static Status success() { return {}; }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // The error; only when !ok().
    const Error& error() const { return error_; }

  private:
    Error error_;
    bool failed_ = false;
};

}  // namespace kavrel::gpu
