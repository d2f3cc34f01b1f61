// The reversed-text test measured on real text: the Arabic and Persian translations of the
// catalogues installed under /usr/share/locale (Debian packages; every line of every msgstr that
// holds an Arabic letter, each once, in sorted file order; lines already in presentation forms
// left out, as some catalogues store them visually), made visual as FriBidi's command gives it
// (shaped into presentation forms, lam-alef ligatures with their fill, each mark after its
// letter) and as reordering alone gives it. A visual text is restored exactly when the converter
// finds it reversed and hands the shaper the logical text back, letter for letter once
// presentation forms are read as their letters. A text not restored exactly is indistinguishable
// when the text restored from it, laid out again the same way, is the same visual text (a
// left-to-right line starting with a Latin word looks exactly like a right-to-left one ending
// with it), and wrong otherwise; the figures that count are those over the texts that can be told
// apart. Logical lines and texts, as written and shaped in logical order, are the negative set:
// none may be taken for reversed. The figures are printed; MIRVANE_REVERSED_SAMPLES=N prints N
// misses of each kind with their code points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "reference/bidi_peers.h"
#include "settings/settings.h"
#include "text/bidi_unicode.h"
#include "text/clipboard_converter.h"
#include "text/clipboard_converter_fakes.h"
#include "text/reversed_text.h"
#include "text/reversed_text_test_util.h"
#include "text/shaper_test_util.h"
#include "text/ucd.h"
#include "text/utf.h"

namespace mirvane {
namespace {

std::uint32_t word_at(const std::string& data, std::size_t at, bool swapped) {
  if (at + 4 > data.size()) return 0;
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<unsigned char>(data[at + (swapped ? 3 - i : i)]);
    v |= static_cast<std::uint32_t>(byte) << (8 * i);
  }
  return v;
}

// The translations of a GNU .mo catalogue, plural forms each on their own, the header left out.
std::vector<std::string> mo_translations(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  const std::uint32_t magic = word_at(data, 0, false);
  if (magic != 0x950412DE && magic != 0xDE120495) return out;
  const bool swapped = magic != 0x950412DE;
  const std::uint32_t count = word_at(data, 8, swapped), table = word_at(data, 16, swapped);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t length = word_at(data, table + 8 * i, swapped);
    const std::uint32_t offset = word_at(data, table + 8 * i + 4, swapped);
    if (length == 0 || offset + std::size_t{length} > data.size()) continue;
    const std::string text = data.substr(offset, length);
    if (i == 0 && text.find("Content-Type") != std::string::npos) continue;
    for (std::size_t start = 0;;) {
      const std::size_t nul = text.find('\0', start);
      out.push_back(text.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
      if (nul == std::string::npos) break;
      start = nul + 1;
    }
  }
  return out;
}

bool has_arabic_letter(std::u32string_view s) {
  return std::any_of(s.begin(), s.end(), [](char32_t c) { return c >= 0x0620 && c <= 0x06FF && ucd::is_letter(c); });
}

// Some catalogues hold lines already shaped (some of them in visual order): they are no logical
// text.
bool has_presentation_form(std::u32string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char32_t c) { return (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE); });
}

std::vector<std::u32string> catalogue_lines(const std::string& language) {
  const std::filesystem::path dir = "/usr/share/locale/" + language + "/LC_MESSAGES";
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.path().extension() == ".mo") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::u32string> lines;
  std::set<std::u32string> seen;
  for (const auto& file : files) {
    for (const std::string& message : mo_translations(file)) {
      if (find_invalid_utf8(message)) continue;
      const std::u32string text = utf8_to_u32(message);
      for (std::size_t pos = 0;;) {
        const std::size_t lf = text.find(U'\n', pos);
        std::u32string line = text.substr(pos, lf == std::u32string::npos ? std::u32string::npos : lf - pos);
        if (!line.empty() && has_arabic_letter(line) && !has_presentation_form(line) && seen.insert(line).second) {
          lines.push_back(std::move(line));
        }
        if (lf == std::u32string::npos) break;
        pos = lf + 1;
      }
    }
  }
  return lines;
}

