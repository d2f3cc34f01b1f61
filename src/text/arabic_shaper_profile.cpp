#include "text/arabic_shaper_profile.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "text/ucd.h"

namespace mirvane {
namespace {

// Letters of each named group: what the keyboards of that language type, and the other
// letters of its orthography. Groups may overlap; the profile takes their union.
constexpr char32_t kPersian[] = {
    0x067E,  // PEH
    0x0686,  // TCHEH
    0x0698,  // JEH
    0x06A9,  // KEHEH
    0x06AF,  // GAF
    0x06C0,  // HEH WITH YEH ABOVE
    0x06CC,  // FARSI YEH
};
constexpr char32_t kUrdu[] = {
    0x0679,  // TTEH
    0x067E,  // PEH
    0x0686,  // TCHEH
    0x0688,  // DDAL
    0x0691,  // RREH
    0x0698,  // JEH
    0x06A9,  // KEHEH
    0x06AF,  // GAF
    0x06BA,  // NOON GHUNNA
    0x06BE,  // HEH DOACHASHMEE
    0x06C1,  // HEH GOAL
    0x06C2,  // HEH GOAL WITH HAMZA ABOVE
    0x06C3,  // TEH MARBUTA GOAL
    0x06CC,  // FARSI YEH
    0x06D2,  // YEH BARREE
    0x06D3,  // YEH BARREE WITH HAMZA ABOVE
};
constexpr char32_t kPashto[] = {
    0x067C,  // TEH WITH RING
    0x067E,  // PEH
    0x0681,  // HAH WITH HAMZA ABOVE
    0x0685,  // HAH WITH THREE DOTS ABOVE
    0x0686,  // TCHEH
    0x0689,  // DAL WITH RING
    0x0693,  // REH WITH RING
    0x0696,  // REH WITH DOT BELOW AND DOT ABOVE
    0x0698,  // JEH
    0x069A,  // SEEN WITH DOT BELOW AND DOT ABOVE
    0x06A9,  // KEHEH
    0x06AB,  // KAF WITH RING
    0x06AF,  // GAF
    0x06BC,  // NOON WITH RING
    0x06CC,  // FARSI YEH
    0x06CD,  // YEH WITH TAIL
    0x06D0,  // E
};
constexpr char32_t kKurdish[] = {
    0x067E,  // PEH
    0x0686,  // TCHEH
    0x0692,  // REH WITH SMALL V
    0x0695,  // REH WITH SMALL V BELOW
    0x0698,  // JEH
    0x06A4,  // VEH
    0x06A9,  // KEHEH
    0x06AF,  // GAF
    0x06B5,  // LAM WITH SMALL V
    0x06BE,  // HEH DOACHASHMEE
    0x06C6,  // OE
    0x06CA,  // WAW WITH TWO DOTS ABOVE
    0x06CC,  // FARSI YEH
    0x06CE,  // YEH WITH SMALL V
    0x06D5,  // AE
};

bool is_joining_letter(char32_t c) {
  ucd::JoiningType t = ucd::joining_type(c);
  return t == ucd::JoiningType::D || t == ucd::JoiningType::R || t == ucd::JoiningType::L;
}

void add_range(std::vector<char32_t>& out, char32_t first, char32_t last) {
  for (char32_t c = first; c <= last; ++c)
    if (is_joining_letter(c)) out.push_back(c);
}

std::string path_text(const std::filesystem::path& path) {
  std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

std::string_view trim(std::string_view s) {
  const char* ws = " \t\f\v\r";
  std::size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// "U+0644": 4 to 6 hexadecimal digits, a scalar value.
std::optional<char32_t> parse_code_point(std::string_view s) {
  if (s.size() < 6 || s.size() > 8 || (s[0] != 'U' && s[0] != 'u') || s[1] != '+') return std::nullopt;
  char32_t v = 0;
  for (char ch : s.substr(2)) {
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else return std::nullopt;
    v = v * 16 + static_cast<char32_t>(d);
  }
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
  return v;
}

class Parser {
 public:
  explicit Parser(const std::string& file_name) : file_(file_name) {}

  ShapingProfile parse(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t pos = 0;
    for (;;) {
      std::size_t nl = text.find('\n', pos);
      std::size_t end = nl == std::string_view::npos ? text.size() : nl;
      ++line_;
      parse_line(trim(text.substr(pos, end - pos)));
      if (nl == std::string_view::npos) break;
      pos = nl + 1;
    }
    finish();
    return std::move(profile_);
  }

 private:
  enum class Section { None, Shaping, StandIns };
  enum Key { kHarakat, kLamAlef, kTatweel, kJoiners, kComposeHamza, kLetters, kKeyCount };
  static constexpr std::array<const char*, kKeyCount> kKeyNames = {
      "harakat", "lam_alef_ligatures", "tatweel", "zero_width_joiners", "compose_hamza", "letters"};

  // The message quotes the file's text: only printable ASCII of it, and not too much, so a
  // binary or mistyped file still gives a readable log line.
  [[noreturn]] void fail(const std::string& what) const {
    std::string shown;
    for (char ch : what.substr(0, 200)) shown += ch >= 0x20 && ch < 0x7F ? ch : '?';
    if (what.size() > 200) shown += "...";
    throw ShapingProfileError(file_ + ":" + std::to_string(line_) + ": " + shown);
  }

  void parse_line(std::string_view line) {
    if (line.empty() || line[0] == ';' || line[0] == '#') return;
    if (line[0] == '[') {
      if (line.back() != ']') fail("section header without ']'");
      std::string name = lower(trim(line.substr(1, line.size() - 2)));
      if (name == "shaping") section_ = Section::Shaping;
      else if (name == "stand-ins") section_ = Section::StandIns;
      else fail("unknown section [" + name + "]");
      if (!seen_sections_.insert_unique(name)) fail("section [" + name + "] appears twice");
      return;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) fail("expected 'key = value'");
    std::string raw_key(trim(line.substr(0, eq)));
    std::string key = lower(raw_key);
    std::string_view value = trim(line.substr(eq + 1));
    if (key.empty()) fail("missing key before '='");
    switch (section_) {
      case Section::None: fail("'" + key + "' outside a section");
      case Section::Shaping: shaping_key(key, value); break;
      case Section::StandIns: stand_in(raw_key, value); break;
    }
  }

  bool choice(std::string_view value, const char* yes, const char* no, const std::string& key) {
    std::string v = lower(value);
    if (v == yes) return true;
    if (v == no) return false;
    fail("'" + key + "' must be " + yes + " or " + no + ", not '" + std::string(value) + "'");
  }

  void shaping_key(const std::string& key, std::string_view value) {
    auto it = std::find(kKeyNames.begin(), kKeyNames.end(), key);
    if (it == kKeyNames.end()) fail("unknown key '" + key + "'");
    auto k = static_cast<Key>(it - kKeyNames.begin());
    if (seen_[k]) fail("key '" + key + "' appears twice");
    seen_[k] = true;
    switch (k) {
      case kHarakat: profile_.keep_harakat = choice(value, "keep", "drop", key); break;
      case kLamAlef: lam_alef(value); break;
      case kTatweel: profile_.keep_tatweel = choice(value, "keep", "drop", key); break;
      case kJoiners: profile_.keep_zero_width_joiners = choice(value, "keep", "drop", key); break;
      case kComposeHamza: profile_.compose_hamza = choice(value, "on", "off", key); break;
      case kLetters: letters(value); break;
      case kKeyCount: break;
    }
  }

  void lam_alef(std::string_view value) {
    std::string v = lower(value);
    if (v != "on" && v != "adjacent" && v != "off")
      fail("'lam_alef_ligatures' must be on, adjacent or off, not '" + std::string(value) + "'");
    profile_.lam_alef_ligatures = v != "off";
    profile_.lam_alef_across_marks = v == "on";
  }

  void letters(std::string_view value) {
    std::string list(value);
    std::replace(list.begin(), list.end(), ',', ' ');
    std::istringstream words(list);
    std::string word;
    bool any = false;
    while (words >> word) {
      any = true;
      std::size_t dash = word.find('-', 2);
      if (word.size() > 2 && (word[0] == 'U' || word[0] == 'u') && word[1] == '+') {
        auto first = parse_code_point(word.substr(0, dash));
        auto last = dash == std::string::npos ? first : parse_code_point(word.substr(dash + 1));
        if (!first || !last || *last < *first) fail("bad code point or range '" + word + "'");
        letter_ranges_.push_back({*first, *last});
        continue;
      }
      std::vector<char32_t> group = shaping_letter_group(lower(word));
      if (group.empty()) fail("unknown letter group '" + word + "'");
      profile_.letters.insert(profile_.letters.end(), group.begin(), group.end());
    }
    if (!any) fail("'letters' names no letters");
  }

  void stand_in(const std::string& key, std::string_view value) {
    std::size_t dot = key.find('.');
    auto letter = parse_code_point(std::string_view(key).substr(0, dot));
    if (!letter || dot == std::string::npos) fail("stand-in key must be U+XXXX.form, not '" + key + "'");
    std::string form_name = lower(key.substr(dot + 1));
    ShapedForm form;
    if (form_name == "isolated") form = ShapedForm::Isolated;
    else if (form_name == "final") form = ShapedForm::Final;
    else if (form_name == "initial") form = ShapedForm::Initial;
    else if (form_name == "medial") form = ShapedForm::Medial;
    else fail("unknown form '" + form_name + "' (isolated, final, initial or medial)");
    // The glyph, then optionally one combining mark: "U+FBA7 U+0654".
    const std::size_t space = value.find_first_of(" \t");
    const std::string_view glyph_text = value.substr(0, space);
    std::string_view mark_text = space == std::string_view::npos ? std::string_view() : value.substr(space);
    while (!mark_text.empty() && (mark_text.front() == ' ' || mark_text.front() == '\t')) mark_text.remove_prefix(1);
    auto glyph = parse_code_point(glyph_text);
    if (!glyph) fail("stand-in glyph must be U+XXXX or U+XXXX U+YYYY, not '" + std::string(value) + "'");
    char32_t mark = 0;
    if (!mark_text.empty()) {
      const auto m = parse_code_point(mark_text);
      if (!m || ucd::joining_type(*m) != ucd::JoiningType::T || !ucd::is_mark(*m)) {
        fail("stand-in mark must be a combining mark U+XXXX, not '" + std::string(mark_text) + "'");
      }
      mark = *m;
    }
    for (const auto& s : profile_.stand_ins)
      if (s.letter == *letter && s.form == form) fail("stand-in '" + key + "' appears twice");
    profile_.stand_ins.push_back({*letter, form, *glyph, mark});
    stand_in_lines_.push_back(line_);
  }

  void finish() {
    if (!seen_sections_.has("shaping")) throw ShapingProfileError(file_ + ": missing section [shaping]");
    for (int k = 0; k < kKeyCount; ++k)
      if (!seen_[k]) throw ShapingProfileError(file_ + ": missing key '" + kKeyNames[k] + "' in [shaping]");
    // Ranges are merged before they are expanded, so many overlapping ranges cost their sort, and
    // the letters at most one entry per code point.
    auto& l = profile_.letters;
    for (const char32_t c : l) letter_ranges_.push_back({c, c});
    std::sort(letter_ranges_.begin(), letter_ranges_.end());
    l.clear();
    char32_t next = 0;  // the first code point not yet in `l`
    for (const auto& [first, last] : letter_ranges_) {
      if (last < next) continue;
      for (char32_t c = std::max(first, next); c <= last; ++c) l.push_back(c);
      next = last + 1;
    }
    for (std::size_t i = 0; i < profile_.stand_ins.size(); ++i) {
      char32_t letter = profile_.stand_ins[i].letter;
      if (!std::binary_search(l.begin(), l.end(), letter)) {
        line_ = stand_in_lines_[i];
        fail("stand-in for a letter that 'letters' does not list");
      }
    }
  }

  // The few section names seen, for the duplicate and presence checks.
  struct Names {
    std::vector<std::string> names;
    bool has(const std::string& n) const { return std::find(names.begin(), names.end(), n) != names.end(); }
    bool insert_unique(const std::string& n) {
      if (has(n)) return false;
      names.push_back(n);
      return true;
    }
  };

  std::string file_;
  int line_ = 0;
  Section section_ = Section::None;
  Names seen_sections_;
  std::array<bool, kKeyCount> seen_{};
  std::vector<int> stand_in_lines_;
  std::vector<std::pair<char32_t, char32_t>> letter_ranges_;
  ShapingProfile profile_;
};

}  // namespace

std::vector<char32_t> shaping_letter_group(std::string_view name) {
  std::vector<char32_t> out;
  if (name == "arabic") {
    add_range(out, 0x0621, 0x063A);
    add_range(out, 0x0641, 0x064A);
    out.push_back(0x0671);  // ALEF WASLA
  } else if (name == "persian") {
    out.assign(std::begin(kPersian), std::end(kPersian));
  } else if (name == "urdu") {
    out.assign(std::begin(kUrdu), std::end(kUrdu));
  } else if (name == "pashto") {
    out.assign(std::begin(kPashto), std::end(kPashto));
  } else if (name == "kurdish") {
    out.assign(std::begin(kKurdish), std::end(kKurdish));
  } else if (name == "other") {
    // Every other joining letter of the Arabic blocks (Sindhi, Uighur, Kashmiri, ...).
    add_range(out, 0x0600, 0x06FF);
    add_range(out, 0x0750, 0x077F);
    add_range(out, 0x0870, 0x089F);
    add_range(out, 0x08A0, 0x08FF);
  }
  return out;
}

ShapingProfile parse_shaping_profile(std::string_view text, const std::string& file_name) {
  return Parser(file_name).parse(text);
}

ShapingProfile load_shaping_profile(const std::filesystem::path& path) {
  std::string name = path_text(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw ShapingProfileError("cannot read shaping profile " + name + ": no such file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ShapingProfileError("cannot read shaping profile " + name + ": cannot open it");
  // Read one byte past the limit, so a larger file is refused without reading it all.
  std::string text(kMaxProfileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) throw ShapingProfileError("cannot read shaping profile " + name + ": read error");
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxProfileBytes)
    throw ShapingProfileError("cannot read shaping profile " + name + ": it is larger than 1 MiB");
  return parse_shaping_profile(text, name);
}

}  // namespace mirvane
