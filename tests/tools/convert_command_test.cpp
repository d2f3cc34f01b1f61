#include "convert/clipboard_converter_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/line_ends.h"
#include "convert/signal_cleanup.h"
#include "settings/test_files.h"
#include "text/bidi_unicode.h"
#include "text/clipboard_converter_fakes.h"
#include "text/utf.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace mirvane {
namespace {

using testing::FakeBidi;
using testing::FakeShaper;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// Standard input from a string, read from `pos` on in short reads as a pipe gives them.
std::size_t take(const std::string& in, std::size_t& pos, char* buffer, std::size_t size) {
  const std::size_t n = in.copy(buffer, std::min<std::size_t>(size, 7), std::min(pos, in.size()));
  pos += n;
  return n;
}

// The command with fakes behind it: the reorderer reverses each line, the shaper only makes the
// lam-alef ligature, and standard streams are strings.
struct Command {
  TempDir dir;
  FakeBidi bidi;
  std::vector<std::filesystem::path> profiles;  // what the shaper was built from
  bool profile_missing = false;
  std::string in, out, err;
  std::size_t in_read = 0;  // of `in`, by the current run

  int run(const std::vector<std::string>& args) {
    ConvertServices services{bidi,
                             [this](const std::filesystem::path& p) -> std::shared_ptr<const ArabicShaper> {
                               profiles.push_back(p);
                               if (profile_missing) throw std::runtime_error("cannot open " + p.string());
                               return std::make_shared<FakeShaper>();
                             },
                             dir / "data"};
    in_read = 0;
    ConvertIo io{[this](char* buffer, std::size_t size) { return take(in, in_read, buffer, size); },
                 [this](std::string_view s) { out.append(s); },
                 [this](std::string_view s) { err.append(s); }};
    return run_convert(parse_convert_args(args), services, io);
  }
  std::string file(std::string_view name, std::string_view bytes) {
    write_bytes(dir / name, bytes);
    return (dir / name).string();
  }
};

TEST(ConvertArgs, ParsesOptionsAndFiles) {
  const auto a = parse_convert_args({"--wrap", "12", "--tashkeel", "--kurdish", "--data-dir=d", "-o", "out.txt", "x.txt",
                                     "-", "--", "--in-place"});
  ASSERT_EQ(a.error, "");
  EXPECT_EQ(a.options.wrap, 12u);
  EXPECT_TRUE(a.options.tashkeel);
  EXPECT_TRUE(a.options.kurdish);
  EXPECT_EQ(a.options.data_dir, std::filesystem::path("d"));
  EXPECT_EQ(a.options.output, "out.txt");
  EXPECT_FALSE(a.options.in_place);
  EXPECT_EQ(a.options.files, (std::vector<std::string>{"x.txt", "-", "--in-place"}));

  const auto plain = parse_convert_args({});
  EXPECT_EQ(plain.error, "");
  EXPECT_FALSE(plain.options.wrap.has_value());
  EXPECT_TRUE(parse_convert_args({"--help", "--wrap", "x"}).options.help);
}

TEST(ConvertArgs, RejectsBadUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"--wrap"},          {"--wrap", "0"},        {"--wrap", "-3"},       {"--wrap", "abc"},
      {"--wrap", "1.5"},   {"--wrap", " 5"},       {"--wrap="},            {"--wrap", ""},
      {"-o"},              {"-o", ""},             {"--data-dir", ""},     {"-o", "x", "--in-place", "f"},
      {"--in-place"},      {"--in-place", "-"},    {"--bogus"},            {"-x"},
      {"--tashkeel=1"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += "[" + a + "]";
    EXPECT_NE(parse_convert_args(args).error, "") << joined;
  }
}

