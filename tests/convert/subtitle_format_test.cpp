#include "convert/subtitle_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "convert/clipboard_converter_command.h"
#include "convert/cue_markup.h"
#include "settings/shaper_manager.h"
#include "settings/test_files.h"
#include "text/bidi_unicode.h"
#include "text/clipboard_converter.h"
#include "text/utf.h"

namespace mirvane {
namespace {

namespace fs = std::filesystem;

const fs::path kFiles = fs::path(MIRVANE_SOURCE_DIR) / "tests" / "convert" / "files";
const fs::path kData = fs::path(MIRVANE_SOURCE_DIR) / "data";

// The product's conversion of copied text: the real Arabic profile and reorderer.
struct RealConversion {
  Settings settings;
  ShaperSlots slots;
  UnicodeBidi bidi;
  std::optional<ClipboardConverter> converter;

  explicit RealConversion(long long wrap = 0) {
    ShaperManager manager(settings, slots, kData);
    manager.set_directory_from_settings();
    manager.rebuild_copy_paste();
    settings.auto_line_break = wrap > 0;
    if (wrap > 0) settings.auto_line_break_spinbox_value.set(LineLength{false, wrap, {}});
    converter.emplace(converter_settings(settings), slots, bidi);
  }
  // Copied text as the converter gives it, one result line per element.
  std::vector<std::string> copied(std::string_view utf8) const {
    const std::string out = u32_to_utf8(converter->convert(utf8_to_u32(utf8)));
    std::vector<std::string> lines;
    std::size_t pos = 0;
    for (std::size_t lf; (lf = out.find('\n', pos)) != std::string::npos; pos = lf + 1) lines.push_back(out.substr(pos, lf - pos));
    lines.push_back(out.substr(pos));
    return lines;
  }
  // With the reversed-text verdict on the whole file, as the command gives it.
  SubtitleResult subtitles(SubtitleFormat f, std::string_view bytes) const {
    const bool reversed = !find_invalid_utf8(bytes) && ClipboardConverter::is_text_visually_reversed(utf8_to_u32(bytes));
    return convert_subtitles(f, bytes, cue_text_conversion(*converter, reversed));
  }
  std::string cue(SubtitleFormat f, std::string_view text) const {
    const std::string head = f == SubtitleFormat::vtt ? "WEBVTT\n\n00:01.000 --> 00:02.000\n" : "1\n00:00:01,000 --> 00:00:02,000\n";
    const std::string out = subtitles(f, head + std::string(text) + "\n").bytes;
    return out.substr(head.size(), out.size() - head.size() - 1);
  }
};

struct FileLine {
  std::string text, end;
};

std::vector<FileLine> lines_of(std::string_view bytes) {
  std::vector<FileLine> out;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t lf = bytes.find('\n', pos);
    if (lf == std::string_view::npos) {
      out.push_back({std::string(bytes.substr(pos)), ""});
      break;
    }
    const std::size_t stop = lf > pos && bytes[lf - 1] == '\r' ? lf - 1 : lf;
    out.push_back({std::string(bytes.substr(pos, stop - pos)), std::string(bytes.substr(stop, lf + 1 - stop))});
    pos = lf + 1;
  }
  return out;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Which lines are cue text, found here the simple way: SubRip structure is blank lines, cue
// numbers and timing lines; WebVTT also has the header and the NOTE, STYLE and REGION blocks,
// and an identifier before each timing line.
std::vector<bool> cue_text_lines(const std::vector<FileLine>& lines, bool vtt) {
  std::vector<bool> cue(lines.size(), false);
  bool in_cue = false, other_block = vtt;  // the header first
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& t = lines[i].text;
    const bool blank = t.find_first_not_of(" \t") == std::string::npos;
    if (blank) {
      in_cue = other_block = false;
    } else if (other_block) {
    } else if (t.find("-->") != std::string::npos) {
      in_cue = true;
    } else if (vtt && !in_cue && (starts_with(t, "NOTE") || starts_with(t, "STYLE") || starts_with(t, "REGION"))) {
      other_block = true;
    } else if (!vtt && !in_cue && t.find_first_not_of("0123456789") == std::string::npos) {
    } else {
      cue[i] = in_cue;
    }
  }
  return cue;
}

// Cue text without its markup, character references decoded: what the converter sees.
std::string strip_html(std::string s, bool vtt) {
  s = std::regex_replace(s, std::regex("<[^<>]*>|\\{\\\\[^}]*\\}"), "");
  if (vtt) {
    s = std::regex_replace(s, std::regex("&nbsp;"), "\xC2\xA0");
    s = std::regex_replace(s, std::regex("&lt;"), "<");
    s = std::regex_replace(s, std::regex("&gt;"), ">");
    s = std::regex_replace(s, std::regex("&amp;"), "&");
  }
  return s;
}

// Each span of a line: its opening tag and the text it encloses, markup stripped. A span that
// a line end cuts counts up to there and again from the start of the next line (`carried`).
// Fails the test for a closing tag before its opening one.
std::multimap<std::string, std::string> spans_of(const std::string& line, bool vtt, std::vector<std::string>& carried) {
  std::multimap<std::string, std::string> spans;
  std::vector<std::pair<std::string, std::size_t>> open;  // tag, where its content starts
  for (const auto& t : carried) open.emplace_back(t, 0);
  const std::regex tag("<(/?)([a-z]+)[^<>]*>");
  for (auto it = std::sregex_iterator(line.begin(), line.end(), tag); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const auto at = static_cast<std::size_t>(m.position(0));
    if (m[1].length() == 0) {
      open.emplace_back(m.str(0), at + static_cast<std::size_t>(m.length(0)));
      continue;
    }
    std::string opening = "<";  // appended: GCC 12 takes "<" + str for an overlapping copy
    opening += m.str(2);
    if (open.empty() || !starts_with(open.back().first, opening)) {
      ADD_FAILURE() << "closing tag " << m.str(0) << " closes nothing in: " << line;
      continue;
    }
    spans.emplace(open.back().first, strip_html(line.substr(open.back().second, at - open.back().second), vtt));
    open.pop_back();
  }
  carried.clear();
  for (const auto& [t, start] : open) {
    spans.emplace(t, strip_html(line.substr(start), vtt));
    carried.push_back(t);
  }
  return spans;
}

std::string joined(const std::vector<std::string>& v, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) out.append(i ? sep : "").append(v[i]);
  return out;
}

