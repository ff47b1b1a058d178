// The two answers of an operation that can fail at a layer's boundary:
// Expected<T, E>, a value or the error that kept it from being made (the
// compiler's C++20 library has no std::expected yet; this is the part of it
// we use), and Status, done or a sentence that says why not.
//
//   kymo::Expected<AbfReader, AbfError> r = kymo::AbfReader::open("cell.abf");
//   if (!r) return show(abf_error_text(r.error()));
//   use(r->info());
//
//   kymo::Status st = kymo::read_stimulus_protocol(file, header, protocol);
//   if (!st) show(st.message());
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kymo {

// Wraps an error so that it converts to any Expected<T, E>.
template <typename E>
struct Unexpected {
  E error;
};

template <typename E>
Unexpected<E> unexpected(E error) {
  return {std::move(error)};
}

template <typename T, typename E>
class Expected {
 public:
  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Expected(Unexpected<E> e) : v_(std::in_place_index<1>, std::move(e.error)) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // Only when has_value().
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Only when !has_value().
  const E& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

// Done, or not done with the reason in plain words.
class Status {
 public:
  Status() = default;  // done
  static Status failed(std::string why) {
    Status s;
    s.ok_ = false;
    s.message_ = std::move(why);
    return s;
  }
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& message() const { return message_; }  // empty when done

 private:
  bool ok_ = true;
  std::string message_;
};

}  // namespace kymo
