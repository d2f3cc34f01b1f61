#include "convert/clipboard_converter_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "convert/subtitle_format.h"
#include "platform/atomic_file.h"
#include "text/shaper_slots.h"

namespace mirvane {
namespace {

constexpr std::string_view kProgram = "mirvane-convert";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::filesystem::path path_from_utf8(const std::string& s) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

// A whole number of at least 1, digits only; too large a value saturates.
std::optional<std::size_t> parse_width(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::size_t value = 0;
  bool saturated = false;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::size_t>(c - '0');
    if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) saturated = true;
    if (!saturated) value = value * 10 + digit;
  }
  if (saturated) return std::numeric_limits<std::size_t>::max();
  if (value < 1) return std::nullopt;
  return value;
}

std::string system_reason(int error) {
  return error != 0 ? std::generic_category().message(error) : std::string("unknown error");
}

std::string read_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw std::runtime_error("is a directory");
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(system_reason(errno));
  std::string bytes;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec) bytes.reserve(static_cast<std::size_t>(size));
  char buffer[64 * 1024];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw std::runtime_error(system_reason(errno));
  return bytes;
}

// The processors this process may run on: more workers than that only take turns.
unsigned usable_processors() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}

// Large inputs convert on a few threads; small ones are a single piece and use none.
unsigned conversion_threads() { return std::clamp(usable_processors(), 1u, 4u); }

void message(const ConvertIo& io, std::string_view text) {
  std::string line(kProgram);
  line.append(": ").append(text).push_back('\n');
  io.write_stderr(line);
}

}  // namespace

const char* convert_usage() {
  return "Usage: mirvane-convert [--wrap N] [--tashkeel] [--kurdish] [--data-dir DIR]\n"
         "                       [--format srt|vtt|ass|text] [-o OUT | --in-place] [FILE...]\n"
         "Converts right-to-left text for applications that lay every character out left to\n"
         "right, as Mirvane converts copied text: visually reversed Arabic put back in order,\n"
         "Arabic letters joined, lines optionally wrapped, every line in visual order.\n"
         "Reads UTF-8 from each FILE (or standard input, also as -) and writes UTF-8 to\n"
         "standard output.\n"
         "\n"
         "  --wrap N        break lines longer than N characters (N a whole number >= 1)\n"
         "  --tashkeel      keep Arabic diacritics (the tashkeel copy/paste profile)\n"
         "  --kurdish       use the shaping profiles tuned for Kurdish\n"
         "  --data-dir DIR  where the profiles are (default: the folder of this program)\n"
         "  --format F      srt, vtt or ass: convert only the text of each cue of a subtitle\n"
         "                  file; text: every line (default: by the extension .srt, .vtt,\n"
         "                  .ass or .ssa, else text; text for standard input)\n"
         "  -o OUT          write the result to OUT, replacing it only when all went well\n"
         "  --in-place      replace each FILE by its conversion\n"
         "  --help          show this help\n"
         "\n"
         "Exit status: 0 success; 2 usage error, unreadable or invalid input, unwritable output.\n";
}

ConvertArgs parse_convert_args(const std::vector<std::string>& args) {
  ConvertArgs result;
  ConvertOptions& o = result.options;
  const auto fail = [&](std::string error) {
    result.error = std::move(error);
    return result;
  };
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (only_files || arg.size() < 2 || arg[0] != '-') {
      o.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_files = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> attached;
    if (arg.rfind("--", 0) == 0) {
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        attached = arg.substr(eq + 1);
      }
    }
    const bool takes_value = name == "--wrap" || name == "--data-dir" || name == "-o" || name == "--format";
    const bool is_flag = name == "--tashkeel" || name == "--kurdish" || name == "--in-place" || name == "--help" || name == "-h";
    if (!takes_value && !is_flag) return fail("unknown option '" + name + "'");
    if (is_flag && attached) return fail("option '" + name + "' takes no value");
    std::string value;
    if (takes_value) {
      if (attached) {
        value = *attached;
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return fail("option '" + name + "' needs a value");
      }
    }
    if (name == "--help" || name == "-h") {
      o.help = true;
      return result;
    } else if (name == "--tashkeel") {
      o.tashkeel = true;
    } else if (name == "--kurdish") {
      o.kurdish = true;
    } else if (name == "--in-place") {
      o.in_place = true;
    } else if (name == "--wrap") {
      o.wrap = parse_width(value);
      if (!o.wrap) return fail("--wrap needs a whole number of at least 1, not '" + value + "'");
    } else if (name == "--format") {
      if (value != "text" && !subtitle_format_from_name(value)) {
        return fail("--format needs srt, vtt, ass or text, not '" + value + "'");
      }
      o.format = value;
    } else if (name == "--data-dir") {
      if (value.empty()) return fail("--data-dir needs a directory");
      o.data_dir = path_from_utf8(value);
    } else {
      if (value.empty()) return fail("-o needs a file name");
      o.output = value;
    }
  }
  if (o.output && o.in_place) return fail("-o and --in-place cannot be used together");
  if (o.in_place) {
    if (o.files.empty()) return fail("--in-place needs at least one FILE");
    for (const auto& f : o.files) {
      if (f == "-") return fail("--in-place cannot replace standard input");
    }
  }
  return result;
}

