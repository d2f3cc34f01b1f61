#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace mirvane {

// Splits bytes that arrive in pieces of any size into lines ending at LF, CR LF or a CR alone,
// and hands each line's text with its end to a callback ("" for a last line without one). For
// files, whose line ends are kept as they were, where copied text turns a CR into a space.
class LineSplitter {
 public:
  using OnLine = std::function<void(std::string_view text, std::string_view end)>;
  explicit LineSplitter(OnLine on_line) : on_line_(std::move(on_line)) {}

  void write(std::string_view bytes);
  void finish();

 private:
  OnLine on_line_;
  std::string line_;       // the line under way
  bool after_cr_ = false;  // the last byte was a CR whose line waits for the next byte
};

}  // namespace mirvane
