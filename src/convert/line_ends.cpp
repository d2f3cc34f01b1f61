/*
 * Cuts the bytes at line ends, keeping an unfinished line in line_ from one write to the next.
 * After the last write finish must run, since it hands on what still waits.
 */
#include "convert/line_ends.h"

namespace mirvane {

void LineSplitter::write(std::string_view bytes) {
  std::size_t pos = 0;
  // An empty piece decides nothing, so the CR goes on waiting.
  if (after_cr_ && !bytes.empty()) {
    after_cr_ = false;
    const bool lf = bytes.front() == '\n';
    on_line_(line_, lf ? "\r\n" : "\r");
    line_.clear();
    if (lf) pos = 1;
  }
  while (pos < bytes.size()) {
    const std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      line_.append(bytes.substr(pos));
      return;
    }
    line_.append(bytes.substr(pos, end - pos));
    if (bytes[end] == '\n') {
      on_line_(line_, "\n");
    } else if (end + 1 == bytes.size()) {  // a CR LF may be cut between two pieces
      after_cr_ = true;
      return;
    } else {
      const bool lf = bytes[end + 1] == '\n';
      on_line_(line_, lf ? "\r\n" : "\r");
      pos = end + (lf ? 2 : 1);
      line_.clear();
      continue;
    }
    line_.clear();
    pos = end + 1;
  }
}

void LineSplitter::finish() {
  if (after_cr_) {
    on_line_(line_, "\r");
  } else if (!line_.empty()) {
    // Input that ends in LF leaves line_ empty, so no extra line follows.
    on_line_(line_, "");
  }
  line_.clear();
  after_cr_ = false;
}

}  // namespace mirvane
