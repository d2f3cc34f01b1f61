#include "settings/list_files.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>

#include "base/logging.h"
#include "platform/ansi_codepage.h"
#include "platform/atomic_file.h"
#include "settings/data_files.h"
#include "settings/lower_case.h"
#include "text/utf.h"

namespace mirvane {

namespace fs = std::filesystem;

namespace {

using SpecialList = std::optional<std::vector<char32_t>>;

constexpr std::string_view kLineEnd = "\r\n";

// A decimal code point (an optional '+', then digits), or nullopt.
std::optional<char32_t> parse_code_point(std::string_view line) {
  if (!line.empty() && line.front() == '+') line.remove_prefix(1);
  if (line.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 0x10FFFF) return std::nullopt;
  }
  return static_cast<char32_t>(value);
}

// A list file's lines that are text in the code page. `whole` is false when a line was skipped:
// such a file is never rewritten by a save that leaves its entries as they are.
struct ListLines {
  std::vector<std::string> lines;
  bool whole = true;
};

enum class Logging { quiet, each_skipped_line };

void skipped(Logging logging, std::size_t index, const fs::path& path, const char* why) {
  if (logging == Logging::each_skipped_line)
    log_warning("Line " + std::to_string(index + 1) + " of " + quoted_path(path) + " " + why + "; it is skipped");
}

// Throws when the file cannot be read.
ListLines read_list_lines(const fs::path& path, Logging logging) {
  const std::vector<std::optional<std::string>> decoded = read_text_lines(path);
  ListLines out;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    if (decoded[i]) {
      out.lines.push_back(*decoded[i]);
    } else {
      out.whole = false;
      skipped(logging, i, path, "is not text in the system code page");
    }
  }
  return out;
}

struct CodePoints {
  std::vector<char32_t> list;
  bool whole = true;
};

// The code points of the file's non-blank lines; lines that are not code points are logged and
// skipped. Throws when the file cannot be read.
CodePoints read_code_points(const fs::path& path, Logging logging) {
  const std::vector<std::optional<std::string>> decoded = read_text_lines(path);
  CodePoints out;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    if (!decoded[i]) {
      out.whole = false;
      skipped(logging, i, path, "is not text in the system code page");
      continue;
    }
    const std::string line = trim_white_space(*decoded[i]);
    if (line.empty()) continue;
    if (const auto cp = parse_code_point(line)) {
      out.list.push_back(*cp);
    } else {
      out.whole = false;
      skipped(logging, i, path, "is not a code point in decimal digits");
    }
  }
  return out;
}

std::vector<std::string> apps_rows(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  for (const std::string& line : lines) rows.push_back(trim_white_space(line));
  return rows;
}

std::string code_point_lines(const std::vector<char32_t>& list, bool line_end_after_last) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    out += std::to_string(static_cast<std::uint32_t>(list[i]));
    if (line_end_after_last || i + 1 < list.size()) out += kLineEnd;
  }
  return out;
}

// Replaces a list file with `content`. A file that was not read whole is first kept as it is
// beside itself (NAME.bak), so the lines the program could not read survive the rewrite; when
// the copy cannot be written the file is left alone. Returns the reason on failure.
SaveFailure replace_list_file(const fs::path& path, bool whole, std::string_view content) {
  try {
    // A file that already holds the content is left alone (and so is not a failure where the
    // folder cannot be written).
    if (whole) {
      try {
        if (read_file_bytes(path) == content) return std::nullopt;
      } catch (const std::exception&) {
        // Missing or unreadable: written below.
      }
    }
    if (!whole) {
      fs::path backup = path;
      backup += ".bak";
      write_file_atomically(backup, read_file_bytes(path));
      log_warning("Kept " + quoted_path(path) + " as it was in " + quoted_path(backup) + " before rewriting it");
    }
    write_file_atomically(path, content);
    return std::nullopt;
  } catch (const std::exception& e) {
    log_warning(e.what());
    return std::string(e.what());
  }
}

