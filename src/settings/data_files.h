#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvane {

// Reading and writing the data files: text in the system's ANSI code page, lines ending in CR LF
// when written and in CR LF, LF or CR when read.

// The data directory followed by a relative path that begins with "/", made absolute and
// normalised (so forward slashes become the system's separator).
std::filesystem::path data_path(const std::filesystem::path& data_dir, std::string_view relative);

// The whole file as UTF-8. A file that begins with a UTF-8 byte order mark and is valid UTF-8 is
// taken as UTF-8 (editors add one), any other file is decoded from the ANSI code page. Throws
// std::runtime_error whose what() names the file and says why it cannot be opened, read or
// decoded.
std::string read_text_file(const std::filesystem::path& path);

// The file's bytes as they are. Throws std::runtime_error naming the file when it cannot be
// opened or read.
std::string read_file_bytes(const std::filesystem::path& path);

// The file's lines as UTF-8, each decoded on its own, so that one byte outside the code page
// costs only its own line (nullopt) and never the rest of the file. A file that begins with a
// UTF-8 byte order mark is decoded as UTF-8. Throws like read_file_bytes.
std::vector<std::optional<std::string>> read_text_lines(const std::filesystem::path& path);
std::vector<std::optional<std::string>> decode_text_lines(std::string_view bytes);

// The lines of a text, without their line ends; a line end at the very end adds no empty line.
std::vector<std::string> split_lines(std::string_view text);

// The text without leading and trailing Unicode white space (line ends included).
std::string trim_white_space(std::string_view utf8);

// The settings files a release ships stand in the data directory's factory/config folder (the
// portable zip carries no config folder, so unpacking a release over an older one keeps the
// user's files; a Linux package replaces only the data directory). Each file there that
// `config_dir` lacks is copied into it, created with its parents; the copies are logged,
// failures logged and skipped.
void copy_missing_settings_files(const std::filesystem::path& data_dir, const std::filesystem::path& config_dir);

// The data directory of a program in `executable_dir`: PREFIX/share/mirvane when the program
// is installed in PREFIX/bin beside it (the Linux package), else `executable_dir` itself (the
// build tree, the Windows folder).
std::filesystem::path program_data_dir(const std::filesystem::path& executable_dir);

// Quoted for a log line or an error text: 'C:\Tools\Mirvane\config\apps_list.txt'.
std::string quoted_path(const std::filesystem::path& path);

}  // namespace mirvane
