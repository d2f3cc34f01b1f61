// mirvane-sim scripts: the real application on a fresh simulated desktop, driven by arbitrary
// script text. A first line "#! --trace --layout 0x40d" sets those options, as in the test
// scripts. A run ends with status 0, 2 (a line it cannot run, named in the diagnostics) or 1,
// and prints only JSON lines.
//
// Waits and tick counts are capped: a script may ask for days of virtual time, which is not a
// fault but would make every such input a timeout.
#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "sim_script.h"

using namespace mirvane;

namespace {

std::size_t digit_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += std::isdigit(static_cast<unsigned char>(c)) ? 1 : 0;
  return n;
}

// The script without lines that would advance virtual time by more than about ten seconds.
std::string capped(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    const std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    const bool slow = (line.rfind("wait", 0) == 0 && digit_count(line) > 4) ||
                      (line.rfind("tick", 0) == 0 && digit_count(line) > 1);
    if (slow) continue;
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  static fuzz::ScratchDir scratch;
  const std::string script = capped(std::string_view(reinterpret_cast<const char*>(data), size));

  // A fresh copy of the installed data directory and an empty log folder for every run.
  const std::filesystem::path data_dir = scratch.path() / "data";
  const std::filesystem::path appdata = scratch.path() / "appdata";
  std::filesystem::remove_all(data_dir);
  std::filesystem::remove_all(appdata);
  std::filesystem::copy(MIRVANE_DATA_DIR, data_dir, std::filesystem::copy_options::recursive);
  std::filesystem::create_directories(appdata);

  SimRunOptions options;
  options.data_dir = data_dir;
  options.environment = [&appdata](const std::string& name) -> std::optional<std::string> {
    if (name == "APPDATA") return appdata.string();
    return std::nullopt;
  };
  if (script.rfind("#! ", 0) == 0) {
    std::istringstream header(script.substr(3, script.find('\n') - 3));
    for (std::string word; header >> word;) {
      if (word == "--trace") options.trace = true;
      if (word == "--layout" && header >> word) {
        try {
          options.startup_layout = std::stoul(word, nullptr, 16);
        } catch (const std::exception&) {
        }
      }
    }
  }

  std::istringstream in(script);
  std::ostringstream out, err;
  const int status = run_sim_script(options, in, out, err);
  FUZZ_CHECK(status == 0 || status == 1 || status == 2);
  if (status == 2) FUZZ_CHECK(err.str().rfind("mirvane-sim: line ", 0) == 0);
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    bool parsed = true;
    try {
      (void)nlohmann::json::parse(line);
    } catch (const nlohmann::json::exception&) {
      parsed = false;
    }
    FUZZ_CHECK(parsed);
  }
  return 0;
}
