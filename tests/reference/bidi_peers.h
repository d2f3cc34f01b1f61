#pragma once

// The reference peers' reordering, set up as close to UnicodeBidi as each allows: paragraph
// level from the text (default left to right), one line per paragraph, mirroring at
// right-to-left levels, explicit formatting characters removed. Linux only (tests/reference and
// bench). Each object keeps its buffers between calls.

#include <fribidi/fribidi.h>
#include <unicode/ubidi.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mirvane::reference {

// ubidi_setPara with UBIDI_DEFAULT_LTR, then ubidi_writeReordered with mirroring and removal
// of bidi controls (and any `options` more, such as UBIDI_KEEP_BASE_COMBINING). Works on
// UTF-16, ICU's own encoding.
class IcuBidi {
 public:
  IcuBidi() : _bidi(ubidi_open()) {
    if (_bidi == nullptr) throw std::runtime_error("ubidi_open failed");
  }
  ~IcuBidi() { ubidi_close(_bidi); }
  IcuBidi(const IcuBidi&) = delete;
  IcuBidi& operator=(const IcuBidi&) = delete;

  // Writes the visual line into out (resized); returns its length.
  std::size_t reorder(std::u16string_view line, std::u16string& out, std::uint16_t options = 0) {
    UErrorCode error = U_ZERO_ERROR;
    ubidi_setPara(_bidi, reinterpret_cast<const UChar*>(line.data()), static_cast<int32_t>(line.size()),
                  UBIDI_DEFAULT_LTR, nullptr, &error);
    if (U_FAILURE(error)) throw std::runtime_error(u_errorName(error));
    if (out.size() < line.size()) out.resize(line.size());
    int32_t length = ubidi_writeReordered(_bidi, reinterpret_cast<UChar*>(out.data()),
                                          static_cast<int32_t>(out.size()),
                                          UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS | options, &error);
    if (U_FAILURE(error)) throw std::runtime_error(u_errorName(error));
    return static_cast<std::size_t>(length);
  }

  // Levels as ICU resolved them for the last line, one per UTF-16 unit.
  const UBiDiLevel* levels() {
    UErrorCode error = U_ZERO_ERROR;
    const UBiDiLevel* result = ubidi_getLevels(_bidi, &error);
    if (U_FAILURE(error)) throw std::runtime_error(u_errorName(error));
    return result;
  }

 private:
  UBiDi* _bidi;
};

// FriBidi's lower-level calls (types, bracket types, paragraph levels, mirroring, line
// reordering), without the Arabic shaping that fribidi_log2vis adds.
class FriBidi {
 public:
  // `direction`: the paragraph's, or FRIBIDI_PAR_ON to take it from the text.
  void reorder(std::u32string_view line, std::u32string& out, FriBidiParType direction = FRIBIDI_PAR_ON) {
    auto length = static_cast<FriBidiStrIndex>(line.size());
    const auto* chars = reinterpret_cast<const FriBidiChar*>(line.data());
    if (_types.size() < line.size()) {
      _types.resize(line.size());
      _brackets.resize(line.size());
      _levels.resize(line.size());
    }
    fribidi_get_bidi_types(chars, length, _types.data());
    fribidi_get_bracket_types(chars, length, _types.data(), _brackets.data());
    if (fribidi_get_par_embedding_levels_ex(_types.data(), _brackets.data(), length, &direction,
                                            _levels.data()) == 0) {
      throw std::runtime_error("fribidi_get_par_embedding_levels_ex failed");
    }
    out.assign(line);
    auto* visual = reinterpret_cast<FriBidiChar*>(out.data());
    fribidi_shape_mirroring(_levels.data(), length, visual);
    if (fribidi_reorder_line(0, _types.data(), length, 0, direction, _levels.data(), visual, nullptr) == 0) {
      throw std::runtime_error("fribidi_reorder_line failed");
    }
  }

  const FriBidiLevel* levels() const { return _levels.data(); }

 private:
  std::vector<FriBidiCharType> _types;
  std::vector<FriBidiBracketType> _brackets;
  std::vector<FriBidiLevel> _levels;
};

}  // namespace mirvane::reference