struct FileCase {
  const char* name;
  SubtitleFormat format;
};
const FileCase kFileCases[] = {
    {"dialogue.srt", SubtitleFormat::srt}, {"crlf_bom.srt", SubtitleFormat::srt},   {"captions.vtt", SubtitleFormat::vtt},
    {"crlf_bom.vtt", SubtitleFormat::vtt}, {"episode.ass", SubtitleFormat::ass},    {"legacy.ssa", SubtitleFormat::ass},
};

// SubRip and WebVTT files: every line but cue text byte for byte (line ends and byte order mark
// included); each cue line without its markup is the converter's result for that line without
// it; each span encloses the conversion of what it enclosed.
TEST(SubtitleFiles, KeepAllButCueTextAndConvertEachCueLineAsCopiedText) {
  for (const long long wrap : {0LL, 20LL}) {
    const RealConversion real(wrap);
    for (const FileCase& f : kFileCases) {
      if (f.format == SubtitleFormat::ass) continue;
      SCOPED_TRACE(std::string(f.name) + " wrap " + std::to_string(wrap));
      const bool vtt = f.format == SubtitleFormat::vtt;
      const std::string input = *testing::read_bytes(kFiles / f.name);
      const SubtitleResult result = real.subtitles(f.format, input);
      EXPECT_EQ(result.lines_kept, 0u);
      EXPECT_EQ(starts_with(result.bytes, "\xEF\xBB\xBF"), starts_with(input, "\xEF\xBB\xBF"));
      const std::vector<FileLine> in = lines_of(input), out = lines_of(result.bytes);
      const std::vector<bool> cue = cue_text_lines(in, vtt);
      std::size_t o = 0;
      for (std::size_t i = 0; i < in.size();) {
        if (!cue[i]) {
          ASSERT_LT(o, out.size());
          EXPECT_EQ(out[o].text + out[o].end, in[i].text + in[i].end);
          ++o, ++i;
          continue;
        }
        // One cue's text: its converted lines run up to the next line of structure.
        std::vector<std::string> expected, got;
        const std::size_t cue_start = o;
        for (; i < in.size() && cue[i]; ++i) {
          for (const auto& l : real.copied(strip_html(in[i].text, vtt))) expected.push_back(l + in[i].end);
        }
        const std::optional<std::string> next = i < in.size() ? std::optional(in[i].text + in[i].end) : std::nullopt;
        for (; o < out.size() && (!next || out[o].text + out[o].end != *next); ++o) {
          got.push_back(strip_html(out[o].text, vtt) + out[o].end);
          // Longer than the width only as a single word.
          const std::string shown = strip_html(out[o].text, vtt);
          if (wrap > 0) {
            EXPECT_TRUE(shown.find(' ') == std::string::npos || utf8_to_u32(shown).size() <= static_cast<std::size_t>(wrap))
                << out[o].text;
          }
        }
        EXPECT_EQ(joined(got, ""), joined(expected, ""));
        if (wrap > 0) continue;
        // Without wrapping a cue line stays one line, and its spans enclose the same words.
        ASSERT_EQ(o - cue_start, got.size());
        std::vector<std::string> carried_in, carried_out;
        for (std::size_t k = 0; k < got.size(); ++k) {
          const std::string& source = in[i - got.size() + k].text;
          std::multimap<std::string, std::string> converted;
          for (const auto& [t, content] : spans_of(source, vtt, carried_in)) converted.emplace(t, real.copied(content).front());
          EXPECT_EQ(spans_of(out[cue_start + k].text, vtt, carried_out), converted) << source;
        }
      }
      EXPECT_EQ(o, out.size());
    }
  }
}

