#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/clipboard_converter.h"
#include "text/utf8_lines.h"
#include "text/utf8_stream.h"

namespace mirvane {

// Converts UTF-8 that arrives in pieces of any size exactly as convert_utf8 converts the whole
// text, handing the converted UTF-8 to a sink as it goes: whole lines are gathered into batches
// of some tens of kilobytes and converted batch by batch, so memory does not grow with the text.
// With threads, the batches go to workers that last as long as this object, a few batches per
// worker in flight at most, and their results reach the sink in order on the caller's thread.
// A line longer than batch_bytes is checked as it arrives and kept in blocks, then converted
// alone once every batch before it reached the sink: with our own reorderer and shaper, a line
// that converts to itself goes out as its blocks, and one reversed whole is shaped and
// reversed piece by piece (2.5 times the line at most); any other line is decoded and converted
// by convert_consuming. Its memory is a small multiple of that line. The reversed-text verdict is the caller's, decided on the whole text beforehand
// (ReversedTextEvidence). Usable for any text made of lines, such as the text lines of a
// subtitle file. Not for use by several threads at once.
class Utf8StreamConverter {
 public:
  using Sink = std::function<void(std::string_view)>;

  // A smaller batch_bytes gives the same output; tests use it to reach the long-line paths
  // with small texts.
  Utf8StreamConverter(const ClipboardConverter& converter, ClipboardConverter::Inputs inputs, bool reversed, Sink sink,
                      unsigned threads = 1, std::size_t batch_bytes = kBatchBytes);
  ~Utf8StreamConverter();

  // Throw InvalidUtf8 (its offset counted from the stream's first byte), or whatever the
  // conversion or the sink throws; what reached the sink before stays there, and the object is
  // then of no further use.
  void write(std::string_view bytes);
  void finish();

  // Lines up to this many bytes go in batches; a longer one is converted alone.
  static constexpr std::size_t kBatchBytes = 512 * 1024;

  // The most batches held at once so far by the workers' pipeline (0 without one).
  std::size_t most_in_flight() const;

 private:
  struct Batches;  // the converters of each thread and the workers' pipeline
  void convert_ready(bool at_end);
  // Converts pending_[0, end) (whole lines) and drops it from pending_.
  void convert_batch(std::size_t end, bool last);
  // Every batch handed to the sink, before a long line is.
  void drain();
  // A line longer than a batch: its bytes checked and kept in blocks as they come, then
  // decoded and converted once its line feed (or the end) is met.
  void decode_long_line(std::string_view bytes);
  void convert_long_line(bool line_feed);
  // A long line our own reorderer reverses whole, shaped a piece at a time; false (nothing
  // written, the blocks kept) when its shaped text is not reversed whole after all.
  bool reverse_long_line(bool line_feed);

  const ClipboardConverter& converter_;
  const ClipboardConverter::Inputs inputs_;
  const bool reversed_;
  const Sink sink_;
  const unsigned threads_;
  const std::size_t batch_bytes_;
  std::unique_ptr<Batches> batches_;
  std::string pending_;         // bytes not converted yet, from a line start
  std::size_t searched_ = 0;    // bytes of pending_ known to hold no line feed
  std::size_t offset_ = 0;      // stream offset of pending_'s first byte
  bool in_long_line_ = false;   // bytes go to the long line's blocks, pending_ is empty
  Utf8StreamDecoder long_decoder_;
  std::vector<std::string> long_blocks_;  // the long line's bytes so far
  std::size_t long_chars_ = 0;
  LineKind long_kind_;           // of the long line's characters so far
  char32_t long_last_ = 0;       // its last character so far
  bool ours_;                    // our own reorderer and shaper, whose fast paths LineKind tells
};

}  // namespace mirvane