TEST(ConvertCommand, ConvertsStandardInputAsTheClipboardIsConverted) {
  Command c;
  c.in = "\xEF\xBB\xBF" "ab cd\n\xD7\x90\xD7\x91";  // BOM, then "ab cd", LF, alef bet
  EXPECT_EQ(c.run({"--wrap", "2"}), 0);
  EXPECT_EQ(c.out, "ba\ndc\n\xD7\x91\xD7\x90");
  EXPECT_EQ(c.err, "");
  ASSERT_EQ(c.profiles.size(), 1u);
  EXPECT_EQ(c.profiles[0].filename(), "copy-paste-config.ini");
  EXPECT_EQ(c.profiles[0].parent_path().filename(), "aconfig");
}

TEST(ConvertCommand, ChoosesTheProfileFromTheOptions) {
  const struct {
    std::vector<std::string> args;
    const char* folder;
    const char* file;
  } cases[] = {
      {{}, "aconfig", "copy-paste-config.ini"},
      {{"--tashkeel"}, "aconfig", "tashkeel-copy-paste.ini"},
      {{"--kurdish"}, "kconfig", "copy-paste-config.ini"},
      {{"--kurdish", "--tashkeel"}, "kconfig", "tashkeel-copy-paste.ini"},
  };
  for (const auto& k : cases) {
    Command c;
    ASSERT_EQ(c.run(k.args), 0);
    ASSERT_EQ(c.profiles.size(), 1u);
    EXPECT_EQ(c.profiles[0].filename(), k.file);
    EXPECT_EQ(c.profiles[0].parent_path().filename(), k.folder);
    EXPECT_EQ(std::filesystem::weakly_canonical(c.profiles[0].parent_path().parent_path()),
              std::filesystem::weakly_canonical(c.dir / "data"));
  }
  Command c;
  const std::string other = (c.dir / "other").string();
  ASSERT_EQ(c.run({"--data-dir", other}), 0);
  EXPECT_EQ(std::filesystem::weakly_canonical(c.profiles.at(0).parent_path().parent_path()),
            std::filesystem::weakly_canonical(other));
}

TEST(ConvertCommand, InvalidUtf8NamesFileAndOffsetAndWritesNothingForIt) {
  Command c;
  const std::string good = c.file("good.txt", "ab");
  const std::string bad = c.file("bad.txt", "\xEF\xBB\xBF" "abc\xC3(");  // offset 6, the BOM counted
  const std::string zero = c.file("zero.txt", std::string("x\0y", 3));
  EXPECT_EQ(c.run({good, bad, zero}), 2);
  EXPECT_EQ(c.out, "ba" + std::string("y\0x", 3));
  EXPECT_NE(c.err.find(bad + ": invalid UTF-8 at byte offset 6"), std::string::npos) << c.err;
}

TEST(ConvertCommand, ReportsUnreadableInputAndGoesOn) {
  Command c;
  const std::string missing = (c.dir / "missing.txt").string();
  const std::string good = c.file("good.txt", "ab");
  EXPECT_EQ(c.run({missing, c.dir.path().string(), good}), 2);
  EXPECT_EQ(c.out, "ba");
  EXPECT_NE(c.err.find("cannot read " + missing), std::string::npos) << c.err;
  EXPECT_NE(c.err.find("cannot read " + c.dir.path().string() + ": is a directory"), std::string::npos) << c.err;

  Command s;
  s.in = "\xFF";
  EXPECT_EQ(s.run({}), 2);
  EXPECT_NE(s.err.find("standard input: invalid UTF-8 at byte offset 0"), std::string::npos) << s.err;
}

TEST(ConvertCommand, ReplacesFilesInPlace) {
  Command c;
  const std::string a = c.file("a.txt", "ab cd\r\n");
  const std::string bad = c.file("bad.txt", "ab\x80");
  EXPECT_EQ(c.run({"--in-place", a, bad}), 2);
  EXPECT_EQ(read_bytes(a), "\rdc ba\n");  // the fake reorderer moves the CR too
  EXPECT_EQ(read_bytes(bad), "ab\x80");
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.dir.entries(), (std::set<std::string>{"a.txt", "bad.txt"}));
}