// The state an ASS text sets for each run of text between override blocks: the blocks since
// the last reset ({\r}, after which the leading blocks come again), paired with the run's text.
std::multimap<std::string, std::string> ass_runs(const std::string& text) {
  std::multimap<std::string, std::string> runs;
  std::string state;
  const std::regex piece("(\\{[^}]*\\})|\\\\N|((?:[^{\\\\]|\\\\h)+|\\\\)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), piece); it != std::sregex_iterator(); ++it) {
    if ((*it)[1].matched) {
      state = (*it).str(1) == "{\\r}" ? "" : state + (*it).str(1);
    } else if ((*it)[2].matched) {
      runs.emplace(state, std::regex_replace((*it).str(2), std::regex("\\\\h"), "\xC2\xA0"));
    }
  }
  return runs;
}

// ASS and SSA: every line but a Dialogue's Text byte for byte; the Text without markup is the
// converter's result for each of its \N lines; each run of text keeps the look its blocks gave it.
TEST(SubtitleFiles, KeepAllButDialogueTextAndKeepEachRunsOverrideState) {
  for (const long long wrap : {0LL, 20LL}) {
    const RealConversion real(wrap);
    for (const FileCase& f : kFileCases) {
      if (f.format != SubtitleFormat::ass) continue;
      SCOPED_TRACE(std::string(f.name) + " wrap " + std::to_string(wrap));
      const std::string input = *testing::read_bytes(kFiles / f.name);
      const SubtitleResult result = real.subtitles(f.format, input);
      const std::vector<FileLine> in = lines_of(input), out = lines_of(result.bytes);
      EXPECT_EQ(starts_with(result.bytes, "\xEF\xBB\xBF"), starts_with(input, "\xEF\xBB\xBF"));
      ASSERT_EQ(in.size(), out.size());
      for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(out[i].end, in[i].end);
        if (!starts_with(in[i].text, "Dialogue:")) {
          EXPECT_EQ(out[i].text, in[i].text);
          continue;
        }
        std::size_t text_start = 0;
        for (int comma = 0; comma < 9; ++comma) text_start = in[i].text.find(',', text_start) + 1;
        ASSERT_EQ(out[i].text.substr(0, text_start), in[i].text.substr(0, text_start));
        const std::string source = in[i].text.substr(text_start), converted = out[i].text.substr(text_start);
        const auto plain = [](const std::string& s) {
          return std::regex_replace(std::regex_replace(s, std::regex("\\{[^}]*\\}"), ""), std::regex("\\\\h"), "\xC2\xA0");
        };
        std::vector<std::string> expected;
        std::string rest = plain(source);
        for (std::size_t brk; (brk = rest.find("\\N")) != std::string::npos; rest = rest.substr(brk + 2)) {
          for (const auto& l : real.copied(rest.substr(0, brk))) expected.push_back(l);
        }
        if (!rest.empty() || expected.empty()) {
          for (const auto& l : real.copied(rest)) expected.push_back(l);
        }
        EXPECT_EQ(plain(converted), joined(expected, "\\N"));
        if (wrap > 0) continue;
        std::multimap<std::string, std::string> runs;
        const RealConversion unwrapped;
        for (const auto& [state, text] : ass_runs(source)) runs.emplace(state, unwrapped.copied(text).front());
        std::multimap<std::string, std::string> shown;
        for (const auto& [state, text] : ass_runs(converted)) shown.emplace(state, text);
        EXPECT_EQ(shown, runs) << source;
      }
    }
  }
}

