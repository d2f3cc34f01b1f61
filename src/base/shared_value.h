#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace mirvane {

// An immutable value replaced whole: readers on other threads see the old or the new value,
// never a half-built one. get() holds the value it took for as long as the caller keeps it.
template <typename T>
class SharedValue {
 public:
  SharedValue() : value_(std::make_shared<const T>()) {}
  explicit SharedValue(T initial) : value_(std::make_shared<const T>(std::move(initial))) {}

  std::shared_ptr<const T> get() const { return value_.load(); }
  void set(T value) { value_.store(std::make_shared<const T>(std::move(value))); }
  void set_ptr(std::shared_ptr<const T> value) { value_.store(std::move(value)); }
  std::shared_ptr<const T> exchange(std::shared_ptr<const T> value) { return value_.exchange(std::move(value)); }

 private:
  std::atomic<std::shared_ptr<const T>> value_;
};

}  // namespace mirvane
