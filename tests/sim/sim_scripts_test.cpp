/*
 * Runs simulator scripts inside the test process and checks their status, output, error text and
 * the files they leave. ScriptTest gives each test its own copy of the data directory. Its
 * run_file reads a .sim file, takes options from the header line and hands both to run_text, which
 * fills SimRunOptions and calls run_sim_script. TranscriptTest compares whole outputs with .out
 * files, while other tests parse the dump lines as JSON. Tests of the command line and of
 * unreadable scripts call mirvane_sim directly, because run_text does its own option parsing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/application_rig.h"
#include "sim_script.h"

namespace mirvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::filesystem::path kScripts = std::filesystem::path(MIRVANE_SOURCE_DIR) / "tests" / "sim";

struct ScriptRun {
  int status = 0;
  std::string out, err;
};

// Runs mirvane-sim in-process over a private data directory and log directory. A script's
// first line "#! OPTIONS" gives its command-line options (--layout, --trace, -- ARG...).
class ScriptTest : public ::testing::Test {
 protected:
  ScriptRun run_text(const std::string& script, std::vector<std::string> args = {}) {
    std::istringstream in(script);
    std::ostringstream out, err;
    // Only APPDATA has a value, and it points into the test folder. Other names come back as not
    // set, so the variables of the machine do not affect a run.
    const auto environment = [this](const std::string& name) -> std::optional<std::string> {
      if (name == "APPDATA") return (dir / "appdata").string();
      return std::nullopt;
    };
    // The options as mirvane_sim parses them, with the test's own environment.
    SimRunOptions options;
    options.data_dir = data;
    options.environment = environment;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--trace") options.trace = true;
      if (args[i] == "--trace-keys") options.trace_keys = true;
      // The value is the next word, read as hexadecimal: 40d gives 1037. Advancing i here keeps
      // the loop from looking at the value as an option.
      if (args[i] == "--layout") options.startup_layout = std::stoul(args[++i], nullptr, 16);
      // All words after "--" belong to the program. The loop stops here so that a "--trace" among
      // them does not turn on the simulator's trace.
      if (args[i] == "--") {
        options.program_arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
        break;
      }
    }
    ScriptRun run;
    run.status = run_sim_script(options, in, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  ScriptRun run_file(const std::string& name) {
    std::ifstream file(kScripts / (name + ".sim"), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string script = text.str();
    std::vector<std::string> args;
    if (script.rfind("#! ", 0) == 0) {
      // Takes the text between "#! " and the line end. In "#! --trace\nshow" the line end is at
      // 10, so 7 characters from position 3 give "--trace". With no line end the count is huge and
      // substr stops at the end of the script.
      std::istringstream header(script.substr(3, script.find('\n') - 3));
      for (std::string word; header >> word;) args.push_back(word);
    }
    // The header line stays in the script, where a leading # makes it a comment, so line numbers
    // in errors match the file.
    return run_text(script, args);
  }

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    // A line end at the very end of the text adds no empty last line.
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
  static std::string expected(const std::string& name) {
    std::ifstream file(kScripts / (name + ".out"), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // The one dump line of the output that follows `after` dumps.
  static nlohmann::json dump(const ScriptRun& run, int index = 0) {
    for (const std::string& line : lines(run.out)) {
      const nlohmann::json j = nlohmann::json::parse(line);
      // The index goes down only on lines that are dumps, because the left side is tested first.
      // Index 2 therefore skips two dumps and returns the third, however many trace lines lie
      // between.
      if (j.contains("running_status") && index-- == 0) return j;
    }
    // With too few dumps the result is a JSON null, which equals none of the values the tests
    // expect.
    return nullptr;
  }

  TempDir dir;
  // Copies into dir, so dir must stay declared above it.
  std::filesystem::path data = copy_data_dir(dir);
};

// Each script against its transcript, line by line.
class TranscriptTest : public ScriptTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TranscriptTest, MatchesItsTranscript) {
  const ScriptRun run = run_file(GetParam());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> actual = lines(run.out), wanted = lines(expected(GetParam()));
  for (std::size_t i = 0; i < std::max(actual.size(), wanted.size()); ++i)
    EXPECT_EQ(i < actual.size() ? actual[i] : "<none>", i < wanted.size() ? wanted[i] : "<none>") << "line " << i + 1;
}

// Each name stands for a pair of files in tests/sim, NAME.sim with the script and NAME.out with
// its output.
INSTANTIATE_TEST_SUITE_P(Scripts, TranscriptTest,
                         ::testing::Values("typing_trace", "restart_specific_apps", "restart_accumulates",
                                           "no_restart_back_to_startup_layout", "stopped_engine_ignores_layouts",
                                           "full_session", "reset_and_save", "type_ahead", "clipboard_busy", "typed_keys"));

TEST_F(ScriptTest, FullSessionWritesEveryFileAsItsDialogsSay) {
  const ScriptRun run = run_file("full_session");
  ASSERT_EQ(run.status, 0) << run.err;
  // The ordered type keeps the members as they stand in the file. The plain json type sorts its
  // keys, and the order check below would then say nothing about the file.
  const nlohmann::ordered_json config =
      nlohmann::ordered_json::parse(*read_bytes(data / "config" / "configuration.json"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : config.items()) keys.push_back(key);
  // The installed members in place; nothing appended.
  EXPECT_THAT(keys, ElementsAre("start_in_running", "start_minimized", "always_on_top", "fix_numbers",
                                "fix_special_characters", "fix_non_right_to_left_language", "auto_line_break",
                                "line_break_spinbox_value", "optimize_for_arabic", "interact_all_apps",
                                "tashkeel_in_copy_paste", "tashkeel_in_continuous_writing", "textpic_enabled",
                                "textpic_font", "textpic_size", "textpic_dpi", "textpic_bg_transparent",
                                "textpic_align", "debug_mode"));
  // The value is stored as text after this session, whereas a reset writes the number 50.
  EXPECT_EQ(config["line_break_spinbox_value"], "120");
  EXPECT_EQ(config["always_on_top"], 1);
  EXPECT_EQ(config["start_minimized"], 1);
  EXPECT_EQ(config["optimize_for_arabic"], 0);
  EXPECT_EQ(config["tashkeel_in_copy_paste"], 1);
  EXPECT_EQ(config["textpic_enabled"], 1);
  EXPECT_EQ(config["textpic_size"], 30);
  EXPECT_EQ(config["textpic_dpi"], 300);
  EXPECT_EQ(config["textpic_bg_transparent"], 0);
  EXPECT_EQ(config["textpic_align"], 1);
  // The Options menu's and the tray's changes are never saved.
  EXPECT_EQ(config["fix_numbers"], 1);
  EXPECT_EQ(config["debug_mode"], 0);

  EXPECT_EQ(read_bytes(data / "config" / "special_char_con_write.txt"), "40\r\n41\r\n91\r\n93\r\n");
  const std::string apps = *read_bytes(data / "config" / "apps_list.txt");
  // Row 1 deleted, a row added at the end.
  EXPECT_EQ(apps.rfind("affinity\r\nadobe illustrator\r\n", 0), 0u);
  EXPECT_THAT(apps, HasSubstr("blackmagic fusion\r\nMy Tool\r\n"));
  // The About link opened; the file address refused.
  EXPECT_EQ(dump(run, 2)["browser"], nlohmann::json::array({"https://mirvane.app/support"}));
  EXPECT_TRUE(dump(run, 2)["main_window"]["topmost"]);
}

TEST_F(ScriptTest, ResetWritesTheFactoryFiles) {
  const ScriptRun run = run_file("reset_and_save");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::ordered_json config =
      nlohmann::ordered_json::parse(*read_bytes(data / "config" / "configuration.json"));
  EXPECT_EQ(config["line_break_spinbox_value"], 50);
  EXPECT_EQ(config["interact_all_apps"], 0);
  EXPECT_EQ(config["textpic_font"], "David");
  EXPECT_EQ(config["debug_mode"], 1);  // not reset
  // Built from default_apps() with CR LF after each entry, the form in which a reset writes the
  // file.
  std::string defaults;
  for (const std::string& app : ListFiles::default_apps()) defaults += app + "\r\n";
  EXPECT_EQ(read_bytes(data / "config" / "apps_list.txt"), defaults);
}

TEST_F(ScriptTest, LinesItCannotRunEndWithStatusTwoNamingTheLine) {
  for (const char* line : {"frobnicate", "tick x", "tick 0", "layout 40d", "key ctrl+", "key foo", "key ctrl+bar",
                           "call nothing", "call more_options_exit", "call NewItem", "set nothing 1",
                           "set special_characters_entry x", "set interact_all_apps 2", "type \\q", "copy \\u12",
                           "wait -5", "show extra", "set always_on_top"}) {
    const ScriptRun run = run_text(std::string("# a comment\n\nshow\n") + line + "\nshow\n");
    EXPECT_EQ(run.status, 2) << line;
    EXPECT_THAT(run.err, HasSubstr("line 4: ")) << line;
    EXPECT_EQ(lines(run.out).size(), 1u) << line;
  }
}

TEST_F(ScriptTest, ExitEndsTheScript) {
  // Either later line would give itself away if it ran: show would print a dump, and the unknown
  // command would end with status 2.
  const ScriptRun run = run_text("call exit\nshow\nfrobnicate\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
}

TEST_F(ScriptTest, EscapesReachTheClipboardAsUnicode) {
  const ScriptRun run = run_text("copy a\\tb\\nc\\\\\\u05e9\\U0001F600\nshow\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out)["clipboard"], "a\tb\nc\\\u05e9\U0001F600");
}

TEST_F(ScriptTest, CommandLineOptions) {
  std::istringstream in("show\n");
  std::ostringstream out, err;
  EXPECT_EQ(mirvane_sim({"--bogus"}, data, in, out, err), 2);
  // The layout must be a hexadecimal number, so a language name is refused.
  EXPECT_EQ(mirvane_sim({"--layout", "hebrew"}, data, in, out, err), 2);
  EXPECT_EQ(mirvane_sim({(dir / "missing.sim").string()}, data, in, out, err), 2);
  // The error stream collects the text of all three runs, and this part belongs to the missing
  // script.
  EXPECT_THAT(err.str(), HasSubstr("cannot open the script"));
}

// Where no script can be read, the run fails instead of passing as an empty script.
TEST_F(ScriptTest, ScriptThatCannotBeReadEndsWithStatusTwo) {
  std::ostringstream out, err;
  // Holds a script that would work. If the run fell back to standard input, its dump would show up
  // in the check for empty output at the end.
  std::istringstream unused("show\n");
  EXPECT_EQ(mirvane_sim({dir.path().string()}, data, unused, out, err), 2);
  EXPECT_THAT(err.str(), HasSubstr("is a directory"));
  std::istringstream closed("show\n");
  closed.setstate(std::ios::badbit);  // as the program marks a closed standard input
  EXPECT_EQ(mirvane_sim({}, data, closed, out, err), 2);
  EXPECT_THAT(err.str(), HasSubstr("cannot read the script from standard input"));
  EXPECT_EQ(out.str(), "");
}

TEST_F(ScriptTest, IndentedAndBlankLookingLinesAreNotCommands) {
  // Blanks before a command are dropped and one space ends its name, so "copy  x" with two spaces
  // copies " x" with one.
  const ScriptRun run = run_text("  \t \n\t# indented comment\n   copy  x\n\tshow\n");
  ASSERT_EQ(run.status, 0) << run.err;
  // The argument keeps its own spaces.
  EXPECT_EQ(nlohmann::json::parse(run.out)["clipboard"], " x");
}

}  // namespace
}  // namespace mirvane::testing