// How markup is reordered and wrapped, one line at a time.
TEST(SubtitleMarkup, SpansMoveAsOnePieceWithTheirContentReorderedOnItsOwn) {
  const RealConversion plain, wrapped(12);
  struct Case {
    const char* name;
    const RealConversion& real;
    SubtitleFormat format;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"a span in a right-to-left line", plain, SubtitleFormat::srt, "<i>שלום</i> עולם", "םלוע <i>םולש</i>"},
      {"nested spans", plain, SubtitleFormat::srt, "<b>אב <i>גד</i></b> הו", "וה <b><i>דג</i> בא</b>"},
      {"spans side by side take the line's direction", plain, SubtitleFormat::srt, "<i>אב</i> <b>גד</b>",
       "<b>דג</b> <i>בא</i>"},
      {"a right-to-left span in a Latin line", plain, SubtitleFormat::srt, "say <i>שלום עולם</i> now",
       "say <i>םלוע םולש</i> now"},
      {"a position code before the text stays first", plain, SubtitleFormat::srt, "{\\an8}אב גד", "{\\an8}דג בא"},
      {"upper-case tags pair up", plain, SubtitleFormat::srt, "<I>אב</I> גד", "דג <I>בא</I>"},
      {"tag-like text is text", plain, SubtitleFormat::srt, "a<b c", "a<b c"},
      {"a stray closing tag is kept", plain, SubtitleFormat::srt, "אב</i> גד", "דג </i>בא"},
      {"an unclosed span runs to the cue end", plain, SubtitleFormat::vtt, "<v דנה>שלום לכם", "<v דנה>םכל םולש"},
      {"references and a timestamp", plain, SubtitleFormat::vtt, "אב &amp; <00:01.500>גד", "דג<00:01.500> &amp; בא"},
      {"a wrapped span closes and opens again", wrapped, SubtitleFormat::srt, "<i>אבגד הוזח טיכל מנסע</i>",
       "<i>חזוה דגבא</i>\n<i>עסנמ לכיט</i>"},
      {"a break inside a span of part of a line", wrapped, SubtitleFormat::srt, "אב <i>גדהו זחטי כלמנ</i> סע",
       "<i>יטחז והדג</i> בא\nעס <i>נמלכ</i>"},
      {"a break drops the space, not the tags around it", wrapped, SubtitleFormat::srt, "אבגדהוזח <b>טיכלמנ</b>",
       "חזוהדגבא\n<b>נמלכיט</b>"},
      {"a tag does not count towards the width", wrapped, SubtitleFormat::srt, "<font color=\"red\">אבגד</font> הוזחטי",
       "יטחזוה <font color=\"red\">דגבא</font>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.real.cue(c.format, c.in), c.out) << c.name;

  // Letters on both sides of a tag inside a word keep the forms they have in the whole word.
  for (const char* word : {"ك<b>تا</b>ب", "<i>ب</i>يت", "م<u>ن</u>ـزل", "ب<i>َ</i>ت"}) {
    EXPECT_EQ(strip_html(plain.cue(SubtitleFormat::srt, word), false), plain.copied(strip_html(word, false)).front()) << word;
  }
}

TEST(SubtitleMarkup, AssBlocksAreRestatedWhereReorderingMovesTheirText) {
  const RealConversion real;
  const auto dialogue = [&](const std::string& text) {
    const std::string head = "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    const std::string line = "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,";
    const std::string out = real.subtitles(SubtitleFormat::ass, head + line + text + "\n").bytes;
    return out.substr(head.size() + line.size(), out.size() - head.size() - line.size() - 1);
  };
  EXPECT_EQ(dialogue("אב {\\i1}גד{\\i0} הו"), "{\\i1}{\\i0}וה {\\r}{\\i1}דג{\\r} בא");
  EXPECT_EQ(dialogue("{\\an8}אב\\Nגד"), "{\\an8}בא\\Nדג");
  EXPECT_EQ(dialogue("Latin {\\b1}bold{\\b0} text"), "Latin {\\b1}bold{\\b0} text");
  EXPECT_EQ(dialogue("אב\\hגד"), "דג\\hבא");
  EXPECT_EQ(dialogue("{\\pos(1,2)}"), "{\\pos(1,2)}");
  EXPECT_EQ(dialogue("אב } גד"), "דג } בא");  // a brace of no block is never mirrored
}

TEST(SubtitleFiles, LinesThatCannotBeWrittenAndBadInput) {
  const RealConversion real;
  // Reordered and mirrored, "<--" would become "-->", which a reader may take for a timing.
  const std::string srt = "1\n00:00:01,000 --> 00:00:02,000\nחץ <-- כאן\n";
  const SubtitleResult arrow = real.subtitles(SubtitleFormat::srt, srt);
  EXPECT_EQ(arrow.bytes, srt);
  EXPECT_EQ(arrow.lines_kept, 1u);
  // WebVTT writes the mirrored character as a reference.
  const SubtitleResult vtt = real.subtitles(SubtitleFormat::vtt, "WEBVTT\n\n00:01.000 --> 00:02.000\nחץ &lt;-- כאן\n");
  EXPECT_EQ(vtt.bytes, "WEBVTT\n\n00:01.000 --> 00:02.000\nןאכ --&gt; ץח\n");
  EXPECT_EQ(vtt.lines_kept, 0u);

  std::string many = "1\n00:00:01,000 --> 00:00:02,000\n";
  for (int i = 0; i < 3000; ++i) many += "<i>א</i>";
  many += "\n";
  const SubtitleResult crowded = real.subtitles(SubtitleFormat::srt, many);
  EXPECT_EQ(crowded.bytes, many);
  EXPECT_EQ(crowded.lines_kept, 1u);

  // Blocks written again in front of each moved word would make the line grow with its square.
  std::string blocks = "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,";
  for (int i = 0; i < 500; ++i) blocks += "{\\c&H" + std::to_string(i) + "&}אב ";
  blocks += "\n";
  const SubtitleResult styled = real.subtitles(SubtitleFormat::ass, blocks);
  EXPECT_EQ(styled.bytes, blocks);
  EXPECT_EQ(styled.lines_kept, 1u);

  try {
    real.subtitles(SubtitleFormat::srt, "1\n00:00:01,000 --> 00:00:02,000\nab\xFF\n");
    ADD_FAILURE() << "no error";
  } catch (const InvalidUtf8& e) {
    EXPECT_EQ(e.offset, 34u);
  }
}

// Cue text nobody cleaned: text that the reordering would turn into markup or a timing, and
// files of CR line ends.
TEST(SubtitleFiles, UncleanedCueTextIsKeptOrConverted) {
  const RealConversion real;
  const std::string srt_head = "1\n00:00:01,000 --> 00:00:02,000\n";
  const std::string ass_head = "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,";
  const struct {
    const char* name;
    SubtitleFormat format;
    std::string in;
  } kept[] = {
      // Reordered, "}x{ y" reads "y {x}", a block a renderer hides.
      {"ASS braces around a word", SubtitleFormat::ass, ass_head + "}\u05E9\u05DC\u05D5\u05DD{ \u05E2\u05D5\u05DC\u05DD\n"},
      {"ASS backslash before N", SubtitleFormat::ass, ass_head + "\u05E9\u05DC\u05D5\u05DD N\\ \u05E2\u05D5\u05DC\u05DD\n"},
      // "x i>j>y" reads "y<i>j x": an italic tag.
      {"SubRip greater-than signs that would make a tag", SubtitleFormat::srt,
       srt_head + "\u05D0 i>j>\u05D1\n"},
      // "x {y\} z" reads "z {\y} x": a position code hiding y.
      {"SubRip braces that would make a position code", SubtitleFormat::srt,
       srt_head + "\u05D0 {\u05D1\\} \u05D2\n"},
      // Reordered, it starts with the digit and holds "-->": a reader's timing line.
      {"SubRip line that would read as a timing", SubtitleFormat::srt, srt_head + "\u05D0 a-->b \u05D1 5\n"},
  };
  for (const auto& k : kept) {
    const SubtitleResult result = real.subtitles(k.format, k.in);
    EXPECT_EQ(result.bytes, k.in) << k.name;
    EXPECT_EQ(result.lines_kept, 1u) << k.name;
  }
  // A brace or a less-than sign that stays text converts as text.
  EXPECT_EQ(real.cue(SubtitleFormat::srt, "\u05D0 < \u05D1"), "\u05D1 > \u05D0");

  // A CR alone ends a line: the file is read and converted line by line, its line ends kept.
  for (const char* end : {"\r", "\r\n"}) {
    const std::string e = end;
    const std::string srt = "1" + e + "00:00:01,000 --> 00:00:02,000" + e + "\u05D0\u05D1" + e + e + "2" + e +
                            "00:00:03,000 --> 00:00:04,000" + e + "\u05D2\u05D3" + e;
    EXPECT_EQ(real.subtitles(SubtitleFormat::srt, srt).bytes,
              "1" + e + "00:00:01,000 --> 00:00:02,000" + e + "\u05D1\u05D0" + e + e + "2" + e +
                  "00:00:03,000 --> 00:00:04,000" + e + "\u05D3\u05D2" + e);
    const std::string vtt = "WEBVTT" + e + e + "00:01.000 --> 00:02.000" + e + "\u05D0\u05D1" + e;
    EXPECT_EQ(real.subtitles(SubtitleFormat::vtt, vtt).bytes,
              "WEBVTT" + e + e + "00:01.000 --> 00:02.000" + e + "\u05D1\u05D0" + e);
  }
}

TEST(SubtitleFiles, MarkupScansAndOutputGrowthStayLinear) {
  // Each byte is examined once however often the next '>' is asked for.
  const std::string lt(2 * 1024 * 1024, '<');
  cue::NextByte next(lt, '>');
  for (std::size_t i = 0; i < lt.size(); ++i) ASSERT_EQ(next.at_or_after(i + 1), std::string_view::npos);
  EXPECT_LE(next.examined(), lt.size());
  // Such lines, of '<', '&' and "{\", stay as they were (in WebVTT, written as references,
  // they would more than double the file).
  const RealConversion real;
  for (const std::string& line : {lt, std::string(2 * 1024 * 1024, '&'), std::string(1024 * 1024, '{') + std::string(1024 * 1024, '\\')}) {
    for (const SubtitleFormat f : {SubtitleFormat::srt, SubtitleFormat::vtt}) {
      EXPECT_TRUE(real.cue(f, line) == line) << line[0];
    }
  }

  // Spans reopened on every line that --wrap 1 makes: the file grows by at most its size and
  // 64 KiB, the lines past that kept as they were.
  const RealConversion wrapped(1);
  std::string srt = "1\n00:00:01,000 --> 00:00:02,000\n";
  for (int i = 0; i < 4000; ++i) srt += "<i><b><u><font color=\"red\">\u05D0 \u05D1 \u05D2 \u05D3 \u05D4 \u05D5 \u05D6\n";
  const SubtitleResult result = wrapped.subtitles(SubtitleFormat::srt, srt);
  EXPECT_LE(result.bytes.size(), 2 * srt.size() + 64 * 1024);
  EXPECT_GT(result.lines_kept, 0u);
  EXPECT_LT(result.lines_kept, 4000u);
}

// Real Arabic lines in visual order (FriBidi's reordering, letters unshaped), two words a cue:
// most cue lines are too short to show it alone, the file shows it, and every cue is put back.
// (Shaped, two words show it alone: their presentation forms join only read from the right.)
TEST(SubtitleFiles, VisualOrderIsJudgedOnTheWholeFile) {
  const auto table = testing::read_bytes(fs::path(MIRVANE_SOURCE_DIR) / "tests/text/reversed_text_lines.tsv");
  ASSERT_TRUE(table.has_value());
  std::vector<std::string> cues;
  std::istringstream rows(*table);
  for (std::string row; std::getline(rows, row);) {
    if (row.find("-ar\t") == std::string::npos) continue;
    std::istringstream fields(row);
    std::string source, logical, shaped, reordered;
    std::getline(fields, source, '\t');
    std::getline(fields, logical, '\t');
    std::getline(fields, shaped, '\t');
    std::getline(fields, reordered, '\t');
    std::istringstream words(reordered);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    for (std::size_t i = 0; i + 2 <= w.size(); i += 2) cues.push_back(w[i] + " " + w[i + 1]);
  }
  ASSERT_GE(cues.size(), 40u);
  std::string srt;
  std::size_t judged_alone = 0;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    srt += std::to_string(i + 1) + "\n00:00:0" + std::to_string(i % 10) + ",000 --> 00:00:0" + std::to_string(i % 10) +
           ",500\n" + cues[i] + "\n\n";
    judged_alone += ClipboardConverter::is_text_visually_reversed(utf8_to_u32(cues[i]));
  }
  EXPECT_LT(judged_alone, cues.size() * 3 / 4);

  const RealConversion real;
  const auto inputs = real.converter->read_inputs();
  testing::TempDir dir;
  testing::write_bytes(dir.path() / "visual.srt", srt);
  const UnicodeBidi bidi;
  std::string out, err;
  const ConvertIo io{[](char*, std::size_t) { return std::size_t{0}; }, [&](std::string_view s) { out.append(s); },
                     [&](std::string_view s) { err.append(s); }};
  ASSERT_EQ(run_convert(parse_convert_args({(dir.path() / "visual.srt").string()}), {bidi, {}, kData}, io), 0) << err;
  std::string expected;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    expected += std::to_string(i + 1) + "\n00:00:0" + std::to_string(i % 10) + ",000 --> 00:00:0" +
                std::to_string(i % 10) + ",500\n" + u32_to_utf8(real.converter->convert(utf8_to_u32(cues[i]), true, inputs)) +
                "\n\n";
  }
  EXPECT_EQ(out, expected);
}