// What `fribidi --nopad --nobreak` writes for one line: paragraph direction from the first
// strong character (left to right without one), Arabic joined and shaped with ligatures, mirrored,
// reordered with each mark after its letter, explicit controls kept. Without `reorder`, the line
// shaped as it stands, in logical order, as a shaping program gives it.
std::u32string fribidi_shaped(std::u32string_view line, bool reorder) {
  std::u32string out(line);
  const auto length = static_cast<FriBidiStrIndex>(line.size());
  std::vector<FriBidiCharType> types(line.size());
  std::vector<FriBidiBracketType> brackets(line.size());
  std::vector<FriBidiLevel> levels(line.size());
  std::vector<FriBidiArabicProp> joining(line.size());
  auto* chars = reinterpret_cast<FriBidiChar*>(out.data());
  fribidi_get_bidi_types(chars, length, types.data());
  fribidi_get_bracket_types(chars, length, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_WLTR;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction, levels.data()) == 0) {
    throw std::runtime_error("fribidi_get_par_embedding_levels_ex failed");
  }
  constexpr FriBidiFlags flags = FRIBIDI_FLAG_SHAPE_MIRRORING | FRIBIDI_FLAG_REORDER_NSM | FRIBIDI_FLAG_SHAPE_ARAB_PRES |
                                 FRIBIDI_FLAG_SHAPE_ARAB_LIGA;
  fribidi_get_joining_types(chars, length, joining.data());
  fribidi_join_arabic(types.data(), length, levels.data(), joining.data());
  fribidi_shape(flags, levels.data(), length, joining.data(), chars);
  if (reorder && fribidi_reorder_line(flags, types.data(), length, 0, direction, levels.data(), chars, nullptr) == 0) {
    throw std::runtime_error("fribidi_reorder_line failed");
  }
  return out;
}

std::u32string fribidi_shaped_visual(std::u32string_view line) { return fribidi_shaped(line, true); }

// A text made visual as the measure makes it: each line on its own, as FriBidi's command gives it.
std::u32string fribidi_shaped_visual_lines(std::u32string_view text) {
  std::u32string out;
  for (std::size_t pos = 0;;) {
    const std::size_t lf = std::min(text.find(U'\n', pos), text.size());
    out += fribidi_shaped_visual(text.substr(pos, lf - pos));
    if (lf == text.size()) break;
    out.push_back(U'\n');
    pos = lf + 1;
  }
  return out;
}

struct Converter {
  Settings settings;
  ShaperSlots shapers;
  std::shared_ptr<testing::FakeShaper> shaper = std::make_shared<testing::FakeShaper>();
  UnicodeBidi bidi;
  ClipboardConverter converter{converter_settings(settings), shapers, bidi};
  Converter() {
    settings.auto_line_break = false;
    shapers.arabic_reshaper_copy_paste.store(shaper);
  }
  // The logical text the converter restores from a text it takes for visual.
  std::u32string restored(std::u32string_view visual) {
    shaper->calls.clear();
    converter.convert(visual, true, converter.read_inputs());
    return shaper->calls.empty() ? std::u32string() : shaper->calls.front();
  }
};

// Visual texts not restored exactly are indistinguishable (two logical texts share the visual
// form) or wrong, the undetected among them.
struct Tally {
  std::size_t texts = 0, detected = 0, restored = 0, indistinguishable = 0;
  std::size_t wrong() const { return texts - restored - indistinguishable; }
  // Restored exactly, of the texts that can be told apart.
  double distinguishable_rate() const {
    const std::size_t apart = texts - indistinguishable;
    return apart == 0 ? 100.0 : 100.0 * static_cast<double>(restored) / static_cast<double>(apart);
  }
};

