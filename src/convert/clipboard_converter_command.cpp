#include "convert/clipboard_converter_command.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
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
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "convert/line_ends.h"
#include "convert/signal_cleanup.h"
#include "convert/subtitle_format.h"
#include "platform/atomic_file.h"
#include "base/platform_error.h"
#include "text/batch_pipeline.h"
#include "text/clipboard_converter_stream.h"
#include "text/reversed_text.h"
#include "text/shaper_slots.h"
#include "text/utf.h"

namespace mirvane {
namespace {

constexpr std::string_view kProgram = "mirvane-convert";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Going through u8string makes the path read the bytes as UTF-8 on every platform; a plain char
// string would be read in the system's code page on Windows.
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
    // Tests before multiplying, as the product itself could wrap. With a 64-bit size_t,
    // 1844674407370955161 may still take the digit 5 but not 6. The loop goes on after saturating,
    // so a later non-digit still refuses the whole argument.
    if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) saturated = true;
    if (!saturated) value = value * 10 + digit;
  }
  if (saturated) return std::numeric_limits<std::size_t>::max();
  // Catches "0" and "000", which pass the digit test.
  if (value < 1) return std::nullopt;
  return value;
}

// An error of 0 means the failing call left no reason in errno.
std::string system_reason(int error) {
  return error != 0 ? std::generic_category().message(error) : std::string("unknown error");
}

// Must not be smaller than kBom, since read_all completes a cut byte order mark inside one buffer
// of this size.
constexpr std::size_t kReadBytes = 64 * 1024;

namespace fs = std::filesystem;

// A source read in chunks: a file, or standard input through the run's reader.
class Source {
 public:
  virtual ~Source() = default;
  // Up to `size` bytes, 0 at the end; throws with the system's reason.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// Each object reads from the start of the file, so a second reading is made by constructing
// another one.
class FileSource final : public Source {
 public:
  explicit FileSource(const fs::path& path) {
    std::error_code ec;
    // Tested before opening because on POSIX a directory may open and fail only when it is read.
    if (fs::is_directory(path, ec)) throw std::runtime_error("is a directory");
    // Cleared so that an open that fails without setting errno does not report an older error.
    errno = 0;
    in_.open(path, std::ios::binary);
    if (!in_) throw std::runtime_error(system_reason(errno));
  }
  std::size_t read(char* buffer, std::size_t size) override {
    in_.read(buffer, static_cast<std::streamsize>(size));
    // Reaching the end sets eofbit and failbit but not badbit, so a short last chunk is not an
    // error; gcount gives its size, and the next call gives 0.
    if (in_.bad()) throw std::runtime_error(system_reason(errno));
    return static_cast<std::size_t>(in_.gcount());
  }

 private:
  std::ifstream in_;
};

// Keeps a reference, so the ConvertIo must outlive this object. Short reads are passed on as they
// come, and read_all copes with them.
class StdinSource final : public Source {
 public:
  explicit StdinSource(const ConvertIo& io) : io_(io) {}
  std::size_t read(char* buffer, std::size_t size) override { return io_.read_stdin(buffer, size); }

