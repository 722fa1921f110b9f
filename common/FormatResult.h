// The outcome of reading bytes that came from outside: the value, or why it was refused.
// A refused input is refused whole; callers keep what they held before.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vl {

struct FormatError {
  std::string message;
};

template <class T>
class FormatResult {
 public:
  FormatResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  FormatResult(FormatError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // REQUIRES: ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // REQUIRES: !ok().
  const std::string& error() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, FormatError> state_;
};

// For operations that yield nothing but may fail (saving a file).
template <>
class FormatResult<void> {
 public:
  FormatResult() = default;
  FormatResult(FormatError error) : error_(std::move(error.message)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  bool failed_ = false;
};

}  // namespace vl
