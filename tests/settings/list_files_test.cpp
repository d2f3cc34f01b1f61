/*
 * Checks how ListFiles moves the apps list and the special characters between their two files and
 * the lists held in AppLists. A test makes a fresh ListFixture, puts bytes on disk, calls a load,
 * save or reset, and then compares the bytes in the file, the list in memory and the logged
 * messages. Files are compared byte for byte, so line ends and a missing last line end count. A
 * save or reset returns a SaveFailure, which is empty on success and otherwise holds text for the
 * user. Several tests make a second call, because its outcome depends on what the first one left
 * on disk and in memory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ansi_codepage.h"
#include "platform/atomic_file.h"
#include "settings/data_files.h"
#include "settings/list_files.h"
#include "settings/lower_case.h"
#include "settings/test_files.h"
#include "support/case_names.h"
#include "support/log_capture.h"

namespace mirvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;
using CodePoints = std::vector<char32_t>;

// ListFiles is built from the folder path and the lists, so dir and lists must stay declared above
// files. Destruction runs the other way round, and the folder is removed last.
struct ListFixture {
  // Only the config folder is made here, so both list files are missing until a test writes them.
  // Tests that call create_directory on a list path rely on this parent, because that call makes a
  // single level.
  ListFixture() { std::filesystem::create_directories(files.apps_list_path().parent_path()); }

  TempDir dir;
  AppLists lists;
  ListFiles files{dir.path() / "config", lists};

  // The list is returned as a copy, so a value taken before a save can be compared with the one
  // after it.
  std::vector<std::string> apps() const { return *lists.apps_to_interact.get(); }
  // An empty optional means that there is no list at all, which the tests keep apart from a list
  // with no entries.
  std::optional<CodePoints> special() const { return *lists.special_characters_to_interact_continuous_writing.get(); }
};

// The bytes are spelled out instead of being built from default_apps(), so a change to an entry,
// the order or a line end makes the tests fail. Each of the 18 entries ends with CR LF.
const std::string kDefaultAppsFile =
    "affinity\r\nadobe photoshop\r\nadobe illustrator\r\nadobe indesign\r\nxara designer\r\nistudio publisher\r\n"
    "vectorstyler\r\nvectorcanva\r\nfigma\r\nsketch\r\nsketchup\r\ninkscape\r\nscribus\r\nvivadesigner\r\ngimp\r\n"
    "coreldraw\r\ndavinci resolve\r\nblackmagic fusion\r\n";
// The last line has no line end, unlike a file from save_special_characters, which puts one after
// each code point. The order is part of the expected bytes too: 39 comes after 8216.
const std::string kDefaultSpecialFile =
    "33\r\n34\r\n35\r\n38\r\n40\r\n41\r\n42\r\n43\r\n44\r\n45\r\n46\r\n47\r\n58\r\n59\r\n60\r\n61\r\n62\r\n63\r\n64\r\n"
    "91\r\n92\r\n93\r\n94\r\n95\r\n123\r\n124\r\n125\r\n126\r\n215\r\n247\r\n8216\r\n39\r\n1548\r\n1563";

TEST(AppsListLoadTest, TrimsLowerCasesAndSkipsBlankLinesWithAnyLineEnd) {
  struct Case {
    std::string file;
    std::vector<std::string> list;
  };
  // CR LF, a lone LF and a lone CR each end a line, and the last line needs no end. Only the outer
  // white space goes; an empty file is a valid empty list.
  const std::vector<Case> cases = {
      {"  Figma \t\r\n\r\nGIMP\r\n", {"figma", "gimp"}},
      {"Figma\nGIMP\rInkscape", {"figma", "gimp", "inkscape"}},
      {"figma\r\n\r\n", {"figma"}},
      {"\xc3\x89" "DITION \xc3\x9c\r\n", {"\xc3\xa9" "dition \xc3\xbc"}},  // in every Western code page
      {"", {}},
  };
  for (const auto& c : cases) {
    ListFixture f;
    // A file without a byte order mark is read in the system code page, so the UTF-8 test text is
    // converted first. value() throws if the code page cannot hold the text.
    write_bytes(f.files.apps_list_path(), utf8_to_ansi(c.file).value());
    LogCapture log;
    f.files.load_apps_list();
    EXPECT_EQ(f.apps(), c.list) << ::testing::PrintToString(c.file);
    EXPECT_THAT(log.messages(), IsEmpty());
  }
}

// The first pass has no file at all, the second has a folder in its place. The stale entry shows
// that a failed load replaces the old list with an empty one and does not keep it.
TEST(AppsListLoadTest, UnreadableFileLeavesTheListEmpty) {
  for (const bool folder : {false, true}) {
    ListFixture f;
    if (folder) std::filesystem::create_directory(f.files.apps_list_path());
    f.lists.apps_to_interact.set({"stale"});
    LogCapture log;
    f.files.load_apps_list();
    EXPECT_THAT(f.apps(), IsEmpty());
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_THAT(log.messages()[0], ::testing::HasSubstr("apps_list.txt"));
  }
}

// Bytes that no encoding decodes: invalid UTF-8, and unmapped in the code page when there is one.
const std::string kNotText = "\xff\xfe\x81\x8d\x8f\x90\x9d";

TEST(AppsListLoadTest, LineThatIsNotTextInTheCodePageIsSkippedAndTheOthersLoad) {
  ListFixture f;
  // Where the code page gives each of these bytes a character, no line could be unreadable and the
  // test would have nothing to check.
  if (ansi_to_utf8(kNotText)) GTEST_SKIP() << "every byte is text in this code page";
  write_bytes(f.files.apps_list_path(), "ok\r\nmy caf" + kNotText + " tool\r\nFigma\r\n");
  LogCapture log;
  f.files.load_apps_list();
  // The whole second line is dropped, including its readable part, and its neighbours still load.
  // The message counts lines from 1.
  EXPECT_EQ(f.apps(), (std::vector<std::string>{"ok", "figma"}));
  EXPECT_THAT(log.messages(), ElementsAre(::testing::AllOf(::testing::HasSubstr("Line 2 of"),
                                                           ::testing::HasSubstr("not text in the system code page"))));
}

// A list file with a line the program cannot read: a save that keeps the readable entries leaves
// the file byte for byte; one that changes them keeps the file as it was in NAME.bak first.
TEST(DamagedListFileTest, IsLeftAloneByAnUnchangedSaveAndBackedUpBeforeAChangedOne) {
  if (ansi_to_utf8(kNotText)) GTEST_SKIP() << "every byte is text in this code page";
  struct Case {
    const char* name;
    std::string file;
    // A save whose entries equal the ones that could be read from the file, so there is nothing
    // new to write.
    std::function<SaveFailure(ListFixture&)> unchanged;
    // A save or reset that alters the entries, after which the file must hold the bytes in
    // written.
    std::function<SaveFailure(ListFixture&)> changed;
    std::string written;
  };
  // In the third row the readable lines are 33 and 63, which are the characters ! and ?, so saving
  // "!?" changes nothing while saving "!" drops 63 and forces a rewrite. The reset rows show that
  // a reset makes the backup as well.
  const std::vector<Case> cases = {
      {"apps list, bad byte", "Photoshop\r\nmy caf" + kNotText + " tool\r\nfigma\r\n",
       [](ListFixture& f) { return f.files.save_apps_list(f.files.read_apps_list_rows()); },
       [](ListFixture& f) { return f.files.save_apps_list({"Photoshop", "gimp"}); }, "Photoshop\r\ngimp\r\n"},
      {"apps list, reset", "a\n" + kNotText, [](ListFixture& f) { return f.files.save_apps_list({"a"}); },
       [](ListFixture& f) { return f.files.reset_apps_list(); }, kDefaultAppsFile},
      {"special characters, bad byte", "33\r\n" + kNotText + "\r\n63\r\n",
       [](ListFixture& f) { return f.files.save_special_characters(U"!?"); },
       [](ListFixture& f) { return f.files.save_special_characters(U"!"); }, "33\r\n"},
      {"special characters, not a number", "33\r\nabc\r\n",
       [](ListFixture& f) { return f.files.save_special_characters(U"!"); },
       [](ListFixture& f) { return f.files.reset_special_characters(); }, kDefaultSpecialFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f;
    // The case name picks the file under test: a name that starts with "apps" means the apps list,
    // and others mean the special characters.
    const bool apps = std::string(c.name).find("apps") == 0;
    const std::filesystem::path path = apps ? f.files.apps_list_path() : f.files.special_characters_path();
    write_bytes(path, c.file);
    // Loading first puts just the readable entries in memory. For "33\r\nabc\r\n" that is the list
    // with 33 alone, and the unchanged save must leave it so.
    f.files.load_apps_list();
    f.files.load_special_characters();
    const auto before_apps = f.apps();
    const auto before_special = f.special();

    EXPECT_EQ(c.unchanged(f), std::nullopt);
    EXPECT_EQ(read_bytes(path), c.file);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".bak"));
    EXPECT_EQ(f.apps(), before_apps);
    EXPECT_EQ(f.special(), before_special);

    EXPECT_EQ(c.changed(f), std::nullopt);
    EXPECT_EQ(read_bytes(path), c.written);
    EXPECT_EQ(read_bytes(path.string() + ".bak"), c.file);
    // Whole now: a later save rewrites it and leaves the copy alone.
    EXPECT_EQ(c.unchanged(f), std::nullopt);
    // A second backup at this point would put the bytes of written into the copy, and the
    // unreadable line would be lost for good.
    EXPECT_EQ(read_bytes(path.string() + ".bak"), c.file);
  }
}

TEST(AppsListLoadTest, FileWithAByteOrderMarkIsReadAsUtf8) {
  ListFixture f;
  // The mark is the three bytes EF BB BF. It must not become part of the first entry, and the two
  // bytes after it must be taken as one UTF-8 letter, not as two code page characters.
  write_bytes(f.files.apps_list_path(), "\xef\xbb\xbf\xc3\x89" "dition\r\nGimp\r\n");
  f.files.load_apps_list();
  EXPECT_EQ(f.apps(), (std::vector<std::string>{"\xc3\xa9" "dition", "gimp"}));
}

TEST(AppsListSaveTest, WritesEntriesAsGivenAndKeepsThemLowerCasedButUntrimmed) {
  ListFixture f;
  // The file gets the entries as typed, while the running list gets them in lower case. Neither is
  // trimmed and the empty entry stays in both, so the list differs from what a later load gives.
  f.files.save_apps_list({" Figma ", "", "GIMP"});
  EXPECT_EQ(read_bytes(f.files.apps_list_path()), " Figma \r\n\r\nGIMP\r\n");
  EXPECT_EQ(f.apps(), (std::vector<std::string>{" figma ", "", "gimp"}));
  // The next start trims and skips; the editor's rows keep the blank line.
  f.files.load_apps_list();
  EXPECT_EQ(f.apps(), (std::vector<std::string>{"figma", "gimp"}));
  // The rows come from the file with white space trimmed but the case kept, so saving them again
  // does not turn the user's names into lower case.
  EXPECT_EQ(f.files.read_apps_list_rows(), (std::vector<std::string>{"Figma", "", "GIMP"}));

  // No entries means a file of zero bytes, not one blank line.
  f.files.save_apps_list({});
  EXPECT_EQ(read_bytes(f.files.apps_list_path()), "");
  EXPECT_THAT(f.apps(), IsEmpty());
}

// An entry the file cannot hold stays in the running list and in the window's rows, and the
// user is told once: the bytes no code page takes, and Hebrew where the code page (1252 under
// Wine) has no Hebrew letters.
TEST(AppsListSaveTest, EntryTheCodePageCannotHoldStaysInTheListAndIsToldOnce) {
  std::vector<std::string> unstorable = {"bad \xff entry"};
  const std::string hebrew = "\xd7\xa2\xd7\x95\xd7\xa8\xd7\x9a \xd7\x95\xd7\x99\xd7\x93\xd7\x90\xd7\x95";  // "video editor"
  // Hebrew joins the test only where the conversion fails; a code page with Hebrew letters could
  // store the entry.
  if (!utf8_to_ansi(hebrew)) unstorable.push_back(hebrew);
  for (const std::string& entry : unstorable) {
    SCOPED_TRACE(entry);
    ListFixture f;
    LogCapture log;
    const SaveFailure told = f.files.save_apps_list({"Figma", entry, "gimp"});
    // The entry is left out of the file without a blank line in its place, although the list in
    // memory keeps it at its position.
    EXPECT_EQ(read_bytes(f.files.apps_list_path()), "Figma\r\ngimp\r\n");
    EXPECT_EQ(f.apps(), (std::vector<std::string>{"figma", to_lower_case_utf8(entry), "gimp"}));
    ASSERT_EQ(log.messages().size(), 1u);
    // Entries are counted from 1 in the order they were passed, so the middle one of three is
    // entry 2.
    EXPECT_THAT(log.messages()[0], ::testing::HasSubstr("entry 2"));
    ASSERT_TRUE(told);
    EXPECT_THAT(*told, ::testing::HasSubstr("apps_list.txt' cannot store"));
    EXPECT_THAT(*told, ::testing::HasSubstr(entry));

    // The window shows it again (its rows are trimmed, which makes text of the stray byte), and
    // closing it again keeps it without telling again.
    const std::vector<std::string> rows = f.files.read_apps_list_rows();
    EXPECT_EQ(rows, (std::vector<std::string>{"Figma", trim_white_space(entry), "gimp"}));
    // This runs only if trimming gave the entry back unchanged. A changed row is no longer the
    // text the user was told about, so nothing is checked for it.
    if (rows[1] == entry) EXPECT_EQ(f.files.save_apps_list(rows), std::nullopt);
    EXPECT_EQ(f.apps().size(), 3u);
    // Once the file changes under it, the rows are the file's.
    write_bytes(f.files.apps_list_path(), "Sketch\r\n");
    EXPECT_EQ(f.files.read_apps_list_rows(), (std::vector<std::string>{"Sketch"}));
  }
}

TEST(ListResetTest, WritesTheDefaultsExactlyAndReadsThemBack) {
  ListFixture f;
  // The resets start from different states: this file has other content and the apps list file
  // does not exist. Neither state may log a message.
  write_bytes(f.files.special_characters_path(), "1\r\n2\r\n");
  LogCapture log;
  f.files.reset_apps_list();
  f.files.reset_special_characters();
  EXPECT_THAT(log.messages(), IsEmpty());
  EXPECT_EQ(read_bytes(f.files.apps_list_path()), kDefaultAppsFile);
  EXPECT_EQ(read_bytes(f.files.special_characters_path()), kDefaultSpecialFile);
  // The lists in memory must match the defaults as well, so a reset takes effect without a
  // separate load.
  EXPECT_EQ(f.apps(), ListFiles::default_apps());
  EXPECT_EQ(f.special(), ListFiles::default_special_characters());
  EXPECT_EQ(f.apps().size(), 18u);
  EXPECT_EQ(f.special()->size(), 34u);
  // The Arabic comma and semicolon come last, after the older entries.
  EXPECT_EQ(f.special()->back(), U'\u061b');
}

// The installed files are held against the same constants as the reset, so the defaults in the
// program, the files under data/config and the constants above have to change together.
TEST(ListResetTest, InstalledListsAreWhatTheResetWrites) {
  const std::filesystem::path installed = std::filesystem::path(MIRVANE_SOURCE_DIR) / "data/config";
  EXPECT_EQ(read_bytes(installed / "apps_list.txt"), kDefaultAppsFile);
  EXPECT_EQ(read_bytes(installed / "special_char_con_write.txt"), kDefaultSpecialFile);
}

TEST(SpecialCharactersLoadTest, ParsesCodePointLinesAndSkipsTheOthers) {
  struct Case {
    std::string file;
    CodePoints list;
    // The number of messages expected, one for each line that is neither blank nor a code point.
    std::size_t logged;
  };
  // 1114111 is 0x10FFFF, the last Unicode code point, and is accepted; 1114112 is one too many and
  // is logged. A plus sign and outer spaces are allowed, two numbers on one line are not. Repeated
  // values stay in the list.
  const std::vector<Case> cases = {
      {"33\r\nabc\r\n63", {33, 63}, 1},
      {" 40 \n\n+41\r1114111\r\n", {40, 41, 0x10FFFF}, 0},
      {"1114112\r\n-1\r\n3.5\r\n33 34\r\n", {}, 4},
      {"33\r\n33\r\n\r\n", {33, 33}, 0},
      {"", {}, 0},
  };
  for (const auto& c : cases) {
    ListFixture f;
    write_bytes(f.files.special_characters_path(), c.file);
    LogCapture log;
    f.files.load_special_characters();
    EXPECT_EQ(f.special(), c.list) << ::testing::PrintToString(c.file);
    EXPECT_EQ(log.messages().size(), c.logged) << ::testing::PrintToString(log.messages());
  }
}

TEST(SpecialCharactersLoadTest, MissingFileGivesAnEmptyListNotAnAbsentOne) {
  ListFixture f;
  // The list starts out absent, so the empty list checked below can only come from the load.
  f.lists.special_characters_to_interact_continuous_writing.set(std::nullopt);
  LogCapture log;
  f.files.load_special_characters();
  EXPECT_EQ(f.special(), CodePoints{});
  EXPECT_EQ(log.messages().size(), 1u);
}

TEST(SpecialCharactersSaveTest, WritesOneLinePerCodePointWithALineEndAfterEach) {
  struct Case {
    std::u32string text;
    std::string file;
  };
  // Each UTF-32 code point gives one decimal line, so U+1F600 is the single number 128512 and not
  // a surrogate pair. Spaces and repeats are characters like others: " !!" becomes 32, 33, 33.
  const std::vector<Case> cases = {
      {U"!?", "33\r\n63\r\n"},
      {U" !!", "32\r\n33\r\n33\r\n"},
      {U"\u05d3\U0001F600", "1491\r\n128512\r\n"},
      {U"", ""},
  };
  for (const auto& c : cases) {
    ListFixture f;
    f.lists.special_characters_to_interact_continuous_writing.set(std::nullopt);
    f.files.save_special_characters(c.text);
    EXPECT_EQ(read_bytes(f.files.special_characters_path()), c.file);
    EXPECT_EQ(f.special(), CodePoints(c.text.begin(), c.text.end()));
    // Round trip through the start-up load.
    f.files.load_special_characters();
    EXPECT_EQ(f.special(), CodePoints(c.text.begin(), c.text.end()));
  }
}

// A folder where a list file should be: neither written nor read.
TEST(ListFailureTest, UnwritableFilesLogAndLeaveTheDocumentedLists) {
  ListFixture f;
  std::filesystem::create_directories(f.files.apps_list_path());
  std::filesystem::create_directories(f.files.special_characters_path());
  f.lists.apps_to_interact.set({"stale"});
  LogCapture log;

  // The program goes on with the lists as the user saved them, and the caller learns why.
  EXPECT_THAT(f.files.save_apps_list({"figma"}), ::testing::Optional(::testing::HasSubstr("apps_list.txt")));
  EXPECT_EQ(f.apps(), std::vector<std::string>{"figma"});
  EXPECT_THAT(f.files.save_special_characters(U"!"), ::testing::Optional(::testing::HasSubstr("special_char")));
  EXPECT_EQ(f.special(), CodePoints{33});
  // A value other than the saved 33 makes the effect of the failing reset visible.
  f.lists.special_characters_to_interact_continuous_writing.set(CodePoints{1});
  EXPECT_NE(f.files.reset_special_characters(), std::nullopt);  // write and read-back both fail
  // A reset that can neither write nor read back leaves the list absent, whereas
  // load_special_characters gives an empty list when the file is missing.
  EXPECT_EQ(f.special(), std::nullopt);
  // Three calls give four messages, because the reset fails twice.
  EXPECT_EQ(log.messages().size(), 4u) << ::testing::PrintToString(log.messages());
  EXPECT_TRUE(std::filesystem::is_directory(f.files.apps_list_path()));
}

// The parameter is the step of the atomic write that is made to fail.
class ListWriteFaultTest : public ::testing::TestWithParam<AtomicWriteStep> {};

TEST_P(ListWriteFaultTest, InterruptedWriteLeavesThePreviousFilesByteForByte) {
  ListFixture f;
  // A lone LF here and no last line end below are forms that a save would not write, so even a
  // rewrite with the same entries would show in the byte comparison.
  const std::string apps = "Old App\n";
  const std::string special = "36\r\n37";
  write_bytes(f.files.apps_list_path(), apps);
  write_bytes(f.files.special_characters_path(), special);
  LogCapture log;
  {
    // The fault lasts as long as this object, so the inner block covers the calls that must fail
    // and the checks after it run without the fault.
    AtomicWriteFault fault(GetParam());
    EXPECT_NE(f.files.save_apps_list({"figma"}), std::nullopt);
    EXPECT_EQ(f.apps(), std::vector<std::string>{"figma"});
    EXPECT_NE(f.files.reset_apps_list(), std::nullopt);
    // After a failed write the apps list still becomes the defaults. The special characters
    // differ: their reset takes what the file holds, which is the old 36 and 37.
    EXPECT_EQ(f.apps(), ListFiles::default_apps());
    EXPECT_NE(f.files.save_special_characters(U"!"), std::nullopt);
    EXPECT_EQ(f.special(), CodePoints{33});
    // Only the write failed: the list is the older content read back.
    f.files.reset_special_characters();
    EXPECT_EQ(f.special(), (CodePoints{36, 37}));
  }
  EXPECT_EQ(log.messages().size(), 4u);
  EXPECT_EQ(read_bytes(f.files.apps_list_path()), apps);
  EXPECT_EQ(read_bytes(f.files.special_characters_path()), special);
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(f.files.apps_list_path().parent_path()))
    files.insert(e.path().filename().string());
  // An exact set of names also catches a temporary file or a .bak copy left behind by the failed
  // writes.
  EXPECT_EQ(files, (std::set<std::string>{"apps_list.txt", "special_char_con_write.txt"}));
}

INSTANTIATE_TEST_SUITE_P(EveryStep, ListWriteFaultTest,
                         ::testing::Values(AtomicWriteStep::Open, AtomicWriteStep::Write, AtomicWriteStep::Flush,
                                           AtomicWriteStep::Close, AtomicWriteStep::Replace),
                         step_param_name);

}  // namespace
}  // namespace mirvane
