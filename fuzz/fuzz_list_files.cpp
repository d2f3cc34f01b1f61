// The two list files on arbitrary bytes: the application list (before the first NUL byte) and
// the special characters (after it). A load gives well-formed lists, and saving what was
// loaded and loading again gives the same lists.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "settings/data_files.h"
#include "settings/list_files.h"
#include "settings/lists.h"
#include "settings/lower_case.h"

using namespace mirvane;

namespace {

std::size_t line_count(const std::string& bytes) { return split_lines(bytes).size(); }

// Written files end every line with CR LF and hold no other line end.
void check_line_ends(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') FUZZ_CHECK(i + 1 < bytes.size() && bytes[i + 1] == '\n');
    if (bytes[i] == '\n') FUZZ_CHECK(i > 0 && bytes[i - 1] == '\r');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  static fuzz::ScratchDir dir;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = bytes.find('\0');
  const std::string apps_bytes(bytes.substr(0, nul));
  const std::string special_bytes(nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1));

  AppLists lists;
  ListFiles files(dir.path(), lists);
  fuzz::write_file(files.apps_list_path(), apps_bytes);
  fuzz::write_file(files.special_characters_path(), special_bytes);

  files.load_apps_list();
  const std::vector<std::string> apps = *lists.apps_to_interact.get();
  FUZZ_CHECK(apps.size() <= line_count(apps_bytes));
  for (const std::string& entry : apps) {
    FUZZ_CHECK(!entry.empty());
    FUZZ_CHECK(trim_white_space(entry) == entry);
    FUZZ_CHECK(to_lower_case_utf8(entry) == entry);
  }
  // The window's rows are the same lines, blank ones kept and letter case unchanged.
  try {
    std::vector<std::string> rows_lowered;
    for (const std::string& row : files.read_apps_list_rows())
      if (!row.empty()) rows_lowered.push_back(to_lower_case_utf8(row));
    FUZZ_CHECK(rows_lowered == apps);
  } catch (const std::runtime_error&) {
    FUZZ_CHECK(apps.empty());
  }

  files.load_special_characters();
  const auto special = *lists.special_characters_to_interact_continuous_writing.get();
  FUZZ_CHECK(special.has_value());
  FUZZ_CHECK(special->size() <= line_count(special_bytes));
  for (char32_t c : *special) FUZZ_CHECK(c <= 0x10FFFF);

  // Round trips through the writers.
  // A file that was not read whole and is saved with the entries it gave is left as it was.
  files.save_apps_list(apps);
  FUZZ_CHECK(*lists.apps_to_interact.get() == apps);
  const std::string apps_written = fuzz::read_file(files.apps_list_path());
  if (apps_written != apps_bytes) check_line_ends(apps_written);
  files.load_apps_list();
  // A first entry beginning with U+FEFF starts the written file with what reads as a byte order
  // mark, so it comes back without it.
  std::vector<std::string> reloaded = apps;
  if (!reloaded.empty() && reloaded[0].rfind("\xEF\xBB\xBF", 0) == 0) {
    reloaded[0] = trim_white_space(reloaded[0].substr(3));
    if (reloaded[0].empty()) reloaded.erase(reloaded.begin());
  }
  FUZZ_CHECK(*lists.apps_to_interact.get() == reloaded);

  files.save_special_characters(std::u32string(special->begin(), special->end()));
  const std::string special_written = fuzz::read_file(files.special_characters_path());
  if (special_written != special_bytes) check_line_ends(special_written);
  files.load_special_characters();
  FUZZ_CHECK(*lists.special_characters_to_interact_continuous_writing.get() == special);
  return 0;
}