TEST(ReversedTextReferenceTest, CatalogueLinesInFriBidisVisualOrder) {
  const char* samples_env = std::getenv("MIRVANE_REVERSED_SAMPLES");
  const long samples = samples_env == nullptr ? 0 : std::strtol(samples_env, nullptr, 10);
  const testing::LetterFold fold;
  Converter c;
  std::size_t all_lines = 0;
  // Restored exactly, in per cent of the texts that can be told apart, at least: a little below
  // what the restorer reaches, so that a regression fails and noise does not.
  const struct {
    const char* language;
    double three_lines, long_lines;
  } floors[] = {{"ar", 99.5, 99.5}, {"fa", 99.4, 99.2}};
  for (const auto& [language, three_floor, long_floor] : floors) {
    const std::vector<std::u32string> lines = catalogue_lines(language);
    if (lines.empty()) continue;
    all_lines += lines.size();
    std::vector<std::u32string> shaped, reordered, shaped_logical;
    reference::FriBidi fribidi;
    for (const std::u32string& line : lines) {
      shaped.push_back(fribidi_shaped_visual(line));
      shaped_logical.push_back(fribidi_shaped(line, false));
      reordered.emplace_back();
      fribidi.reorder(line, reordered.back(), FRIBIDI_PAR_WLTR);
    }
    Tally three, long_lines, unshaped;
    std::size_t false_lines = 0, false_texts = 0;
    long shown_undetected = 0, shown_changed = 0, shown_indistinguishable = 0;
    const auto judge = [&](Tally& tally, const std::u32string& logical, const std::u32string& visual) {
      ++tally.texts;
      ASSERT_EQ(fribidi_shaped_visual_lines(logical), visual);  // laid out again as it was at first
      if (!is_visually_reversed(visual)) {
        if (shown_undetected++ < samples) {
          ReversedTextEvidence evidence;
          evidence.add(visual);
          evidence.finish();
          const ReversedTextEvidence::Counts& n = evidence.counts();
          std::printf("undetected %s (signs %zu:%zu, articles %zu:%zu, joins %zu:%zu)\n  %s\n  %s\n", language,
                      n.reversed_signs, n.logical_signs, n.reversed_articles, n.articles, n.reversed_joins, n.joins,
                      u32_to_utf8(logical).c_str(), u32_to_utf8(visual).c_str());
        }
        return;
      }
      ++tally.detected;
      const std::u32string back = c.restored(visual);
      if (fold(back) == fold(logical)) {
        ++tally.restored;
        return;
      }
      const bool indistinguishable = fribidi_shaped_visual_lines(fold(back, true)) == visual;
      tally.indistinguishable += indistinguishable;
      if ((indistinguishable ? shown_indistinguishable : shown_changed)++ < samples) {
        // The lines that differ, as text and as code points, formatting characters shown.
        const std::u32string want = fold(logical, true), got = fold(back, true);
        for (std::size_t a = 0, b = 0; a <= want.size() && b <= got.size();) {
          const std::size_t a_end = std::min(want.find(U'\n', a), want.size());
          const std::size_t b_end = std::min(got.find(U'\n', b), got.size());
          const std::u32string_view x(want.data() + a, a_end - a), y(got.data() + b, b_end - b);
          if (fold(x) != fold(y)) {
            std::printf("%s %s\n  logical  %s\n  restored %s\n  logical  %s\n  restored %s\n",
                        indistinguishable ? "indistinguishable" : "changed", language, u32_to_utf8(x).c_str(),
                        u32_to_utf8(y).c_str(), testing::code_points(x).c_str(), testing::code_points(y).c_str());
          }
          a = a_end + 1;
          b = b_end + 1;
        }
      }
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
      for (const std::u32string* logical : {&lines[i], static_cast<const std::u32string*>(&shaped_logical[i])}) {
        if (is_visually_reversed(*logical)) {
          ++false_lines;
          ADD_FAILURE() << language << " logical line taken for reversed: " << u32_to_utf8(*logical);
        }
      }
      if (testing::space_separated_words(lines[i]) >= 7) judge(long_lines, lines[i], shaped[i]);
    }
    for (std::size_t i = 0; i + 3 <= lines.size(); i += 3) {
      const std::u32string logical = lines[i] + U"\n" + lines[i + 1] + U"\n" + lines[i + 2];
      const std::u32string logical_shaped =
          shaped_logical[i] + U"\n" + shaped_logical[i + 1] + U"\n" + shaped_logical[i + 2];
      for (const std::u32string* text : {&logical, &logical_shaped}) {
        if (is_visually_reversed(*text)) {
          ++false_texts;
          ADD_FAILURE() << language << " logical text taken for reversed: " << u32_to_utf8(*text);
        }
      }
      judge(three, logical, shaped[i] + U"\n" + shaped[i + 1] + U"\n" + shaped[i + 2]);
      const std::u32string bare = reordered[i] + U"\n" + reordered[i + 1] + U"\n" + reordered[i + 2];
      ++unshaped.texts;
      unshaped.detected += is_visually_reversed(bare);
    }
    const auto percent = [](std::size_t part, std::size_t whole) { return whole == 0 ? 0.0 : 100.0 * part / whole; };
    std::printf("%s: %zu lines; false alarms (as written or shaped): %zu lines, %zu 3-line texts\n", language,
                lines.size(), false_lines, false_texts);
    const std::pair<const char*, const Tally*> kinds[] = {{"3-line texts", &three}, {"lines of 7+ words", &long_lines}};
    for (const auto& [kind, t] : kinds) {
      std::printf(
          "  %s: %zu; restored exactly %zu (%.1f %%), indistinguishable %zu, wrong %zu (%zu undetected); "
          "restored exactly of those told apart %.1f %%\n",
          kind, t->texts, t->restored, percent(t->restored, t->texts), t->indistinguishable, t->wrong(),
          t->texts - t->detected, t->distinguishable_rate());
    }
    std::printf("  unshaped 3-line texts: %zu detected of %zu (%.1f %%)\n", unshaped.detected, unshaped.texts,
                percent(unshaped.detected, unshaped.texts));
    EXPECT_GE(three.distinguishable_rate(), three_floor) << language << " 3-line texts";
    EXPECT_GE(long_lines.distinguishable_rate(), long_floor) << language << " lines of 7+ words";
  }
  if (all_lines == 0) GTEST_SKIP() << "no Arabic or Persian catalogues under /usr/share/locale";
}