int run_convert(const ConvertArgs& args, const ConvertServices& services, const ConvertIo& io) {
  const ConvertOptions& o = args.options;
  if (o.help) {
    io.write_stdout(convert_usage());
    return 0;
  }
  if (!args.error.empty()) {
    message(io, args.error);
    io.write_stderr("Try 'mirvane-convert --help'.\n");
    return 2;
  }

  Settings settings;
  ShaperSlots shapers;
  settings.optimize_for_arabic = o.kurdish ? 0 : 1;
  settings.optimize_for_kurdish = o.kurdish ? 1 : 0;
  settings.tashkeel_in_copy_paste = o.tashkeel ? 1 : 0;
  settings.auto_line_break = o.wrap.has_value();
  if (o.wrap) {
    const auto limit = static_cast<std::size_t>(std::numeric_limits<long long>::max());
    settings.auto_line_break_spinbox_value.set(LineLength{false, static_cast<long long>(std::min(*o.wrap, limit)), {}});
  }
  try {
    ShaperManager manager(settings, shapers, o.data_dir.value_or(services.default_data_dir), services.shaper_factory);
    manager.set_directory_from_settings();
    manager.rebuild_copy_paste();
  } catch (const std::exception& e) {
    message(io, std::string("cannot load the shaping profile: ") + e.what());
    return 2;
  }
  const ClipboardConverter converter(converter_settings(settings), shapers, services.bidi);

  std::vector<std::string> inputs = o.files;
  if (inputs.empty()) inputs.push_back("-");
  int status = 0;
  std::string combined;  // for -o: written only when every input converted
  for (const std::string& file : inputs) {
    const bool is_stdin = file == "-";
    const std::string name = is_stdin ? std::string("standard input") : file;
    std::string bytes;
    try {
      bytes = is_stdin ? io.read_stdin() : read_file(path_from_utf8(file));
    } catch (const std::exception& e) {
      message(io, "cannot read " + name + ": " + e.what());
      status = 2;
      continue;
    }
    std::string_view text = bytes;
    std::size_t offset = 0;
    if (text.substr(0, kBom.size()) == kBom) {
      text.remove_prefix(kBom.size());
      offset = kBom.size();
    }
    std::string converted;
    try {
      const auto format = o.format ? subtitle_format_from_name(*o.format)
                                   : is_stdin ? std::nullopt : subtitle_format_from_path(path_from_utf8(file));
      if (format) {
        SubtitleResult subtitles = convert_subtitles(*format, text, cue_text_conversion(converter));
        if (subtitles.lines_kept > 0) {
          message(io, name + ": " + std::to_string(subtitles.lines_kept) +
                          " cue line(s) kept as they were: their conversion cannot be written in the format");
        }
        converted = std::string(bytes.substr(0, offset)) + std::move(subtitles.bytes);
      } else {
        converted = converter.convert_utf8(text, conversion_threads());
      }
    } catch (const InvalidUtf8& e) {
      message(io, name + ": invalid UTF-8 at byte offset " + std::to_string(e.offset + offset) + "; nothing written for it");
      status = 2;
      continue;
    } catch (const std::exception& e) {
      message(io, name + ": cannot convert: " + e.what());
      status = 2;
      continue;
    }
    std::string().swap(bytes);
    try {
      if (o.in_place) {
        write_file_atomically(path_from_utf8(file), converted);
      } else if (o.output) {
        if (combined.empty()) {
          combined = std::move(converted);
        } else {
          combined.append(converted);
        }
      } else {
        io.write_stdout(converted);
      }
    } catch (const std::exception& e) {
      message(io, std::string("cannot write: ") + e.what());
      status = 2;
      if (!o.in_place) return status;
    }
  }
  if (o.output) {
    if (status != 0) {
      message(io, "nothing written to " + *o.output);
      return status;
    }
    try {
      write_file_atomically(path_from_utf8(*o.output), combined);
    } catch (const std::exception& e) {
      message(io, std::string("cannot write: ") + e.what());
      return 2;
    }
  }
  return status;
}

}  // namespace mirvane