TEST(ConvertCommand, WrappedFilesKeepTheirLineEnds) {
  // Every output line of a wrapped line ends as that line did; a CR alone ends a line.
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"CR LF", "ab cd\r\nef\r\n", "ba\r\ndc\r\nfe\r\n"},
      {"CR alone", "ab\rcd ef\rgh", "ba\rdc\rfe\rhg"},
      {"mixed, blank lines kept", "ab cd\r\n\r\rx\ny z\n", "ba\r\ndc\r\n\r\rx\nz y\n"},
      {"CR at the very end", "ab\r", "ba\r"},
  };
  for (const auto& t : cases) {
    Command c;
    const std::string a = c.file("a.txt", t.in);
    EXPECT_EQ(c.run({"--wrap", "3", a}), 0) << t.name << c.err;
    EXPECT_EQ(c.out, t.out) << t.name;
  }
}

TEST(LineSplitter, CutsAtEveryLineEndWhereverThePiecesEnd) {
  const std::string text = "a\r\nb\rc\n\r\r\nd";
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"a", "\r\n"}, {"b", "\r"}, {"c", "\n"}, {"", "\r"}, {"", "\r\n"}, {"d", ""}};
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    std::vector<std::pair<std::string, std::string>> got;
    LineSplitter splitter([&](std::string_view t, std::string_view e) { got.emplace_back(t, e); });
    splitter.write(std::string_view(text).substr(0, cut));
    splitter.write(std::string_view(text).substr(cut));
    splitter.finish();
    EXPECT_EQ(got, lines) << cut;
  }
}

TEST(ConvertCommand, FilesWrittenKeepTheByteOrderMarkOfTheirInput) {
  Command c;
  const std::string bom = "\xEF\xBB\xBF";
  const std::string a = c.file("a.txt", bom + "ab\n");
  const std::string b = c.file("b.txt", bom + "cd");
  const std::string out = (c.dir / "out.txt").string();
  EXPECT_EQ(c.run({"-o", out, a, b}), 0) << c.err;
  EXPECT_EQ(read_bytes(out), bom + "ba\ndc");  // one mark, at the start
  EXPECT_EQ(c.run({"--in-place", "--wrap", "9", a, b}), 0) << c.err;
  EXPECT_EQ(read_bytes(a), bom + "ba\n");
  EXPECT_EQ(read_bytes(b), bom + "dc");
  const std::string plain = c.file("plain.txt", "ab\r\n");
  EXPECT_EQ(c.run({"--in-place", "--wrap", "9", plain}), 0) << c.err;
  EXPECT_EQ(read_bytes(plain), "ba\r\n");
}

TEST(ConvertCommand, WritesOutputFileOnlyWhenEveryInputConverted) {
  Command c;
  const std::string a = c.file("a.txt", "ab\n");
  const std::string b = c.file("b.txt", "cd");
  const std::string out = c.file("out.txt", "old");
  EXPECT_EQ(c.run({"-o", out, a, b}), 0);
  EXPECT_EQ(read_bytes(out), "ba\ndc");

  const std::string bad = c.file("bad.txt", "\xC0\x80");
  c.err.clear();
  EXPECT_EQ(c.run({"-o", out, a, bad}), 2);
  EXPECT_EQ(read_bytes(out), "ba\ndc");
  EXPECT_NE(c.err.find("nothing written to " + out), std::string::npos) << c.err;

  c.err.clear();
  EXPECT_EQ(c.run({"-o", (c.dir / "no-such-folder" / "out.txt").string(), a}), 2);
  EXPECT_NE(c.err.find("cannot write"), std::string::npos) << c.err;
}