 private:
  const ConvertIo& io_;
};

// A temporary file holding standard input between the two readings; removed with this object.
class Spool {
 public:
  Spool() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const fs::path dir = fs::temp_directory_path();
    for (int attempt = 0; attempt < 16 && !out_.is_open(); ++attempt) {
      path_ = dir / ("mirvane-convert-" + std::to_string(random()) + "-" + std::to_string(counter++) + ".tmp");
      std::error_code ec;
      if (!fs::exists(path_, ec)) out_.open(path_, std::ios::binary);
    }
    if (!out_.is_open()) throw std::runtime_error("cannot create a temporary file for standard input");
    removed_on_signal_.emplace(path_);
  }
  ~Spool() {
    out_.close();
    std::error_code ec;
    fs::remove(path_, ec);
  }
  void write(std::string_view bytes) {
    if (!out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
      throw std::runtime_error("cannot keep standard input in a temporary file");
  }
  const fs::path& close() {
    out_.close();
    if (out_.fail()) throw std::runtime_error("cannot keep standard input in a temporary file");
    return path_;
  }

 private:
  fs::path path_;
  std::ofstream out_;
  std::optional<RemovedOnSignal> removed_on_signal_;
};

// Reads a source to its end in chunks, the byte order mark at its start left out; says whether
// there was one.
template <typename Consume>
bool read_all(Source& source, Consume&& consume, std::size_t chunk_bytes = kReadBytes) {
  std::vector<char> buffer(chunk_bytes);
  bool first = true, bom = false;
  for (;;) {
    std::size_t n = source.read(buffer.data(), buffer.size());
    if (n == 0) return bom;
    std::string_view chunk(buffer.data(), n);
    if (first) {
      // A BOM cut by a short read is rare enough to read on for.
      while (chunk.size() < kBom.size() && n > 0) {
        n = source.read(buffer.data() + chunk.size(), buffer.size() - chunk.size());
        chunk = std::string_view(buffer.data(), chunk.size() + n);
      }
      bom = chunk.substr(0, kBom.size()) == kBom;
      if (bom) chunk.remove_prefix(kBom.size());
      first = false;
    }
    consume(chunk);
  }
}

// The first reading: the reversed-text verdict and the check of the UTF-8, with the bytes
// kept in `spool` when the source cannot be read again.
struct FirstReading {
  bool reversed = false;
  bool bom = false;
  bool cr = false;  // a carriage return anywhere
  std::optional<std::size_t> invalid_at;  // offset in the file
};

// With threads, the evidence is weighed on workers kept for the whole reading: the text is cut
// just after a space or line feed into parts, each weighed alone and taken over in order.
FirstReading first_reading(Source& source, Spool* spool, unsigned threads) {
  ReversedTextEvidence evidence;
  bool cr = false;
  const auto keep = [&](std::string_view chunk) {
    cr = cr || chunk.find('\r') != std::string_view::npos;
    if (spool) spool->write(chunk);  // without the BOM, so a second one stays text
  };
  bool bom = false;
  if (threads <= 1) {
    bom = read_all(source, [&](std::string_view chunk) {
      evidence.add_utf8(chunk);
      keep(chunk);
    });
  } else {
    const std::size_t in_flight = threads + 2;
    // Part n's evidence, in the slot of n: at most in_flight parts are held at once, and the
    // sink takes them over in order.
    std::vector<ReversedTextEvidence> weighed(in_flight);
    std::size_t taken = 0;
    BatchPipeline pipeline(
        threads, in_flight,
        [&](unsigned, std::string_view part, std::size_t n, std::string&) {
          ReversedTextEvidence alone;
          alone.add_utf8(part);
          weighed[n % in_flight] = alone;
        },
        [&](std::string_view) { evidence.continue_with(weighed[taken++ % in_flight]); });
    std::string rest;  // the bytes after the last cut
    std::size_t last_white = std::string::npos;  // in rest
    std::size_t parts = 0;
    bool in_word = false;  // a run without white space too long to wait for went on this thread
    constexpr std::size_t kLongestRun = 1 << 20;
    bom = read_all(
        source,
        [&](std::string_view chunk) {
          keep(chunk);
          if (in_word) {
            // Weighed here until the run ends.
            const std::size_t white = chunk.find_first_of(" \n");
            evidence.add_utf8(chunk.substr(0, white == std::string_view::npos ? chunk.size() : white + 1));
            if (white == std::string_view::npos) return;
            in_word = false;
            chunk.remove_prefix(white + 1);
          }
          // The last white space so far is kept, so that only the new bytes are looked at.
          const std::size_t cut = chunk.find_last_of(" \n");
          rest.append(chunk);
          if (cut != std::string_view::npos) last_white = rest.size() - chunk.size() + cut;
          if (rest.size() < kReadBytes) return;  // short reads: parts are worth handing over
          if (last_white != std::string::npos) {
            pipeline.submit(std::string_view(rest).substr(0, last_white + 1), parts++);
            rest.erase(0, last_white + 1);
            last_white = std::string::npos;
          } else if (rest.size() > kLongestRun) {
            pipeline.finish();
            evidence.add_utf8(rest);
            std::string().swap(rest);
            in_word = true;
          }
        },
        2 * kReadBytes);
    pipeline.finish();
    evidence.add_utf8(rest);
  }
  std::optional<std::size_t> invalid_at = evidence.finish();
  if (invalid_at && bom) *invalid_at += kBom.size();
  return {evidence.verdict(), bom, cr, invalid_at};
}

// Whether the user may write the file: a file with no write permission at all is read-only to
// everyone (whom the system would let through, as root), and the system's word counts too.
bool user_may_write(const fs::path& path) {
  std::error_code ec;
  const fs::perms p = fs::status(path, ec).permissions();
  if (ec) return true;  // the write itself will say
  if ((p & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none) return false;
#if !defined(_WIN32)
  // Only EACCES counts as a refusal here; any other failure is left for the write itself to
  // report.
  if (::access(path.c_str(), W_OK) != 0 && errno == EACCES) return false;
#endif
  return true;
}

// A link whose chain passes through the process's own descriptors (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N) names an open stream, whatever file lies behind it.
bool names_an_open_stream(fs::path path) {
#if defined(_WIN32)
  (void)path;
  return false;
#else
  // The bound ends a chain of links that loops; 40 hops without an answer count as no stream.
  for (int hop = 0; hop < 40; ++hop) {
    // The name is tested before the link is followed, so /dev/stdout is recognised by its own name
    // and not by the file behind it.
    const std::string text = path.lexically_normal().string();
    if (text.rfind("/proc/", 0) == 0 || text.rfind("/dev/fd/", 0) == 0 || text.rfind("/dev/std", 0) == 0) return true;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return false;
    const fs::path next = fs::read_symlink(path, ec);
    if (ec) return false;
    // A relative link target counts from the folder of the link: /tmp/out pointing to
    // ../dev/stdout becomes /tmp/../dev/stdout, which the next round normalises to /dev/stdout.
    path = next.is_absolute() ? next : fs::absolute(path, ec).parent_path() / next;
  }
  return false;
#endif
}

// Where converted text goes.
class Output {
 public:
  virtual ~Output() = default;
  virtual void write(std::string_view bytes) = 0;
  // The output is complete: a replaced file takes its new content now.
  virtual void commit() {}
  // A file written from its start keeps the byte order mark of the text it gets first.
  virtual bool keeps_bom() const { return true; }
  bool started = false;
};

class StdoutOutput final : public Output {
 public:
  explicit StdoutOutput(const ConvertIo& io) : io_(io) {}
  void write(std::string_view bytes) override { io_.write_stdout(bytes); }
  bool keeps_bom() const override { return false; }

 private:
  const ConvertIo& io_;
};

class ReplacingOutput final : public Output {
 public:
  explicit ReplacingOutput(const fs::path& path) : writer_(path) { removed_on_signal_.emplace(writer_.temporary_path()); }
  void write(std::string_view bytes) override { writer_.write(bytes); }
  void commit() override { writer_.commit(); }

 private:
  // Left registered until the writer has removed its temporary.
  std::optional<RemovedOnSignal> removed_on_signal_;
  AtomicFileWriter writer_;
};

// A device, pipe or open stream: written in order, appended to, never replaced.
class ThroughOutput final : public Output {
 public:
  explicit ThroughOutput(const fs::path& path) : name_(path.string()) {
    errno = 0;
    // Append mode matters when a regular file lies behind the name: plain output mode would empty
    // it on opening.
    out_.open(path, std::ios::binary | std::ios::app);
    if (!out_) throw std::runtime_error("cannot open " + name_ + ": " + system_reason(errno));
  }
  void write(std::string_view bytes) override {
    if (!out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
      throw std::runtime_error(name_ + ": " + system_reason(errno));
  }
  void commit() override {
    // Buffered bytes may fail only when flushed. Left to the destructor, such an error would go
    // unreported and the run would return 0.
    if (!out_.flush()) throw std::runtime_error(name_ + ": " + system_reason(errno));
  }

 private:
  std::string name_;
  std::ofstream out_;
};

enum class TargetKind { Replace, Stdout, Through };

// `kind` has a meaning only while `error` is empty, so callers test `error` first. The default is
// a plain replacement.
struct Target {
  TargetKind kind = TargetKind::Replace;
  std::string error;  // why the target cannot be written, when not empty
};

// What writing to `path` means: a regular file (or none yet) is replaced; our own standard
// output under another name goes to standard output; anything else is written through.
Target classify_target(const fs::path& path, bool force) {
  std::error_code ec;
  // Looks at the link itself, while the next line looks at what it leads to. Both are needed to
  // tell a dangling link, which is refused, from a path that does not exist yet, which is created.
  const fs::file_status link = fs::symlink_status(path, ec);
  const fs::file_status st = fs::status(path, ec);
  if (fs::is_symlink(link) && st.type() == fs::file_type::not_found) return {TargetKind::Replace, "is a dangling symbolic link"};
  if (st.type() == fs::file_type::not_found) return {};
  if (fs::is_directory(st)) return {TargetKind::Replace, "is a directory"};
  if (!fs::is_regular_file(st)) return {TargetKind::Through, {}};
#if !defined(_WIN32)
  // Compares the files and not their names: with standard output redirected to out.txt, -o out.txt
  // goes to that stream instead of replacing the file under it. Only regular files get this far.
  if (fs::equivalent(path, "/dev/stdout", ec) && !ec) return {TargetKind::Stdout, {}};
#endif
  // Catches other descriptors, such as /dev/fd/3 leading to a regular file, which pass the tests
  // above. It comes before the read-only test because a stream is not replaced.
  if (names_an_open_stream(path)) return {TargetKind::Through, {}};
  if (!force && !user_may_write(path)) return {TargetKind::Replace, "is read-only (--force replaces it)"};
  return {};
}

// Expects a target without an error. Opening may throw, so the caller needs a handler.
std::unique_ptr<Output> open_output(const Target& target, const fs::path& path, const ConvertIo& io) {
  switch (target.kind) {
    case TargetKind::Stdout:
      return std::make_unique<StdoutOutput>(io);
    case TargetKind::Through:
      return std::make_unique<ThroughOutput>(path);
    case TargetKind::Replace:
      break;
  }
  return std::make_unique<ReplacingOutput>(path);
}

// The processors this process may run on: more workers than that only take turns.
unsigned usable_processors() {
#if defined(__linux__)
  cpu_set_t set;
  // When the call fails, the count falls through to hardware_concurrency, which may return 0 if it
  // cannot tell.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}

// Large inputs convert on one thread per usable processor, up to 8: beyond that the reading,
// the reversed-text check and the writing, which stay on one thread, take most of the time,
// while each worker adds its buffers to the peak memory. Small inputs are a single batch and
// use none.
unsigned conversion_threads() { return std::clamp(usable_processors(), 1u, 8u); }

// Builds the whole line first, so each message is a single call of write_stderr.
void message(const ConvertIo& io, std::string_view text) {
  std::string line(kProgram);
  line.append(": ").append(text).push_back('\n');
  io.write_stderr(line);
}

}  // namespace

// The option names here and the two lists in parse_convert_args must be changed together.
const char* convert_usage() {
  return "Usage: mirvane-convert [--wrap N] [--tashkeel] [--kurdish] [--data-dir DIR]\n"
         "                       [--format srt|vtt|ass|text] [-o OUT | --in-place] [--force]\n"
         "                       [FILE...]\n"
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
         "                  (a device, pipe or terminal is written to, not replaced)\n"
         "  --in-place      replace each FILE by its conversion\n"
         "  --force         replace read-only files too\n"
         "  --help          show this help\n"
         "\n"
         "Exit status: 0 success; 2 usage error, unreadable or invalid input, unwritable output.\n";
}

ConvertArgs parse_convert_args(const std::vector<std::string>& args) {
  ConvertArgs result;
  ConvertOptions& o = result.options;
  // Returns the result with the options read so far; run_convert looks at the error before it uses
  // any of them except `help`.
  const auto fail = [&](std::string error) {
    result.error = std::move(error);
    return result;
  };
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is shorter than two characters and so counts as a file, as does an empty
    // argument. After "--" every argument does, even one that starts with a dash.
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
      // Only long options are split: --wrap=20 becomes --wrap with the value 20, while -o=x stays
      // whole and is refused below as unknown.
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        attached = arg.substr(eq + 1);
      }
    }
    const bool takes_value = name == "--wrap" || name == "--data-dir" || name == "-o" || name == "--format";
    const bool is_flag = name == "--tashkeel" || name == "--kurdish" || name == "--in-place" || name == "--force" ||
                         name == "--help" || name == "-h";
    if (!takes_value && !is_flag) return fail("unknown option '" + name + "'");
    if (is_flag && attached) return fail("option '" + name + "' takes no value");
    std::string value;
    if (takes_value) {
      if (attached) {
        value = *attached;
      } else if (i + 1 < args.size()) {
        // Takes the next argument whatever it looks like, so "-o --force" names a file called
        // --force. The increment keeps the loop from reading it again as an option.
        value = args[++i];
      } else {
        return fail("option '" + name + "' needs a value");
      }
    }
    if (name == "--help" || name == "-h") {
      // Returns at once, so arguments after --help are not checked; an error before it has already
      // ended the parse.
      o.help = true;
      return result;
    } else if (name == "--tashkeel") {
      o.tashkeel = true;
    } else if (name == "--kurdish") {
      o.kurdish = true;
    } else if (name == "--in-place") {
      o.in_place = true;
    } else if (name == "--force") {
      o.force = true;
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
  // Conflicts are tested after the loop so that the order of the options does not matter.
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

  const ClipboardConverter::Inputs inputs = converter.read_inputs();
  const unsigned threads = conversion_threads();

  std::vector<std::string> files = o.files;
  if (files.empty()) files.push_back("-");
  int status = 0;

  // One input as it stands after its first reading.
  struct Read {
    std::string name;
    bool spooled = false;          // the spool holds the text without its BOM
    fs::path path;                 // the file to read again (the spool for standard input)
    std::unique_ptr<Spool> spool;  // standard input's bytes
    bool reversed = false;
    bool bom = false;
    bool cr = false;
    std::optional<SubtitleFormat> format;  // convert only the cue text
  };
  // The first reading of one input; reports its failure and gives nullopt.
  const auto read_first = [&](const std::string& file) -> std::optional<Read> {
    Read r;
    const bool is_stdin = file == "-";
    r.name = is_stdin ? std::string("standard input") : file;
    FirstReading first;
    try {
      if (is_stdin) {
        r.spool = std::make_unique<Spool>();
        StdinSource source(io);
        first = first_reading(source, r.spool.get(), threads);
        r.path = r.spool->close();
        r.spooled = true;
      } else {
        r.path = path_from_utf8(file);
        FileSource source(r.path);
        first = first_reading(source, nullptr, threads);
      }
    } catch (const std::exception& e) {
      message(io, "cannot read " + r.name + ": " + e.what());
      return std::nullopt;
    }
    if (first.invalid_at) {
      message(io, r.name + ": invalid UTF-8 at byte offset " + std::to_string(*first.invalid_at) + "; nothing written for it");
      return std::nullopt;
    }
    r.reversed = first.reversed;
    r.bom = first.bom;
    r.cr = first.cr;
    r.format = o.format ? subtitle_format_from_name(*o.format) : is_stdin ? std::nullopt : subtitle_format_from_path(r.path);
    return r;
  };
  // The second reading: the conversion, into `out`. Reports its failure and gives false.
  const auto convert_into = [&](const Read& r, Output& out) {
    const bool at_start = !out.started;
    out.started = true;
    try {
      FileSource source(r.path);
      if (r.format) {
        // A subtitle file is read whole (its markup spans lines), then converted and written a
        // cue line at a time; its byte order mark stays.
        std::string text;
        const auto keep = [&](std::string_view chunk) { text.append(chunk); };
        if (r.spooled) {
          std::vector<char> buffer(kReadBytes);
          while (const std::size_t n = source.read(buffer.data(), buffer.size())) keep(std::string_view(buffer.data(), n));
        } else {
          read_all(source, keep);
        }
        if (r.bom) out.write(kBom);
        const std::size_t kept = convert_subtitles(*r.format, text, cue_text_conversion(converter, r.reversed),
                                                   [&](std::string_view s) { out.write(s); });
        if (kept > 0) {
          message(io, r.name + ": " + std::to_string(kept) +
                          " cue line(s) kept as they were: their conversion cannot be written in the format");
        }
        return true;
      }
      if (r.bom && at_start && out.keeps_bom()) out.write(kBom);
      const auto convert_text = [&](auto& stream) {
        if (r.spooled) {
          std::vector<char> buffer(kReadBytes);
          while (const std::size_t n = source.read(buffer.data(), buffer.size())) stream.write(std::string_view(buffer.data(), n));
        } else {
          read_all(source, [&](std::string_view chunk) { stream.write(chunk); });
        }
        stream.finish();
      };
      if (inputs.wrap_width > 0 && r.cr) {
        // Wrapping turns a CR into a space, as copied text needs: a file's lines are wrapped
        // one by one instead, each output line ending as its line did.
        std::string converted;
        LineSplitter lines([&](std::string_view text, std::string_view end) {
          converted.clear();
          converter.convert_utf8_to(text, r.reversed, inputs, 1, 0, [&](std::string_view s) { converted.append(s); });
          if (!end.empty() && end != "\n") {
            std::size_t from = 0;
            for (std::size_t lf; (lf = converted.find('\n', from)) != std::string::npos; from = lf + 1) {
              out.write(std::string_view(converted).substr(from, lf - from));
              out.write(end);
            }
            out.write(std::string_view(converted).substr(from));
          } else {
            out.write(converted);
          }
          out.write(end);
        });
        convert_text(lines);
        return true;
      }
      Utf8StreamConverter stream(converter, inputs, r.reversed, [&](std::string_view s) { out.write(s); }, threads);
      convert_text(stream);
      return true;
    } catch (const PlatformError& e) {
      message(io, std::string("cannot write: ") + e.what());
    } catch (const std::exception& e) {
      message(io, r.name + ": cannot convert: " + e.what());
    }
    return false;
  };

  if (o.output) {
    // Every input first: the output is written only when all of them can be converted.
    const fs::path path = path_from_utf8(*o.output);
    const Target target = classify_target(path, o.force);
    if (!target.error.empty()) {
      message(io, "cannot write " + *o.output + ": " + target.error);
      return 2;
    }
    std::vector<Read> reads;
    for (const std::string& file : files) {
      if (auto r = read_first(file)) {
        reads.push_back(std::move(*r));
      } else {
        status = 2;
      }
    }
    if (status != 0) {
      message(io, "nothing written to " + *o.output);
      return status;
    }
    try {
      const std::unique_ptr<Output> out = open_output(target, path, io);
      for (const Read& r : reads) {
        if (!convert_into(r, *out)) return 2;
      }
      out->commit();
    } catch (const std::exception& e) {
      message(io, std::string("cannot write: ") + e.what());
      return 2;
    }
    return 0;
  }

  StdoutOutput stdout_output(io);
  for (const std::string& file : files) {
    if (o.in_place) {
      const fs::path path = path_from_utf8(file);
      std::error_code ec;
      const fs::file_status st = fs::status(path, ec);
      std::string refusal;
      if (st.type() != fs::file_type::not_found && !fs::is_directory(st) && !fs::is_regular_file(st)) {
        refusal = "is not a regular file";
      } else if (!o.force && fs::is_regular_file(st) && !user_may_write(path)) {
        refusal = "is read-only (--force replaces it)";
      }
      if (!refusal.empty()) {
        message(io, "cannot replace " + file + ": " + refusal);
        status = 2;
        continue;
      }
    }
    const std::optional<Read> r = read_first(file);
    if (!r) {
      status = 2;
      continue;
    }
    if (!o.in_place) {
      if (!convert_into(*r, stdout_output)) return 2;
      continue;
    }
    try {
      ReplacingOutput out(r->path);
      if (convert_into(*r, out)) {
        out.commit();
      } else {
        status = 2;
      }
    } catch (const std::exception& e) {
      message(io, std::string("cannot write: ") + e.what());
      status = 2;
    }
  }
  return status;
}

}  // namespace mirvane
