// mirvane-convert: the entry point only; the command itself is run_convert.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#endif

#include "text/bidi_unicode.h"
#include "convert/clipboard_converter_command.h"
#include "convert/signal_cleanup.h"
#include "settings/data_files.h"
#include "text/utf.h"

namespace {

// Connects the process to run_convert. Each platform's entry point drops the program name and
// passes the remaining arguments to run, which builds the services and three I/O callbacks, then
// parses and runs the command. The callbacks for standard input and output throw when they fail,
// so such an error, like any other standard exception from the command, ends as one message on
// standard error and exit code 2.
std::size_t read_stdin(char* buffer, std::size_t size) {
  const std::size_t n = std::fread(buffer, 1, size, stdin);
  // Only a read that yields nothing throws; bytes that arrived before an error are still returned.
  // Zero without an error means end of input.
  if (n == 0 && std::ferror(stdin)) throw std::runtime_error(std::strerror(errno));
  return n;
}

void write_all(std::FILE* f, std::string_view bytes) {
  // The flush belongs to the check: output is buffered, so a full disk may show only when the
  // buffer is written out.
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0) {
    throw std::runtime_error(std::string("standard output: ") + std::strerror(errno));
  }
}

// The folder of this executable, else of the name it was started by.
std::filesystem::path executable_dir(const std::filesystem::path& argv0) {
  std::error_code ec;
#if defined(_WIN32)
  // The C runtime's full path of the executable, set by the wide start-up code.
  if (_wpgmptr && *_wpgmptr) return std::filesystem::path(_wpgmptr).parent_path();
#else
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return path.parent_path();
#endif
  return std::filesystem::absolute(argv0, ec).parent_path();
}

int run(const std::filesystem::path& argv0, const std::vector<std::string>& args) {
  mirvane::remove_temporaries_on_signals();
  const mirvane::UnicodeBidi bidi;
  const mirvane::ConvertServices services{bidi, {}, mirvane::program_data_dir(executable_dir(argv0))};
  const mirvane::ConvertIo io{read_stdin, [](std::string_view s) { write_all(stdout, s); },
                              [](std::string_view s) {
                                std::fwrite(s.data(), 1, s.size(), stderr);
                                std::fflush(stderr);
                              }};
  try {
    return mirvane::run_convert(mirvane::parse_convert_args(args), services, io);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mirvane-convert: %s\n", e.what());
    return 2;
  }
}

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.push_back(mirvane::utf16_to_utf8(reinterpret_cast<const char16_t*>(argv[i])));
  }
  return run(argc > 0 ? std::filesystem::path(argv[0]) : std::filesystem::path(), args);
}
#else
int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Blocks of a long line are freed one by one as it is decoded: each goes back to the system
  // at once rather than staying in the heap beside the decoded text, as it would once the
  // allocator raises its threshold for mapped blocks after the first such free.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  return run(argc > 0 ? std::filesystem::path(argv[0]) : std::filesystem::path(),
             std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