TEST(ConvertCommand, FailsOnUsageErrorsAndMissingProfiles) {
  Command c;
  EXPECT_EQ(c.run({"--wrap", "0"}), 2);
  EXPECT_NE(c.err.find("--wrap needs a whole number of at least 1"), std::string::npos) << c.err;
  EXPECT_NE(c.err.find("--help"), std::string::npos);
  EXPECT_TRUE(c.profiles.empty());

  Command m;
  m.profile_missing = true;
  m.in = "ab";
  EXPECT_EQ(m.run({}), 2);
  EXPECT_EQ(m.out, "");
  EXPECT_NE(m.err.find("cannot load the shaping profile"), std::string::npos) << m.err;

  Command h;
  EXPECT_EQ(h.run({"--help"}), 0);
  EXPECT_NE(h.out.find("Usage: mirvane-convert"), std::string::npos);
}

TEST(ConvertCommand, ShapesAndOrdersWithTheInstalledProfiles) {
  // The product's reorderer and shaper with the profiles of the data directory.
  const UnicodeBidi bidi;
  const ConvertServices services{bidi, {}, std::filesystem::path(MIRVANE_SOURCE_DIR) / "data"};
  const auto convert = [&](std::vector<std::string> args, std::string in) {
    std::string out, err;
    std::size_t in_read = 0;
    const ConvertIo io{[&](char* buffer, std::size_t size) { return take(in, in_read, buffer, size); },
                       [&](std::string_view s) { out.append(s); },
                       [&](std::string_view s) { err.append(s); }};
    EXPECT_EQ(run_convert(parse_convert_args(args), services, io), 0) << err;
    return out;
  };
  // lam alef, seen, lam alef, meem; seen fatha lam alef meem.
  const std::string la_salam = "\xD9\x84\xD8\xA7 \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";
  const std::string sa_lam = "\xD8\xB3\xD9\x8E\xD9\x84\xD8\xA7\xD9\x85";
  // meem isolated, lam-alef final, seen initial, space, lam-alef isolated.
  EXPECT_EQ(utf8_to_u32(convert({}, la_salam)), U"\uFEE1\uFEFC\uFEB3 \uFEFB");
  EXPECT_EQ(utf8_to_u32(convert({"--kurdish"}, la_salam)), U"\uFEE1\uFEFC\uFEB3 \uFEFB");
  EXPECT_EQ(utf8_to_u32(convert({}, sa_lam)), U"\uFEE1\uFEFC\uFEB3");
  // With tashkeel the fatha stays after its letter: the line is reversed cluster by cluster.
  EXPECT_EQ(utf8_to_u32(convert({"--tashkeel"}, sa_lam)), U"\uFEE1\uFEFC\uFEB3\u064E");
  // Shaped, the two words take 5 characters and fit a line of 5.
  EXPECT_EQ(utf8_to_u32(convert({"--wrap", "5"}, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD9\x84\xD8\xA7")),
            U"\uFEFB \uFEE1\uFEFC\uFEB3");
  // Arabic stored in visual order (words beginning with teh marbuta) converts like the same
  // words in logical order.
  const std::string reversed = u32_to_utf8(U"\u0629\u0633\u0631\u062F\u0645 \u0629\u0631\u064A\u0628\u0643 \u0629\u0646\u064A\u062F\u0645");
  const std::string logical = u32_to_utf8(U"\u0645\u062F\u064A\u0646\u0629 \u0643\u0628\u064A\u0631\u0629 \u0645\u062F\u0631\u0633\u0629");
  EXPECT_EQ(convert({}, reversed), convert({}, logical));
  // The everyday welcome ends two words in lam alef and is no reversed text: it comes out shaped
  // and in visual order.
  EXPECT_EQ(utf8_to_u32(convert({}, "\xD8\xA3\xD9\x87\xD9\x84\xD8\xA7 \xD9\x88\xD8\xB3\xD9\x87\xD9\x84\xD8\xA7 \xD8\xA8\xD9\x83\xD9\x85\n")),
            U"\uFEE2\uFEDC\uFE91 \uFEFC\uFEEC\uFEB3\uFEED \uFEFC\uFEEB\uFE83\n");
}

}  // namespace
}  // namespace mirvane

