#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/bidi_reorder.h"
#include "text/clipboard_converter.h"
#include "settings/shaper_manager.h"

namespace mirvane {

// The mirvane-convert command: converts text files (or standard input) exactly as a copied text
// is converted, for people who bring right-to-left text into left-to-right tools as files.

struct ConvertOptions {
  std::optional<std::size_t> wrap;  // --wrap N: auto line break on, line length N
  bool tashkeel = false;            // --tashkeel: the tashkeel copy/paste profile
  bool kurdish = false;             // --kurdish: the Kurdish profile directory
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::string> output;  // -o OUT, UTF-8
  bool in_place = false;
  bool force = false;  // --force: replace a read-only file too
  bool help = false;
  std::optional<std::string> format;  // --format srt|vtt|ass|text; else by extension
  std::vector<std::string> files;  // UTF-8; "-" is standard input
};

struct ConvertArgs {
  ConvertOptions options;
  std::string error;  // a usage error when not empty
};

// `args` are the UTF-8 arguments after the program name.
ConvertArgs parse_convert_args(const std::vector<std::string>& args);

const char* convert_usage();

// What the run reads and writes besides files. read_stdin fills up to `size` bytes and returns
// how many, 0 at the end; it and write_stdout throw on failure.
struct ConvertIo {
  std::function<std::size_t(char* buffer, std::size_t size)> read_stdin;
  std::function<void(std::string_view)> write_stdout;
  std::function<void(std::string_view)> write_stderr;
};

struct ConvertServices {
  const BidiReorder& bidi;
  ShaperManager::Factory shaper_factory;  // empty: the product's shaper
  std::filesystem::path default_data_dir;
};

// Runs the command; returns the exit status: 0 success, 2 usage error, unreadable or invalid
// input, unwritable output. Messages go to write_stderr.
//
// Each input is read twice, in bounded memory: once for the reversed-text verdict and to check
// its UTF-8, then to convert it line by line (standard input is kept in a temporary file
// between the two). A regular output file, and each file of --in-place, is replaced atomically
// once everything meant for it converted; any other output (a device, a pipe, a terminal, our
// own standard output under another name) is written through, in order.
int run_convert(const ConvertArgs& args, const ConvertServices& services, const ConvertIo& io);

}  // namespace mirvane
