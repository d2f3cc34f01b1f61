#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "settings/lists.h"

namespace mirvane {

// The two list files of the data directory, config/apps_list.txt (one application title
// fragment per line) and config/special_char_con_write.txt (one decimal code point per line):
// text in the system's ANSI code page, lines written with CR LF and read with any line end. Each
// operation rebuilds its list completely and then publishes it whole into AppLists; every write
// goes through write_file_atomically, so a failed write leaves the previous file in place.
//
// Nothing the user wrote is lost: a line that is not text in the code page (or, in the special
// character file, not a code point) is skipped with its line number logged and the other lines
// load. A file that was not read whole is left as it is by a save that keeps its readable
// entries, and is copied to NAME.bak before the first save that changes them.
//
// Runs on the UI thread. Failures are logged at WARNING with their description; a save returns
// the reason it could not write, for the window to tell the user. Whether or not the write
// succeeds, the list in memory becomes what the user saved.
//
// Why a save could not be written (naming the file and the system's reason); nullopt when the
// file holds the list or was left as it was on purpose.
using SaveFailure = std::optional<std::string>;

class ListFiles {
 public:
  // `config_dir` holds the two list files, as for ConfigurationFile.
  ListFiles(const std::filesystem::path& config_dir, AppLists& lists);

  const std::filesystem::path& apps_list_path() const { return apps_path_; }
  const std::filesystem::path& special_characters_path() const { return special_path_; }

  // The 18 default applications and the 32 default special characters, in file order.
  static const std::vector<std::string>& default_apps();
  static const std::vector<char32_t>& default_special_characters();

  // Trimmed, lower-cased, non-empty lines; a file that cannot be read leaves the list empty.
  void load_apps_list();
  // Writes the entries as given (UTF-8), one per line, and makes the list the entries lower-cased
  // but untrimmed. An entry the code page cannot represent is logged and left out of the file but
  // stays in the list, and the returned reason names it (once per entry and run); a failed write
  // leaves the file unchanged.
  SaveFailure save_apps_list(const std::vector<std::string>& entries);
  SaveFailure reset_apps_list();

  // One code point per non-blank line; a line that is not a code point is logged and skipped; a
  // file that cannot be read leaves the list present but empty.
  void load_special_characters();
  // One line per code point of the text, spaces and repeats included.
  SaveFailure save_special_characters(std::u32string_view text);
  // Writes the defaults (no line end after the last) and reads the file back; the list is what
  // the file then holds, absent when it cannot be read back.
  SaveFailure reset_special_characters();

  // The Apps List window's rows: every readable line of the application list file trimmed,
  // blank lines kept as empty rows, letter case unchanged; while the file holds what the last
  // save wrote, that save's entries, those the file could not take included. Throws
  // std::runtime_error when the file cannot be read.
  std::vector<std::string> read_apps_list_rows() const;

 private:
  std::filesystem::path apps_path_;
  std::filesystem::path special_path_;
  AppLists& lists_;
  // The last save's entries and the content it wrote (nullopt when the write failed).
  std::vector<std::string> saved_entries_;
  std::optional<std::string> saved_content_;
  // Entries the file cannot hold that the user was told of.
  std::set<std::string> told_unstorable_;
};

}  // namespace mirvane