namespace mirvane {
namespace {

namespace fs = std::filesystem;

// A read-only file is refused unless --force, which replaces it and keeps it read-only (on
// Windows its attribute, which a plain rename would lose).
TEST(ConvertCommand, RefusesReadOnlyFilesUnlessForced) {
  for (const bool in_place : {true, false}) {
    Command c;
    const std::string input = c.file("in.txt", "ab");
    const std::string target = in_place ? input : c.file("out.txt", "old");
    const std::string before = *read_bytes(target);
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto args = [&](bool force) {
      std::vector<std::string> a = in_place ? std::vector<std::string>{"--in-place", input}
                                            : std::vector<std::string>{"-o", target, input};
      if (force) a.insert(a.begin(), "--force");
      return a;
    };
    EXPECT_EQ(c.run(args(false)), 2) << in_place;
    EXPECT_EQ(read_bytes(target), before) << in_place;
    EXPECT_NE(c.err.find("is read-only (--force replaces it)"), std::string::npos) << c.err;

    EXPECT_EQ(c.run(args(true)), 0) << c.err;
    EXPECT_EQ(read_bytes(target), "ba") << in_place;
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none) << in_place;
    const std::set<std::string> files = in_place ? std::set<std::string>{"in.txt"} : std::set<std::string>{"in.txt", "out.txt"};
    EXPECT_EQ(c.dir.entries(), files);
    fs::permissions(target, fs::perms::owner_write, std::filesystem::perm_options::add);
  }
}

TEST(ConvertCommand, ConvertsStandardInputInPiecesWithItsByteOrderMark) {
  // Standard input arrives in short reads and is read twice through a temporary file; a second
  // BOM is text.
  Command c;
  c.in = "\xEF\xBB\xBF\xEF\xBB\xBF" "ab\n" + std::string(3 * 1024 * 1024, 'x') + "\ncd";
  EXPECT_EQ(c.run({}), 0) << c.err;
  EXPECT_EQ(c.out, "ba\xEF\xBB\xBF\n" + std::string(3 * 1024 * 1024, 'x') + "\ndc");
  Command bad;
  bad.in = "\xEF\xBB\xBF" + std::string(200'000, 'a') + "\xC3";
  EXPECT_EQ(bad.run({}), 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("standard input: invalid UTF-8 at byte offset 200003"), std::string::npos) << bad.err;
}

#if !defined(_WIN32)

// The product's converter on fakes that several threads may share: the reorderer given, the
// shaper recording nothing.
ConvertServices shared_services(const BidiReorder& bidi, const std::filesystem::path& data) {
  return {bidi,
          [](const std::filesystem::path&) {
            auto shaper = std::make_shared<FakeShaper>();
            shaper->record = false;
            return shaper;
          },
          data};
}

// The first reading weighs the evidence of visual order on threads, in parts cut at white space,
// and a run without any that is too long to wait for on this thread: every sign counts, and
// an invalid byte after such a run is found where it is.
TEST(ConvertCommand, WeighsTheWholeFileForVisualOrderWhateverItsWhiteSpace) {
  FakeBidi bidi;
  bidi.record = false;
  TempDir dir;
  const ConvertServices services = shared_services(bidi, dir / "data");
  const std::string run(3 << 20, 'x');
  const std::string sign = "\xD8\xA9\xD8\xB3\xD8\xB1\xD8\xAF\xD9\x85";  // teh marbuta first: read backwards
  const auto convert = [&](const std::string& text, std::string& err) {
    write_bytes(dir / "in.txt", text);
    std::string out;
    const ConvertIo io{[](char*, std::size_t) -> std::size_t { return 0; }, [&](std::string_view s) { out.append(s); },
                       [&](std::string_view s) { err.append(s); }};
    const int status = run_convert(parse_convert_args({(dir / "in.txt").string()}), services, io);
    EXPECT_EQ(status, err.empty() ? 0 : 2);
    return out;
  };
  // Three signs, the least that counts: visually reversed, each line put back in order, then in
  // visual order again by the fake, so it stays as it was; with two, each line is reversed.
  std::string err;
  const std::string three = sign + " " + run + " " + sign + "\ncd " + sign;
  std::string out = convert(three, err);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(out == three);
  const std::string two = sign + " " + run + "\ncd " + sign;
  out = convert(two, err);
  std::u32string last = utf8_to_u32("cd " + sign);
  std::reverse(last.begin(), last.end());
  EXPECT_EQ(out.substr(out.rfind('\n') + 1), u32_to_utf8(last));
  convert(run + "\xC3(", err);
  EXPECT_NE(err.find("invalid UTF-8 at byte offset " + std::to_string(run.size())), std::string::npos) << err;
}

// A line that fails to convert among many batches (on the workers, with threads) is reported,
// and the output file keeps what it held.
TEST(ConvertCommand, AFailureWhileConvertingLeavesTheOutputFileAsItWas) {
  struct FailsOnBoom final : BidiReorder {
    std::u32string reorder(std::u32string_view text) const override {
      if (text.find(U"boom") != std::u32string_view::npos) throw std::runtime_error("cannot reorder boom");
      return std::u32string(text);
    }
    void reorder_clusters_to(std::u32string_view text, const Sink& sink) const override { sink(reorder(text)); }
  };
  FailsOnBoom bidi;
  TempDir dir;
  std::string text;
  for (int i = 0; i < 40'000; ++i) text += "line " + std::to_string(i) + (i == 30'000 ? " boom\n" : "\n");
  write_bytes(dir / "in.txt", text);
  write_bytes(dir / "out.txt", "old");
  const ConvertServices services = shared_services(bidi, dir / "data");
  std::string err;
  const ConvertIo io{[](char*, std::size_t) -> std::size_t { return 0; }, [](std::string_view) {},
                     [&](std::string_view s) { err.append(s); }};
  EXPECT_EQ(run_convert(parse_convert_args({"-o", (dir / "out.txt").string(), (dir / "in.txt").string()}), services, io),
            2);
  EXPECT_NE(err.find("cannot convert: cannot reorder boom"), std::string::npos) << err;
  EXPECT_EQ(read_bytes(dir / "out.txt"), "old");
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"in.txt", "out.txt"}));
}