// What the file holds now, read without logging; nullopt when it cannot be read (there is then
// nothing in it to keep).
template <typename Read>
auto current_content(const fs::path& path, Read read) -> std::optional<decltype(read(path, Logging::quiet))> {
  try {
    return read(path, Logging::quiet);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

ListFiles::ListFiles(const fs::path& config_dir, AppLists& lists)
    : apps_path_(data_path(config_dir, "/apps_list.txt")),
      special_path_(data_path(config_dir, "/special_char_con_write.txt")),
      lists_(lists) {}

const std::vector<std::string>& ListFiles::default_apps() {
  static const std::vector<std::string> apps = {
      "affinity",       "adobe photoshop", "adobe illustrator", "adobe indesign", "xara designer",
      "istudio publisher", "vectorstyler", "vectorcanva",      "figma",          "sketch",
      "sketchup",       "inkscape",        "scribus",           "vivadesigner",   "gimp",
      "coreldraw",      "davinci resolve", "blackmagic fusion",
  };
  return apps;
}

const std::vector<char32_t>& ListFiles::default_special_characters() {
  // The apostrophe comes after U+2018; '$' and '%' are not special. The Arabic comma and
  // semicolon were added last, so that lists saved before keep the order of the rest.
  static const std::vector<char32_t> chars = {33, 34, 35, 38,  40,  41,  42,  43,  44,  45,  46,   47, 58,  59,
                                              60, 61, 62, 63,  64,  91,  92,  93,  94,  95,  123,  124, 125, 126,
                                              215, 247, 8216, 39, 1548, 1563};
  return chars;
}

void ListFiles::load_apps_list() {
  std::vector<std::string> list;
  try {
    for (const std::string& line : read_list_lines(apps_path_, Logging::each_skipped_line).lines) {
      std::string entry = trim_white_space(line);
      if (!entry.empty()) list.push_back(to_lower_case_utf8(entry));
    }
  } catch (const std::exception& e) {
    log_warning(e.what());
    list.clear();
  }
  lists_.apps_to_interact.set(std::move(list));
}

SaveFailure ListFiles::save_apps_list(const std::vector<std::string>& entries) {
  std::string content;
  std::vector<std::string> list;
  std::string unstorable;  // the entries not told of before that the file cannot hold
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // An entry the file cannot hold is still one the user sees: the program goes on with it.
    list.push_back(to_lower_case_utf8(entries[i]));
    const std::optional<std::string> bytes = utf8_to_ansi(entries[i]);
    if (!bytes) {
      log_warning("Cannot write entry " + std::to_string(i + 1) + " of " + quoted_path(apps_path_) +
                  ": it holds a character the system code page cannot represent");
      if (told_unstorable_.insert(entries[i]).second) unstorable += "\n\"" + entries[i] + "\"";
      continue;
    }
    content += *bytes;
    content += kLineEnd;
  }
  // The program goes on with what the user sees, whether or not the file can be written.
  lists_.apps_to_interact.set(std::move(list));
  SaveFailure failure;
  // A save that changes no entry leaves the file as it is: nothing the program could not read
  // is lost, and nothing needs writing where the folder cannot be written.
  const auto current = current_content(apps_path_, read_list_lines);
  if (!current || apps_rows(current->lines) != entries)
    failure = replace_list_file(apps_path_, !current || current->whole, content);
  // The Apps List window shows the entries the file could not take for as long as the file
  // holds what this save wrote.
  saved_entries_ = entries;
  saved_content_ = failure ? std::nullopt : std::optional<std::string>(content);
  if (unstorable.empty()) return failure;
  std::string reason = quoted_path(apps_path_) +
                       " cannot store these entries, as the system code page cannot represent their characters:" +
                       unstorable;
  return failure ? *failure + "\n\n" + reason : reason;
}

SaveFailure ListFiles::reset_apps_list() { return save_apps_list(default_apps()); }

void ListFiles::load_special_characters() {
  std::vector<char32_t> list;
  try {
    list = read_code_points(special_path_, Logging::each_skipped_line).list;
  } catch (const std::exception& e) {
    log_warning(e.what());
    list.clear();
  }
  lists_.special_characters_to_interact_continuous_writing.set(SpecialList(std::move(list)));
}

SaveFailure ListFiles::save_special_characters(std::u32string_view text) {
  std::vector<char32_t> list(text.begin(), text.end());
  const std::string content = code_point_lines(list, true);
  lists_.special_characters_to_interact_continuous_writing.set(SpecialList(list));
  const auto current = current_content(special_path_, read_code_points);
  if (current && current->list == list) return std::nullopt;
  return replace_list_file(special_path_, !current || current->whole, content);
}

SaveFailure ListFiles::reset_special_characters() {
  const auto current = current_content(special_path_, read_code_points);
  const SaveFailure failure = replace_list_file(special_path_, !current || current->whole,
                                                code_point_lines(default_special_characters(), false));
  // Whatever the write did, the list is what the file holds now.
  SpecialList list;
  try {
    list = read_code_points(special_path_, Logging::each_skipped_line).list;
  } catch (const std::exception& e) {
    log_warning(e.what());
    list.reset();
  }
  lists_.special_characters_to_interact_continuous_writing.set(std::move(list));
  return failure;
}

std::vector<std::string> ListFiles::read_apps_list_rows() const {
  std::vector<std::string> rows = apps_rows(read_list_lines(apps_path_, Logging::each_skipped_line).lines);
  if (saved_content_ && saved_entries_.size() > rows.size()) {
    try {
      if (read_file_bytes(apps_path_) == *saved_content_) return apps_rows(saved_entries_);
    } catch (const std::exception&) {
      // Read above: the rows stand.
    }
  }
  return rows;
}

}  // namespace mirvane
