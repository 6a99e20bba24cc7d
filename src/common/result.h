#pragma once
// Errors are values: a routine that can fail gives its result or one error text,
// worded as the page will read it. (std::expected is not usable with every compiler
// the project builds with, so this is the small subset we need.)
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quarn {

// An error text on its way to becoming a Result.
struct Error {
  std::string text;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error) : m_state(std::in_place_index<1>, std::move(error.text)) {}  // NOLINT(google-explicit-constructor)
  // Any value that makes a T, as a return statement would.
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, Error> && !std::is_same_v<std::remove_cvref_t<U>, Result>)
  // The requires clause keeps Result itself out, which the check cannot see.
  // NOLINTNEXTLINE(bugprone-forwarding-reference-overload)
  Result(U&& value) : m_state(std::in_place_index<0>, T(std::forward<U>(value))) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool has_value() const { return m_state.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(m_state); }
  [[nodiscard]] const T& value() const& { return std::get<0>(m_state); }
  T&& value() && { return std::get<0>(std::move(m_state)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  [[nodiscard]] const std::string& error() const { return std::get<1>(m_state); }
  // Passes this failure on as another Result's failure.
  [[nodiscard]] Error take_error() const { return Error{error()}; }

 private:
  std::variant<T, std::string> m_state;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : m_error(std::move(error.text)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool has_value() const { return !m_error.has_value(); }
  explicit operator bool() const { return has_value(); }
  [[nodiscard]] const std::string& error() const { return *m_error; }
  [[nodiscard]] Error take_error() const { return Error{*m_error}; }

 private:
  std::optional<std::string> m_error;
};

using Status = Result<void>;

}  // namespace quarn
