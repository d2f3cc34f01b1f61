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

// The code points of the file's non-blank lines; lines that are not code points are logged and
// skipped. Throws when the file cannot be read.
std::vector<char32_t> read_code_points(const fs::path& path) {
  const std::vector<std::string> lines = split_lines(read_text_file(path));
  std::vector<char32_t> list;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = trim_white_space(lines[i]);
    if (line.empty()) continue;
    if (const auto cp = parse_code_point(line)) {
      list.push_back(*cp);
    } else {
      log_warning("Line " + std::to_string(i + 1) + " of " + quoted_path(path) + " is not a code point in decimal digits");
    }
  }
  return list;
}

std::string code_point_lines(const std::vector<char32_t>& list, bool line_end_after_last) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    out += std::to_string(static_cast<std::uint32_t>(list[i]));
    if (line_end_after_last || i + 1 < list.size()) out += kLineEnd;
  }
  return out;
}

}  // namespace

ListFiles::ListFiles(const fs::path& data_dir, AppLists& lists)
    : apps_path_(data_path(data_dir, "/config/apps_list.txt")),
      special_path_(data_path(data_dir, "/config/special_char_con_write.txt")),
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
    for (const std::string& line : split_lines(read_text_file(apps_path_))) {
      std::string entry = trim_white_space(line);
      if (!entry.empty()) list.push_back(to_lower_case_utf8(entry));
    }
  } catch (const std::exception& e) {
    log_warning(e.what());
    list.clear();
  }
  lists_.apps_to_interact.set(std::move(list));
}

void ListFiles::save_apps_list(const std::vector<std::string>& entries) {
  std::string content;
  std::vector<std::string> list;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::optional<std::string> bytes = utf8_to_ansi(entries[i]);
    if (!bytes) {
      log_warning("Cannot write entry " + std::to_string(i + 1) + " of " + quoted_path(apps_path_) +
                  ": it holds a character the system code page cannot represent");
      continue;
    }
    content += *bytes;
    content += kLineEnd;
    list.push_back(to_lower_case_utf8(entries[i]));
  }
  try {
    write_file_atomically(apps_path_, content);
  } catch (const std::exception& e) {
    log_warning(e.what());
    list.clear();
  }
  lists_.apps_to_interact.set(std::move(list));
}

void ListFiles::reset_apps_list() { save_apps_list(default_apps()); }

void ListFiles::load_special_characters() {
  std::vector<char32_t> list;
  try {
    list = read_code_points(special_path_);
  } catch (const std::exception& e) {
    log_warning(e.what());
    list.clear();
  }
  lists_.special_characters_to_interact_continuous_writing.set(SpecialList(std::move(list)));
}

void ListFiles::save_special_characters(std::u32string_view text) {
  std::vector<char32_t> list(text.begin(), text.end());
  try {
    write_file_atomically(special_path_, code_point_lines(list, true));
  } catch (const std::exception& e) {
    log_warning(e.what());
    lists_.special_characters_to_interact_continuous_writing.set(std::nullopt);
    return;
  }
  lists_.special_characters_to_interact_continuous_writing.set(SpecialList(std::move(list)));
}

void ListFiles::reset_special_characters() {
  try {
    write_file_atomically(special_path_, code_point_lines(default_special_characters(), false));
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
  // Whatever the write did, the list is what the file holds now.
  SpecialList list;
  try {
    list = read_code_points(special_path_);
  } catch (const std::exception& e) {
    log_warning(e.what());
    list.reset();
  }
  lists_.special_characters_to_interact_continuous_writing.set(std::move(list));
}

std::vector<std::string> ListFiles::read_apps_list_rows() const {
  std::vector<std::string> rows;
  for (const std::string& line : split_lines(read_text_file(apps_path_))) rows.push_back(trim_white_space(line));
  return rows;
}

}  // namespace mirvane
