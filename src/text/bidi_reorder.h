#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace mirvane {

// Logical-to-visual reordering by the Unicode Bidirectional Algorithm. The paragraph level comes
// from the text (P2, P3). Each line (split at U+000A, which stays in place) is its own
// paragraph. The result lists each line's characters from left to right, mirrored characters
// replaced at right-to-left levels (L4).
class BidiReorder {
 public:
  virtual ~BidiReorder() = default;
  virtual std::u32string reorder(std::u32string_view text) const = 0;
  // Appends reorder(text) to `out`: for callers reordering many lines into one buffer, which an
  // implementation may fill without a result string of its own.
  virtual void reorder_append(std::u32string_view text, std::u32string& out) const { out += reorder(text); }
  // Hands reorder(text) to `sink` in pieces, in order: for a text so long that its result
  // should not be held beside it, which an implementation may reorder without building it.
  using Sink = std::function<void(std::u32string_view)>;
  virtual void reorder_to(std::u32string_view text, const Sink& sink) const { sink(reorder(text)); }
  // reorder_to with each combining mark kept after its base where a run reads from right to
  // left (L3), so that a line of pointed or vocalised letters keeps its clusters whole. A mark
  // is a character of combining class above 0 or a nonspacing or enclosing mark; marks at the
  // start of a run have no base there and keep their order.
  virtual void reorder_clusters_to(std::u32string_view text, const Sink& sink) const = 0;
};

}  // namespace mirvane
