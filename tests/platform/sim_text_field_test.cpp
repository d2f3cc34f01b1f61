/*
 * Drives a SimTextField with sequences of key combinations and checks the text and caret left at
 * the end. Each table row becomes a test of its own with a fresh field, so no row depends on
 * another, and the steps in between are not compared. The last test passes a whole string with
 * mixed line ends straight to insert().
 */
#include "platform/sim/sim_text_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf.h"

namespace mirvane {
namespace {

struct FieldCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::vector<std::string> keys;  // combinations as parse_combo reads them
  std::u32string text;
  // Both count from 0, the column in characters: the lam-alef key adds two, so shin and that key
  // end at column 3.
  std::size_t line, column;
};

class SimTextFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(SimTextFieldTest, KeysEditTextAndMoveCaret) {
  const FieldCase& c = GetParam();
  SimTextField field;
  for (const auto& combo : c.keys) {
    const auto [mods, key] = parse_combo(combo);
    // The order is reversed here: parse_combo gives the modifiers first, key() takes them last.
    field.key(key, mods);
  }
  EXPECT_EQ(u32_to_utf8(field.text()), u32_to_utf8(c.text));
  EXPECT_EQ(field.caret_line(), c.line);
  EXPECT_EQ(field.caret_column(), c.column);
}

// In the last row, shift+home moves the caret to 0 and x goes in before "aB"; had it selected the
// text, x would have replaced it.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SimTextFieldTest,
    ::testing::Values(
        FieldCase{"InsertsAtCaret", {"a", "b", "left", "x"}, U"axb", 0, 2},
        FieldCase{"TypesLamAlefKeyAsTwoCharacters", {"ש", "لا"}, U"שلا", 0, 3},
        FieldCase{"LeftCrossesLineStart", {"a", "enter", "b", "left", "left"}, U"a\nb", 0, 1},
        FieldCase{"RightCrossesLineEnd", {"a", "enter", "b", "up", "right"}, U"a\nb", 1, 0},
        FieldCase{"LeftAndRightStopAtTheEnds", {"left", "a", "right", "home", "left"}, U"a", 0, 0},
        FieldCase{"HomeAndEnd", {"a", "b", "c", "home", "x", "end", "y"}, U"xabcy", 0, 5},
        FieldCase{"UpKeepsColumnClampedToLine", {"a", "enter", "x", "y", "z", "up"}, U"a\nxyz", 0, 1},
        FieldCase{"DownKeepsColumn", {"a", "b", "c", "enter", "x", "y", "z", "left", "up", "down"}, U"abc\nxyz", 1, 2},
        FieldCase{"UpOnFirstLineStays", {"a", "b", "up"}, U"ab", 0, 2},
        FieldCase{"BackspaceDeletesLeft", {"a", "b", "c", "left", "backspace"}, U"ac", 0, 1},
        FieldCase{"BackspaceAtLineStartJoinsLines", {"a", "b", "enter", "c", "home", "backspace"}, U"abc", 0, 2},
        FieldCase{"BackspaceAtTextStartDoesNothing", {"a", "home", "backspace"}, U"a", 0, 0},
        FieldCase{"DeleteDeletesRight", {"a", "b", "home", "delete"}, U"b", 0, 0},
        FieldCase{"DeleteAtLineEndJoinsNextLine", {"a", "enter", "b", "up", "end", "delete"}, U"ab", 0, 1},
        FieldCase{"EnterSplitsLineAtCaret", {"a", "b", "left", "enter"}, U"a\nb", 1, 0},
        FieldCase{"TabAndSpaceInsertCharacters", {"a", "tab", "space", "b"}, U"a\t b", 0, 4},
        FieldCase{"CtrlOrAltLeaveTextAlone", {"a", "ctrl+backspace", "ctrl+a", "alt+e", "ctrl+left"}, U"a", 0, 1},
        FieldCase{"ModifierAndFunctionKeysLeaveTextAlone", {"a", "shift", "ctrl", "alt_l", "f5", "esc"}, U"a", 0, 1},
        FieldCase{"ShiftedKeysActWithoutSelection", {"a", "shift+B", "shift+home", "x"}, U"xaB", 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimTextFieldInsertTest, LineEndsInInsertedTextSplitLines) {
  SimTextField field;
  // "\r\n" counts as one line end, as do the lone "\r" and "\n", so three splits give four lines.
  field.insert(U"ab\r\nc\rd\ne");
  EXPECT_EQ(field.text(), U"ab\nc\nd\ne");
  EXPECT_EQ(field.caret_line(), 3u);
  EXPECT_EQ(field.caret_column(), 1u);
}

}  // namespace
}  // namespace mirvane
