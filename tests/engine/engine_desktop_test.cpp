// The engine on the simulated desktop: the user types into a left-to-right text field and the
// engine's corrections must leave the text in visual order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/desktop_rig.h"
#include "settings/list_files.h"
#include "text/utf.h"

namespace mirvane {
namespace {

TEST(EngineOnDesktop, TypedTextEndsInVisualOrder) {
  struct Case {
    const char32_t* typed;
    const char32_t* shown;
  };
  const Case cases[] = {
      {U"שלום 123 עולם", U"םלוע 123 םולש"},
      {U"abc שלום", U"םולש abc"},
      {U"(שלום)", U"(םולש)"},
      {U"שלום, עולם!", U"!םלוע ,םולש"},
      {U"\u0780\u07a6", U"\u0780\u07a6"},  // Thaana: the vowel sign stays after its letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u32_to_utf8(c.typed));
    DesktopRig rig;
    rig.lists.special_characters_to_interact_continuous_writing.set(std::nullopt);
    rig.type(c.typed);
    EXPECT_EQ(u32_to_utf8(rig.text()), u32_to_utf8(c.shown));
  }
}

// Each kind of sentence that a later key shows was decided wrong at an earlier one: the visual
// order is what the Unicode Bidirectional Algorithm gives in a right-to-left paragraph.
TEST(EngineOnDesktop, LaterKeysRepairEarlierDecisions) {
  struct Case {
    std::uintptr_t layout;
    const char32_t* typed;
    const char32_t* shown;
  };
  const Case cases[] = {
      // Latin words in a row keep their order; a space then a Latin letter joins the run
      {0x40d, U"שלום Adobe Photoshop עולם", U"םלוע Adobe Photoshop םולש"},
      {0x401, U"ملف XSL FO", U"XSL FO \ufed2\ufee0\ufee3"},
      // digits after Latin letters, a number before a letter
      {0x40d, U"קובץ MP3 חדש", U"שדח MP3 ץבוק"},
      {0x40d, U"מסמך T602", U"T602 ךמסמ"},
      {0x40d, U"תמונת 3D Studio", U"3D Studio תנומת"},
      // one separator inside a number
      {0x40d, U"גרסה 2.1 חדשה", U"השדח 2.1 הסרג"},
      {0x40d, U"בשעה 12:30 בדיוק", U"קוידב 12:30 העשב"},
      {0x40d, U"מחיר 1,000 שקל", U"לקש 1,000 ריחמ"},
      {0x40d, U"יום 6/7 הבא", U"אבה 6/7 םוי"},
      // after Arabic a number is Arabic: "-" separates two numbers
      {0x401, U"سنة 450-1100", U"1100-450 \ufe94\ufee8\ufeb3"},
      // punctuation and brackets inside a Latin run
      {0x40d, U"הקש Alt-Q כדי", U"ידכ Alt-Q שקה"},
      {0x40d, U"גיליון SC/Xspread", U"SC/Xspread ןויליג"},
      {0x40d, U"קובץ ODS (Flat XML)", U"ODS (Flat XML) ץבוק"},
      // the Arabic comma and semicolon stay where they were typed
      {0x401, U"نعم، لا؛ ربما", U"\ufe8e\ufee4\ufe91\ufead \u061b\ufefb \u060c\ufee2\ufecc\ufee7"},
      // unchanged: a number between Hebrew words, a Latin word then Hebrew
      {0x40d, U"שלום 12 3 עולם", U"םלוע 3 12 םולש"},
      {0x40d, U"abc, שלום", U"םולש ,abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u32_to_utf8(c.typed));
    DesktopRig rig;
    rig.lists.special_characters_to_interact_continuous_writing.set(ListFiles::default_special_characters());
    rig.desk.layout(c.layout);
    rig.tick();
    rig.type(c.typed);
    EXPECT_EQ(u32_to_utf8(rig.text()), u32_to_utf8(c.shown));
  }
}

// A point or vowel sign typed after its letter must follow the letter in the application's
// text, whether Left and Right step one code point (Wine's EDIT) or a letter with its marks.
TEST(EngineOnDesktop, MarksFollowTheirLetters) {
  using Steps = SimTextField::CaretSteps;
  struct Case {
    const char32_t* typed;
    const char32_t* by_code_point;
    const char32_t* by_letter;
  };
  const Case cases[] = {
      // one mark on each letter: the same in both
      {U"שָלוֹם", U"םוֹלשָ", U"םוֹלשָ"},
      {U"\u0780\u07a6\u0787\u07aa", U"\u0787\u07aa\u0780\u07a6", U"\u0787\u07aa\u0780\u07a6"},  // Thaana
      // two marks on a letter (shin, qamats, shin dot): stepping by code point, the second
      // lands before the first, still on its letter
      {U"\u05e9\u05b8\u05c1\u05d1", U"\u05d1\u05e9\u05c1\u05b8", U"\u05d1\u05e9\u05b8\u05c1"},
      // after a space a mark has no letter of its own: moved as before
      {U"ש \u05b8", U"\u05b8 ש", U"\u05b8 ש"},
  };
  for (const Steps steps : {Steps::code_points, Steps::clusters}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(u32_to_utf8(c.typed) + (steps == Steps::clusters ? " by letter" : " by code point"));
      DesktopRig rig;
      rig.desk.desktop().set_caret_steps(steps);
      rig.type(c.typed);
      EXPECT_EQ(u32_to_utf8(rig.text()), u32_to_utf8(steps == Steps::clusters ? c.by_letter : c.by_code_point));
      EXPECT_EQ(rig.caret(), (std::pair<std::size_t, std::size_t>{0, 0}));
    }
  }
}

TEST(EngineOnDesktop, ArabicWordsShowTheirContextualFormsInVisualOrder) {
  struct Case {
    const char32_t* typed;
    const char32_t* shown;
  };
  const Case cases[] = {
      // seen (initial), lam-alef ligature (final), meem (isolated), right to left
      {U"سلام", U"\ufee1\ufefc\ufeb3"},
      // beh, teh, beh: initial, medial, final
      {U"بتب", U"\ufe90\ufe98\ufe91"},
      // lam with alef with hamza above: the ligature of that alef, nothing typed twice
      {U"بلأ", U"\ufef8\ufe91"},
      {U"لإ", U"\ufef9"},
      // two words: each shaped by itself
      {U"من لا", U"\ufefb \ufee6\ufee3"},
      // a haraka the profile drops adds nothing, and nothing is typed twice
      {U"بتَب", U"\ufe90\ufe98\ufe91"},
      // lam, haraka, alef: no ligature across the dropped haraka
      {U"بلَا", U"\ufe8e\ufee0\ufe91"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u32_to_utf8(c.typed));
    DesktopRig rig;
    rig.desk.layout(0x401);
    rig.tick();
    rig.type(c.typed);
    EXPECT_EQ(u32_to_utf8(rig.text()), u32_to_utf8(c.shown));
    EXPECT_EQ(rig.caret(), (std::pair<std::size_t, std::size_t>{0, 0}));
  }
}

TEST(EngineOnDesktop, TashkeelStaysOnlyWithItsProfile) {
  for (const bool tashkeel : {false, true}) {
    SCOPED_TRACE(tashkeel ? "tashkeel profile" : "default profile");
    DesktopRig rig;
    rig.desk.layout(0x401);
    rig.tick();
    rig.settings.tashkeel_in_continuous_writing = tashkeel ? 1 : 0;
    rig.shaper_manager.rebuild_continuous_writing();
    rig.type(U"\u0628\u064e\u0628\u0644\u0627");  // beh with fatha, beh, lam, alef
    EXPECT_EQ(u32_to_utf8(rig.text()),
              u32_to_utf8(tashkeel ? U"\ufefc\ufe92\u064e\ufe91" : U"\ufefc\ufe92\ufe91"));
  }
}

TEST(EngineOnDesktop, LamAlefKeyTypesTheLigature) {
  DesktopRig rig;
  rig.desk.layout(0x401);
  rig.tick();
  rig.type(U"ب");
  rig.key("\u0644\u0627");
  rig.type(U"ب");
  EXPECT_EQ(u32_to_utf8(rig.text()), u32_to_utf8(U"\ufe8f\ufefc\ufe91"));
}

TEST(EngineOnDesktop, LamAlefKeyClosingARunLeavesNoLetterBehind) {
  DesktopRig rig;
  rig.desk.layout(0x401);
  rig.tick();
  rig.type(U"abc");
  rig.key("\u0644\u0627");
  EXPECT_EQ(u32_to_utf8(rig.text()), u32_to_utf8(U"\ufefbabc"));
}

TEST(EngineOnDesktop, EnterBreaksAtTheLineEnd) {
  DesktopRig rig(true);
  rig.type(U"שלום");
  rig.key("enter");
  EXPECT_EQ(u32_to_utf8(rig.text()), u32_to_utf8(U"םולש\n"));
  rig.type(U"עו");
  EXPECT_EQ(u32_to_utf8(rig.text()), u32_to_utf8(U"םולש\nוע"));
  rig.desk.desktop().clear_trace();
  rig.key("ctrl+enter");
  EXPECT_TRUE(rig.engine_keys().empty());
  EXPECT_EQ(rig.engine.snapshot().state.line_history.size(), 1u);
}

TEST(EngineOnDesktop, LineStartBackspaceReturnsToThePreviousLine) {
  for (const bool interceptor : {false, true}) {
    SCOPED_TRACE(interceptor ? "with the interceptor" : "without the interceptor");
    DesktopRig rig(interceptor);
    rig.type(U"שלום");
    rig.key("enter");
    rig.desk.desktop().clear_trace();
    rig.key("backspace");
    // The interceptor sends no Backspace at all; without it the user's own Backspace joined the
    // lines. Either way the caret ends at the start of the previous line, its word restored.
    EXPECT_EQ(u32_to_utf8(rig.text()), interceptor ? u32_to_utf8(U"םולש\n") : u32_to_utf8(U"םולש"));
    EXPECT_EQ(rig.caret(), (std::pair<std::size_t, std::size_t>{0, 0}));
    EXPECT_EQ(rig.engine_keys(), (Keys{"up", "home"}));
    rig.type(U"ב");
    EXPECT_EQ(u32_to_utf8(rig.text()).substr(0, 10), u32_to_utf8(U"בםולש"));
  }
}

TEST(EngineOnDesktop, InterceptedBackspacesEmptyALineThenReturnToThePreviousOne) {
  DesktopRig rig(true);
  rig.type(U"שלום");
  rig.key("enter");
  rig.type(U"עו");
  rig.key("backspace");
  rig.key("backspace");
  EXPECT_EQ(u32_to_utf8(rig.text()), u32_to_utf8(U"םולש\n"));
  rig.key("backspace");
  EXPECT_EQ(rig.caret(), (std::pair<std::size_t, std::size_t>{0, 0}));
  rig.type(U"ב");
  EXPECT_EQ(u32_to_utf8(rig.text()), u32_to_utf8(U"בםולש\n"));
}

TEST(EngineOnDesktop, BackspaceDeletesTheLastLetterTyped) {
  for (const bool interceptor : {false, true}) {
    SCOPED_TRACE(interceptor ? "with the interceptor" : "without the interceptor");
    DesktopRig rig(interceptor);
    rig.type(U"שלו");
    rig.key("backspace");
    EXPECT_EQ(u32_to_utf8(rig.text()), u32_to_utf8(U"לש"));
    rig.key("ctrl+backspace");  // passes through unchanged: a plain editor ignores it
    rig.type(U"ם");
    EXPECT_EQ(u32_to_utf8(rig.text()), u32_to_utf8(U"םלש"));
  }
}

TEST(EngineOnDesktop, HomeAndEndSwapWhileInterceptionIsInstalled) {
  DesktopRig rig(true);
  rig.type(U"שלום");
  rig.key("end");  // acts as Home
  EXPECT_EQ(rig.caret(), (std::pair<std::size_t, std::size_t>{0, 0}));
  rig.key("home");  // acts as End
  EXPECT_EQ(rig.caret(), (std::pair<std::size_t, std::size_t>{0, 4}));
  rig.engine.stop_and_unremap_keys();
  rig.key("home");
  EXPECT_EQ(rig.caret(), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(EngineOnDesktop, BracketsAreNotMirroredWithFixSpecialCharactersOff) {
  DesktopRig rig;
  rig.settings.interact_with_special_characters_continuous_writing = false;
  rig.type(U"(שלום)");
  EXPECT_EQ(u32_to_utf8(rig.text()), u32_to_utf8(U")םולש("));
}

TEST(EngineOnDesktop, MacroKeysFallInsideTheSkipWindow) {
  struct Case {
    const char* combo;
    int window;
  };
  for (const Case& c : {Case{"ctrl+shift+left", 10}, Case{"ctrl+shift+right", 13}}) {
    SCOPED_TRACE(c.combo);
    DesktopRig rig;
    rig.type(U"של");
    rig.desk.desktop().clear_trace();
    rig.key(c.combo);
    const TypingSnapshot after = rig.engine.snapshot();
    EXPECT_EQ(after.state.max_counter, c.window);
    // Every key the macro sent was only counted, which closes the window exactly.
    EXPECT_EQ(after.state.counter, c.window);
    EXPECT_TRUE(rig.engine_keys().empty());
    EXPECT_TRUE(rig.engine.running_status);
    // The next letter is answered again. (The macro's two "e" keys, held with Alt, were
    // counted as a left-to-right run, which this letter closes by moving to the line start.)
    rig.desk.desktop().clear_trace();
    rig.type(U"ש");
    ASSERT_FALSE(rig.engine_keys().empty());
    EXPECT_EQ(rig.engine_keys().back(), "left");
  }
}

TEST(EngineOnDesktop, MacroUnderAnEnglishLayoutOpensNoSkipWindow) {
  DesktopRig rig;
  rig.desk.layout(0x409);
  rig.tick();
  rig.key("ctrl+shift+left");
  EXPECT_EQ(rig.engine.snapshot().state.max_counter, 0);
  // The macro ran: nine keys reached the window (the held Shift and Alt are not events).
  EXPECT_EQ(rig.desk.desktop().trace_keys(TraceSource::macro).size(), 9u);
}

TEST(EngineOnDesktop, CtrlAAndClicksStartANewWord) {
  for (const char* reset : {"ctrl+a", "click"}) {
    SCOPED_TRACE(reset);
    DesktopRig rig;
    rig.desk.layout(0x401);
    rig.tick();
    rig.type(U"بب");
    if (std::string(reset) == "click") rig.desk.click();
    else rig.key(reset);
    EXPECT_TRUE(rig.engine.snapshot().state.buffer.empty());
    rig.desk.desktop().clear_trace();
    rig.type(U"ب");
    // The new letter is a word of its own: its isolated form, no neighbour re-joined.
    EXPECT_EQ(rig.desk.desktop().trace_texts().back(), U"\ufe8f");
  }
}

TEST(EngineOnDesktop, AClickForgetsTheRunANeutralClosed) {
  DesktopRig rig;
  rig.type(U"abc ");
  rig.desk.click();  // the caret may be anywhere now: nothing there to move back
  rig.desk.desktop().clear_trace();
  rig.type(U"d");
  EXPECT_TRUE(rig.engine_keys().empty());
  EXPECT_EQ(u32_to_utf8(rig.text()), "d abc");
}

TEST(EngineOnDesktop, NothingIsCorrectedOutsideTargetsOrWhileStopped) {
  DesktopRig rig;
  rig.desk.window("Desktop");
  rig.tick();
  rig.type(U"של");
  EXPECT_EQ(u32_to_utf8(rig.text()), u32_to_utf8(U"של"));

  rig.desk.window("photoshop");
  rig.tick();
  rig.engine.running_status = false;
  rig.type(U"של");
  EXPECT_EQ(u32_to_utf8(rig.text()), u32_to_utf8(U"של"));
  EXPECT_TRUE(rig.engine_keys().empty());
}

}  // namespace
}  // namespace mirvane