TEST(SubtitleFormatChoice, ByOptionOrExtensionAndStandardInputAsText) {
  EXPECT_EQ(subtitle_format_from_path("a/Film.SRT"), SubtitleFormat::srt);
  EXPECT_EQ(subtitle_format_from_path("x.vtt"), SubtitleFormat::vtt);
  EXPECT_EQ(subtitle_format_from_path("x.ssa"), SubtitleFormat::ass);
  EXPECT_EQ(subtitle_format_from_path("x.txt"), std::nullopt);
  EXPECT_NE(parse_convert_args({"--format", "sub"}).error, "");
  EXPECT_EQ(parse_convert_args({"--format=text", "a.srt"}).options.format, "text");

  testing::TempDir dir;
  const UnicodeBidi bidi;
  const std::string srt = "1\n00:00:01,000 --> 00:00:02,000\nאב גד\n";
  std::string in, out, err;
  const ConvertServices services{bidi, {}, kData};
  std::size_t read = 0;  // of `in`, by the current run
  const auto read_in = [&](char* buffer, std::size_t size) {
    const std::size_t n = in.copy(buffer, size, std::min(read, in.size()));
    read += n;
    return n;
  };
  const ConvertIo io{read_in, [&](std::string_view s) { out.append(s); }, [&](std::string_view s) { err.append(s); }};
  const auto run = [&](const std::vector<std::string>& args) {
    out.clear();
    read = 0;
    return run_convert(parse_convert_args(args), services, io);
  };
  testing::write_bytes(dir.path() / "film.srt", srt);
  testing::write_bytes(dir.path() / "film.txt", srt);
  const std::string as_subtitles = "1\n00:00:01,000 --> 00:00:02,000\nדג בא\n";
  // As text, wrapping breaks the timing line.
  const std::string as_text = "1\n00:00:01,000 -->\n00:00:02,000\nדג בא\n";

  EXPECT_EQ(run({"--wrap", "20", (dir.path() / "film.srt").string()}), 0);
  EXPECT_EQ(out, as_subtitles);
  EXPECT_EQ(run({"--wrap", "20", (dir.path() / "film.txt").string()}), 0);
  EXPECT_EQ(out, as_text);
  EXPECT_EQ(run({"--wrap", "20", "--format", "srt", (dir.path() / "film.txt").string()}), 0);
  EXPECT_EQ(out, as_subtitles);
  EXPECT_EQ(run({"--wrap", "20", "--format", "text", (dir.path() / "film.srt").string()}), 0);
  EXPECT_EQ(out, as_text);
  in = srt;
  EXPECT_EQ(run({"--wrap", "20"}), 0);
  EXPECT_EQ(out, as_text);
  EXPECT_EQ(run({"--wrap", "20", "--format", "srt", "-"}), 0);
  EXPECT_EQ(out, as_subtitles);
  EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace mirvane