// A conversion ended by a signal while it writes leaves neither its temporary file nor a
// half-written target; the process still ends by that signal.
TEST(ConvertCommandDeathTest, SignalDuringTheWriteRemovesTheTemporaryFiles) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct RaisesOnReorder final : BidiReorder {
    int signal = 0;
    std::u32string reorder(std::u32string_view text) const override {
      std::raise(signal);
      return std::u32string(text);
    }
    void reorder_clusters_to(std::u32string_view text, const Sink& sink) const override { sink(reorder(text)); }
  };
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool from_stdin : {false, true}) {
      TempDir dir;
      write_bytes(dir / "a.txt", "ab\n");
      RaisesOnReorder bidi;
      bidi.signal = signal;
      const ConvertServices services{bidi, [](const std::filesystem::path&) { return std::make_shared<FakeShaper>(); },
                                     dir / "data"};
      const std::string input = from_stdin ? "-" : (dir / "a.txt").string();
      const std::string target = (dir / "out.txt").string();
      const auto convert = [&] {
        remove_temporaries_on_signals();
        std::size_t pos = 0;
        const std::string in = "ab\n";
        const ConvertIo io{[&](char* b, std::size_t n) { return take(in, pos, b, n); }, [](std::string_view) {},
                           [](std::string_view) {}};
        run_convert(parse_convert_args({"-o", target, input}), services, io);
      };
      // Standard input's spool goes to a folder of this case's own.
      TempDir spool_dir;
      const char* old_tmpdir = std::getenv("TMPDIR");
      const std::string kept_tmpdir = old_tmpdir ? old_tmpdir : "";
      ::setenv("TMPDIR", spool_dir.path().c_str(), 1);
      EXPECT_EXIT(convert(), ::testing::KilledBySignal(signal), "");
      if (old_tmpdir) {
        ::setenv("TMPDIR", kept_tmpdir.c_str(), 1);
      } else {
        ::unsetenv("TMPDIR");
      }
      EXPECT_EQ(dir.entries(), std::set<std::string>{"a.txt"}) << signal;
      // (The child that ran the conversion left its own test folders there.)
      for (const std::string& name : spool_dir.entries()) {
        EXPECT_NE(name.rfind("mirvane-convert-", 0), 0u) << "standard input's temporary file left: " << name;
      }
    }
  }
}