// Real lines of the catalogues above, each put back from FriBidi's shaped visual form. A line
// laid out from the right that ends in a Latin word, a placeholder or a full stop shows it at its
// left; a left-to-right line that starts with an option or a placeholder keeps it there.
TEST(ReversedTextReferenceTest, RestoresLinesWhoseEndsAreNotArabic) {
  const struct {
    const char* source;
    std::u32string logical;
  } cases[] = {
      {"Linux-PAM ar", U"يجب تجاهل القيمة الناتجة بواسطة إرسال PAM"},
      {"Linux-PAM ar", U"تعذر تغيير كلمة السر الخاصة بـ NIS."},
      {"apt ar", U"يا للغرابة... لم تتطابق الأحجام، الرجاء مراسلة apt@packages.debian.org"},
      {"gdk-pixbuf ar", U"خطأ في تفسير ملف صورة JPEG (%s)"},
      {"gdk-pixbuf ar", U"فشل تحميل بيانات RGB من ملف TIFF"},
      {"glib20 ar", U"لا يمكن عمل قراءة خام في g_io_channel_read_line_string"},
      {"glib20 fa", U"لیست کلیدها درون SCHEMA"},
      {"gtk30 fa", U"نام نمونهٔ شی که برای دسترسی به فناوری یاری‌دهنده قالب‌بندی شده"},
      {"apt ar", U"%lu لإزالتها و %lu لم يتم ترقيتها."},
      {"openbox ar", U"  --replace           استبدل مدير النوافذ الذي يعمل حاليا"},
      {"gtk30 ar", U"TRUE إذا وجب أن لا تكون النافذة في عمود المهام."},
      {"iso_639 ar", U"الانجليزية القديمة (حوالي 450-1100)"},
      {"gtk30 ar", U"مظروف #12"},
      {"gtk30 ar", U" مثلا: 1-3,7,11"},
      {"glib20 ar", U"'%s' محرف غير سليم بعد المحرف '<'؛  ربما لا يبدأ هذا المحرف اسم عنصر"},
      {"gtk30 fa", U"انگلیسی میانه (۱۱۰۰-۱۵۰۰)"},
      {"gtk30 fa", U"حالت‌های میانه #۲"},
  };
  const testing::LetterFold fold;
  const UnicodeBidi bidi;
  for (const auto& c : cases) {
    const std::u32string visual = fribidi_shaped_visual(c.logical);
    const std::u32string back = restore_logical_order(visual, bidi);
    EXPECT_EQ(testing::code_points(fold(back)), testing::code_points(fold(c.logical)))
        << c.source << ": " << u32_to_utf8(c.logical) << "\n  restored " << u32_to_utf8(back);
  }
}

}  // namespace
}  // namespace mirvane
