/*
 * Locates the data files, reads them into UTF-8 and splits them into lines. The byte reader feeds
 * both decoders: one treats the file as a single text and fails as a whole, the other decodes line
 * by line and gives up only the lines it cannot decode. Both look for a byte order mark first and
 * otherwise use the ANSI code page. The functions share no state, and read failures travel as
 * exceptions that carry the quoted path.
 */
#include "settings/data_files.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "base/file_open.h"
#include "base/logging.h"
#include "platform/atomic_file.h"
#include "platform/ansi_codepage.h"
#include "text/ucd.h"
#include "text/utf.h"

namespace mirvane {

namespace fs = std::filesystem;

fs::path data_path(const fs::path& data_dir, std::string_view relative) {
  // The parts are joined with += because operator/ would drop data_dir when the right side begins
  // with "/". An empty relative path just normalises the directory.
  fs::path joined = data_dir;
  joined += fs::path(std::string(relative)).make_preferred();
  std::error_code ec;
  fs::path absolute = fs::absolute(joined, ec);
  return (ec ? joined : absolute).lexically_normal();
}

std::string quoted_path(const fs::path& path) {
  const std::u8string u = path.u8string();
  std::string out(1, '\'');
  out.append(u.begin(), u.end());
  out.push_back('\'');
  return out;
}

fs::path program_data_dir(const fs::path& executable_dir) {
  const fs::path shared = executable_dir.parent_path() / "share" / "mirvane";
  std::error_code ec;
  if (executable_dir.filename() == "bin" && fs::is_directory(shared, ec)) return shared;
  return executable_dir;
}

void copy_missing_settings_files(const fs::path& data_dir, const fs::path& config_dir) {
  const fs::path factory = data_path(data_dir, "/factory/config");
  const fs::path config = data_path(config_dir, "");
  std::error_code ec;
  if (!fs::is_directory(factory, ec)) return;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(factory, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  for (const fs::path& from : files) {
    const fs::path to = config / from.filename();
    // An existing file is never replaced, and one whose existence cannot be determined is skipped
    // as well.
    if (fs::exists(to, ec) || ec) continue;
    // The try sits inside the loop, so one failed copy does not stop the rest.
    try {
      fs::create_directories(config);
      write_file_atomically(to, read_file_bytes(from));
      log_warning("Copied the factory settings file " + quoted_path(from) + " to " + quoted_path(to));
    } catch (const std::exception& e) {
      log_warning(e.what());
    }
  }
}

std::string read_file_bytes(const fs::path& path) {
  errno = 0;
  std::FILE* f = open_file_for_reading(path);
  if (!f) throw std::runtime_error("Cannot open " + quoted_path(path) + ": " + std::generic_category().message(errno));
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    bytes.append(buffer, n);
    // A short read means end of file or an error; ferror below tells them apart.
    if (n < sizeof buffer) break;
  }
  const bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno. If it is still 0, the message falls back to EIO.
  const int read_errno = errno;
  std::fclose(f);
  if (failed)
    throw std::runtime_error("Cannot read " + quoted_path(path) + ": " + std::generic_category().message(read_errno ? read_errno : EIO));
  return bytes;
}

namespace {
constexpr std::string_view kBom = "\xEF\xBB\xBF";
}  // namespace

std::string read_text_file(const fs::path& path) {
  const std::string bytes = read_file_bytes(path);
  if (std::string_view(bytes).substr(0, kBom.size()) == kBom && !find_invalid_utf8(bytes)) return bytes.substr(kBom.size());
  std::optional<std::string> text = ansi_to_utf8(bytes);
  if (!text) throw std::runtime_error("Cannot read " + quoted_path(path) + ": it is not text in the system code page");
  return std::move(*text);
}

std::vector<std::optional<std::string>> decode_text_lines(std::string_view bytes) {
  // The mark decides for the whole file: after it, an invalid line becomes nullopt and is not
  // retried in the code page, unlike in read_text_file.
  const bool utf8 = bytes.substr(0, kBom.size()) == kBom;
  if (utf8) bytes.remove_prefix(kBom.size());
  std::vector<std::optional<std::string>> lines;
  // Line ends are the same bytes in every code page the system uses, and never a trail byte.
  for (const std::string& line : split_lines(bytes)) {
    if (utf8)
      lines.push_back(find_invalid_utf8(line) ? std::nullopt : std::optional<std::string>(line));
    else
      lines.push_back(ansi_to_utf8(line));
  }
  return lines;
}

std::vector<std::optional<std::string>> read_text_lines(const fs::path& path) {
  return decode_text_lines(read_file_bytes(path));
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF counts as one line end, so "a\r\n\rb" gives "a", "" and "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string trim_white_space(std::string_view utf8) {
  // Trimming works on code points because a white space character can take several bytes in UTF-8.
  // Text that is all white space gives an empty string.
  const std::u32string text = utf8_to_u32(utf8);
  std::size_t begin = 0, end = text.size();
  while (begin < end && ucd::is_white_space(text[begin])) ++begin;
  while (end > begin && ucd::is_white_space(text[end - 1])) --end;
  return u32_to_utf8(std::u32string_view(text).substr(begin, end - begin));
}

}  // namespace mirvane