// Every kind of -o target: only a regular file is replaced (the link to one stays a link);
// devices and pipes are written through and stay what they were; a dangling link is an error.
TEST(ConvertCommand, WritesEachKindOfOutputTargetByItsKind) {
  Command c;
  const std::string input = c.file("in.txt", "ab\ncd");
  const std::string converted = "ba\ndc";

  const std::string regular = c.file("regular.txt", "old");
  fs::permissions(regular, fs::perms(0640));
  EXPECT_EQ(c.run({"-o", regular, input}), 0) << c.err;
  EXPECT_EQ(read_bytes(regular), converted);
  EXPECT_EQ(fs::status(regular).permissions(), fs::perms(0640));

  const std::string linked = c.file("linked.txt", "old");
  fs::create_symlink(linked, c.dir / "link");
  EXPECT_EQ(c.run({"-o", (c.dir / "link").string(), input}), 0) << c.err;
  EXPECT_TRUE(fs::is_symlink(c.dir / "link"));
  EXPECT_EQ(read_bytes(linked), converted);

  fs::create_symlink(c.dir / "nowhere", c.dir / "dangling");
  EXPECT_EQ(c.run({"-o", (c.dir / "dangling").string(), input}), 2);
  EXPECT_NE(c.err.find("is a dangling symbolic link"), std::string::npos) << c.err;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(c.dir / "dangling")));
  EXPECT_FALSE(fs::exists(c.dir / "nowhere"));

  EXPECT_EQ(c.run({"-o", c.dir.path().string(), input}), 2);
  EXPECT_NE(c.err.find("is a directory"), std::string::npos) << c.err;

  const fs::path fifo = c.dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), {});
  });
  EXPECT_EQ(c.run({"-o", fifo.string(), input}), 0) << c.err;
  reader.join();
  EXPECT_EQ(received, converted);
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A null device of our own (root only): written to, still a device.
  const fs::path device = c.dir / "null";
  if (::geteuid() == 0 && ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    EXPECT_EQ(c.run({"-o", device.string(), input}), 0) << c.err;
    EXPECT_TRUE(fs::is_character_file(device));
  }

  // Standard output under another name, appended to a log: the output goes to standard
  // output and the log keeps what it held.
  const fs::path log = c.dir / "log.txt";
  write_bytes(log, "earlier\n");
  fs::create_symlink("/proc/self/fd/1", c.dir / "stdout-link");
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ::dup2(fd, 1);
  ::close(fd);
  c.out.clear();
  const int by_dev = c.run({"-o", "/dev/stdout", input});
  const int by_link = c.run({"-o", (c.dir / "stdout-link").string(), input});
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  EXPECT_EQ(by_dev, 0) << c.err;
  EXPECT_EQ(by_link, 0) << c.err;
  EXPECT_EQ(c.out, converted + converted);
  EXPECT_EQ(read_bytes(log), "earlier\n");
  EXPECT_TRUE(fs::is_symlink(c.dir / "stdout-link"));

  // --in-place replaces regular files only.
  EXPECT_EQ(c.run({"--in-place", fifo.string()}), 2);
  EXPECT_NE(c.err.find("cannot replace " + fifo.string() + ": is not a regular file"), std::string::npos) << c.err;
  EXPECT_TRUE(fs::is_fifo(fifo));
}

#endif

}  // namespace
}  // namespace mirvane
