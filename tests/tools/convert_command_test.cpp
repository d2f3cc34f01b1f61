#include "convert/clipboard_converter_command.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/test_files.h"
#include "text/bidi_unicode.h"
#include "text/clipboard_converter_fakes.h"
#include "text/utf.h"

namespace mirvane {
namespace {

using testing::FakeBidi;
using testing::FakeShaper;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// The command with fakes behind it: the reorderer reverses each line, the shaper only makes the
// lam-alef ligature, and standard streams are strings.
struct Command {
  TempDir dir;
  FakeBidi bidi;
  std::vector<std::filesystem::path> profiles;  // what the shaper was built from
  bool profile_missing = false;
  std::string in, out, err;

  int run(const std::vector<std::string>& args) {
    ConvertServices services{bidi,
                             [this](const std::filesystem::path& p) -> std::shared_ptr<const ArabicShaper> {
                               profiles.push_back(p);
                               if (profile_missing) throw std::runtime_error("cannot open " + p.string());
                               return std::make_shared<FakeShaper>();
                             },
                             dir / "data"};
    ConvertIo io{[this] { return in; }, [this](std::string_view s) { out.append(s); },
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
    const ConvertIo io{[&] { return in; }, [&](std::string_view s) { out.append(s); },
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
  // Arabic stored in visual order (two words ending in lam alef) converts like the same words
  // in logical order.
  const std::string reversed = "\xD9\x85\xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7 \xD8\xA8\xD8\xA7\xD8\xAA\xD9\x83\xD9\x84\xD8\xA7";
  const std::string logical = "\xD8\xA7\xD9\x84\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8 \xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";
  EXPECT_EQ(convert({}, reversed), convert({}, logical));
}

}  // namespace
}  // namespace mirvane
