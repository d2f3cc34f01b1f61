/*
 * Works out where the autostart entry lies, whether it is on and what it contains.
 * process_autostart() feeds in the real environment and executable path. The object keeps only the
 * two paths and looks at the file on each call, so changes made by other programs are seen.
 */
#include "platform/x11/xdg_autostart.h"

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

#include "base/platform_error.h"
#include "platform/atomic_file.h"

namespace mirvane::x11 {

XdgAutostart::XdgAutostart(std::filesystem::path entry, std::filesystem::path program)
    : entry_(std::move(entry)), program_(std::move(program)) {}

std::string XdgAutostart::exec_line() const {
  // Only a direct child of /usr/bin is shortened: /usr/bin/mirvane becomes mirvane.
  if (program_.parent_path() == "/usr/bin") return program_.filename().string();
  // An argument with a reserved character is quoted, and inside the quotes ", `, $ and \ take a
  // backslash; the key's string value then doubles every backslash, and % stands for a field code.
  const std::string path = program_.string();
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string quoted;
  // The percent sign is not in this set; it needs no quotes and is doubled below.
  if (path.find_first_of(kReserved) == std::string::npos) {
    quoted = path;
  } else {
    quoted = "\"";
    for (const char c : path) {
      // First of two escaping layers: /opt/a$b/m becomes "/opt/a\$b/m", quotes included.
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  }
  std::string value;
  // A reader undoes the string escapes before the quoting, so they are applied last: the example
  // becomes "/opt/a\\$b/m", and /opt/50%/m becomes /opt/50%%/m.
  for (const char c : quoted) {
    if (c == '\\') value += '\\';
    if (c == '%') value += '%';
    value += c;
  }
  return value;
}

bool XdgAutostart::enabled() {
  // Without a known place for the entry it is simply off; only turning it on is an error.
  if (entry_.empty()) return false;
  std::error_code error;
  if (!std::filesystem::exists(entry_, error)) {
    // A missing file sets no error, so this throws only when the check itself failed, for example
    // on a folder that may not be searched.
    if (error) throw PlatformError("Cannot read " + entry_.string() + ": " + error.message());
    return false;
  }
  std::ifstream in(entry_);
  if (!in) throw PlatformError("Cannot read " + entry_.string());
  for (std::string line; std::getline(in, line);) {
    // Lets a file with CRLF line ends match the comparisons below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Either line switches the entry off, wherever it stands in the file; with neither, the entry
    // is on.
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

void XdgAutostart::set_enabled(bool on) {
  if (!on) {
    std::error_code error;
    // Removing a file that is not there sets no error, so turning off twice is fine.
    std::filesystem::remove(entry_, error);
    if (error) throw PlatformError("Cannot remove " + entry_.string() + ": " + error.message());
    return;
  }
  if (entry_.empty()) throw PlatformError("Cannot tell where the autostart entry goes: HOME is not set");
  std::error_code error;
  // An existing folder is no error either.
  std::filesystem::create_directories(entry_.parent_path(), error);
  if (error) throw PlatformError("Cannot create " + entry_.parent_path().string() + ": " + error.message());
  write_file_atomically(entry_,
                        "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Mirvane\n"
                        "Comment=Right-to-left typing and copied text for left-to-right applications\n"
                        "Exec=" + exec_line() + "\n"
                        "Icon=mirvane\n"
                        "Terminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n");
}

std::filesystem::path autostart_entry_path(const std::function<std::optional<std::string>(const char*)>& environment) {
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
  if (const auto config = environment("XDG_CONFIG_HOME"); config && !config->empty() && (*config)[0] == '/')
    return std::filesystem::path(*config) / "autostart" / "mirvane.desktop";
  // Reached when XDG_CONFIG_HOME is unset, empty or relative: "conf" with HOME /home/u gives
  // /home/u/.config/autostart/mirvane.desktop.
  if (const auto home = environment("HOME"); home && !home->empty())
    return std::filesystem::path(*home) / ".config" / "autostart" / "mirvane.desktop";
  return {};
}

XdgAutostart process_autostart() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  // The bare name has no folder and no reserved character, so exec_line() returns it as it is, to
  // be found through PATH.
  if (error) program = "mirvane";
  return XdgAutostart(autostart_entry_path([](const char* name) -> std::optional<std::string> {
                        const char* value = std::getenv(name);
                        // A std::string must not be built from a null pointer; nullopt also keeps
                        // unset apart from empty.
                        if (!value) return std::nullopt;
                        return std::string(value);
                      }),
                      program);
}

}  // namespace mirvane::x11
