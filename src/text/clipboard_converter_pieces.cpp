// Converting a large UTF-8 text in pieces: the reversed test runs over the whole text, then each
// piece (cut just after a line feed) is validated and converted by itself, in order or by several threads,
// and the results are joined in order. Every step of the conversion but the reversed test works
// line by line, and a line feed never joins with its neighbours in shaping, so the pieces give
// the whole text's result while the working memory stays a few pieces big.

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "text/arabic_shaper.h"
#include "text/bidi_unicode.h"
#include "text/clipboard_converter.h"
#include "text/clipboard_converter_stream.h"
#include "text/reversed_text.h"
#include "text/utf.h"
#include "text/utf8_codec.h"
#include "text/utf8_lines.h"

namespace mirvane {
namespace {

constexpr std::size_t kPieceBytes = 32 * 1024;

struct Piece {
  std::size_t begin, end;
};

std::vector<Piece> cut_into_pieces(std::string_view utf8, std::size_t piece_bytes) {
  std::vector<Piece> pieces;
  for (std::size_t pos = 0; pos < utf8.size();) {
    std::size_t end = utf8.size();
    if (utf8.size() - pos > piece_bytes) {
      const std::size_t lf = utf8.find('\n', pos + piece_bytes);
      if (lf != std::string_view::npos) end = lf + 1;
    }
    pieces.push_back({pos, end});
    pos = end;
  }
  return pieces;
}

// The characters of well-formed UTF-8: every byte but the continuation bytes starts one.
std::size_t count_characters(std::string_view utf8) {
  std::size_t n = 0;
  for (const char b : utf8) n += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
  return n;
}

// Decodes well-formed UTF-8 into `out`, which only grows, so the buffer of one piece serves the
// next. Returns the number of characters, or nullopt at the first ill-formed sequence
// (find_invalid_utf8 then says where). `exact` sizes a new buffer to the characters rather than
// the bytes, at the cost of counting them first.
std::optional<std::size_t> decode_utf8(std::string_view text, std::u32string& out, bool exact = false) {
  // Each character written has a byte of its own that is no continuation byte.
  const std::size_t most = exact ? count_characters(text) : text.size();
  if (out.size() < most) out.resize(most);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const char32_t* const written = utf8::decode(p, p + text.size(), out.data());
  if (written == nullptr) return std::nullopt;
  return static_cast<std::size_t>(written - out.data());
}

// UTF-8 as u32_to_utf8 writes it into `out`, which only grows, so the buffer of one piece serves
// the next. Returns the number of bytes.
std::size_t encode_utf8(std::u32string_view text, std::string& out) {
  unsigned char* const start = utf8::room(out, 0, 4 * text.size());  // at most 4 bytes a character
  unsigned char* o = start;
  for (char32_t c : text) o = utf8::encode(c, o);
  return static_cast<std::size_t>(o - start);
}

// Hands pieces to worker threads and their results back in order. Workers stay at most a few
// pieces ahead of the consumer, so finished results do not pile up.
class PieceQueue {
 public:
  PieceQueue(std::size_t count, std::size_t ahead) : results_(count), errors_(count), done_(count), ahead_(ahead) {}

  // The next piece for a worker, or nullopt when there is none or the work was stopped.
  std::optional<std::size_t> take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || next_ >= results_.size() || next_ < consumed_ + ahead_; });
    if (stopped_ || next_ >= results_.size()) return std::nullopt;
    return next_++;
  }
  void finish(std::size_t i, std::string result, std::exception_ptr error) {
    {
      std::lock_guard lock(mutex_);
      results_[i] = std::move(result);
      errors_[i] = std::move(error);
      done_[i] = true;
    }
    changed_.notify_all();
  }
  // Waits for piece i, hands over its result (rethrowing its error) and lets the workers move on.
  std::string consume(std::size_t i) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_[i]; });
    if (errors_[i]) std::rethrow_exception(errors_[i]);
    std::string result = std::move(results_[i]);
    consumed_ = i + 1;
    lock.unlock();
    changed_.notify_all();
    return result;
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;  // guards every field below
  std::condition_variable changed_;
  std::vector<std::string> results_;
  std::vector<std::exception_ptr> errors_;
  std::vector<bool> done_;
  std::size_t next_ = 0, consumed_ = 0;
  const std::size_t ahead_;
  bool stopped_ = false;
};

}  // namespace

InvalidUtf8::InvalidUtf8(std::size_t offset)
    : std::runtime_error("invalid UTF-8 at byte offset " + std::to_string(offset)), offset(offset) {}

std::string ClipboardConverter::convert_utf8(std::string_view utf8, unsigned threads) const {
  ReversedTextEvidence evidence;
  evidence.add_utf8(utf8);
  evidence.finish();
  const Inputs inputs = read_inputs();
  std::string out;
  // Shaped Arabic takes 3 bytes a letter in UTF-8 where the input took 2; reserved pages that
  // are never written cost no memory.
  out.reserve(utf8.size() + utf8.size() / 2 + 16);
  convert_utf8_to(utf8, evidence.verdict(), inputs, threads, 0, [&](std::string_view s) { out.append(s); });
  return out;
}

void ClipboardConverter::convert_utf8_to(std::string_view utf8, bool reversed, const Inputs& inputs, unsigned threads,
                                         std::size_t base_offset,
                                         const std::function<void(std::string_view)>& sink) const {

  // Our own reorderer and shaper let lines that need no run resolution take a fast path (see
  // Utf8Lines); any other pair converts every line in full.
  const auto* const profile = dynamic_cast<const ProfileShaper*>(inputs.shaper.get());
  const auto* const unicode_bidi = dynamic_cast<const UnicodeBidi*>(&bidi_);
  const bool fast = profile != nullptr && unicode_bidi != nullptr;
  // Threads take larger pieces where lines are converted one by one, so that handing them over
  // costs little beside converting them; the full conversion of a piece holds several copies.
  const std::vector<Piece> pieces = cut_into_pieces(utf8, fast && threads > 1 ? 4 * kPieceBytes : kPieceBytes);

  // Buffers of one converting thread, reused from piece to piece.
  struct Scratch {
    std::u32string decoded;
    std::string encoded, out;
    std::optional<Utf8Lines> lines;
  };
  // Whole lines at `at` in the text, in full; the result in the scratch's encoded buffer until
  // its next use.
  const auto convert_full = [&](std::string_view lines, std::size_t at, Scratch& scratch) -> std::string_view {
    // A line feed is never part of a longer sequence, so each piece validates by itself and
    // the first invalid piece holds the text's first invalid byte.
    const auto size = decode_utf8(lines, scratch.decoded);
    if (!size) throw InvalidUtf8(base_offset + at + find_invalid_utf8(lines).value_or(0));
    const std::u32string converted = convert(std::u32string_view(scratch.decoded.data(), *size), reversed, inputs);
    // The length first: encode_utf8 may grow the buffer, moving what data() points to.
    const std::size_t bytes = encode_utf8(converted, scratch.encoded);
    return std::string_view(scratch.encoded.data(), bytes);
  };
  const auto convert_piece = [&](const Piece& p, Scratch& scratch) -> std::string_view {
    const std::string_view piece = utf8.substr(p.begin, p.end - p.begin);
    if (!fast) return convert_full(piece, p.begin, scratch);
    if (!scratch.lines) scratch.lines.emplace(*profile, *unicode_bidi, reversed, inputs.wrap_width);
    const std::size_t bytes = scratch.lines->convert(piece, scratch.out, [&](std::string_view lines) {
      return convert_full(lines, p.begin + static_cast<std::size_t>(lines.data() - piece.data()), scratch);
    });
    return std::string_view(scratch.out.data(), bytes);
  };

  const std::size_t workers = std::min<std::size_t>(threads, pieces.size());
  Scratch scratch;
  if (workers <= 1) {
    for (const Piece& p : pieces) sink(convert_piece(p, scratch));
    return;
  }

  PieceQueue queue(pieces.size(), workers + 2);
  std::vector<std::thread> pool;
  pool.reserve(workers);
  const auto work = [&] {
    Scratch own;
    while (const auto i = queue.take()) {
      try {
        queue.finish(*i, std::string(convert_piece(pieces[*i], own)), nullptr);
      } catch (...) {  // a thread body: the consumer rethrows it in order
        queue.finish(*i, {}, std::current_exception());
      }
    }
  };
  for (std::size_t t = 0; t < workers; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {  // no more threads: go on with those there are
      break;
    }
  }
  if (pool.empty()) {
    for (const Piece& p : pieces) sink(convert_piece(p, scratch));
    return;
  }
  try {
    for (std::size_t i = 0; i < pieces.size(); ++i) sink(queue.consume(i));
  } catch (...) {
    queue.stop();
    for (auto& t : pool) t.join();
    throw;
  }
  for (auto& t : pool) t.join();
}

Utf8StreamConverter::Utf8StreamConverter(const ClipboardConverter& converter, ClipboardConverter::Inputs inputs,
                                         bool reversed, Sink sink, unsigned threads, std::size_t batch_bytes)
    : converter_(converter),
      inputs_(std::move(inputs)),
      reversed_(reversed),
      sink_(std::move(sink)),
      threads_(threads),
      batch_bytes_(std::max<std::size_t>(batch_bytes, 1)) {}

void Utf8StreamConverter::write(std::string_view bytes) {
  if (in_long_line_) {
    const std::size_t lf = bytes.find('\n');
    decode_long_line(bytes.substr(0, lf));
    if (lf == std::string_view::npos) return;
    convert_long_line(true);
    bytes.remove_prefix(lf + 1);
  }
  pending_.append(bytes);
  if (pending_.size() >= batch_bytes_) convert_ready(false);
}

void Utf8StreamConverter::finish() {
  if (in_long_line_) convert_long_line(false);
  convert_ready(true);
  std::string().swap(pending_);
}

void Utf8StreamConverter::convert_ready(bool at_end) {
  while (!pending_.empty()) {
    const std::size_t lf = pending_.find('\n', searched_);
    if (lf == std::string::npos && !at_end) {
      searched_ = pending_.size();  // a line under way
      if (pending_.size() > batch_bytes_) {  // too long for a batch: its bytes go as they come
        decode_long_line(pending_);
        std::string().swap(pending_);
        searched_ = 0;
      }
      return;
    }
    const std::size_t first_end = lf == std::string::npos ? pending_.size() : lf + 1;
    if (first_end > batch_bytes_) {
      decode_long_line(std::string_view(pending_).substr(0, first_end - (lf == std::string::npos ? 0 : 1)));
      pending_.erase(0, first_end);
      searched_ = 0;
      convert_long_line(lf != std::string::npos);
      continue;
    }
    // Every complete line (every line, at the end), as one batch.
    const std::size_t last_lf = pending_.rfind('\n');
    const std::size_t end = at_end || last_lf == std::string::npos ? pending_.size() : last_lf + 1;
    converter_.convert_utf8_to(std::string_view(pending_).substr(0, end), reversed_, inputs_, threads_, offset_, sink_);
    pending_.erase(0, end);
    offset_ += end;
    searched_ = 0;
    if (!at_end) return;
  }
}

void Utf8StreamConverter::decode_long_line(std::string_view bytes) {
  const std::size_t block_bytes = 2 * batch_bytes_;  // a long line is a few such blocks
  in_long_line_ = true;
  std::size_t chars = 0;
  if (!long_decoder_.decode(bytes, [&](char32_t) { ++chars; })) {
    throw InvalidUtf8(offset_ + long_decoder_.finish().value_or(0));
  }
  long_chars_ += chars;
  // The bytes kept in blocks of their own, so that the line costs no copy of them as it grows.
  while (!bytes.empty()) {
    if (long_blocks_.empty() || long_blocks_.back().size() == block_bytes) long_blocks_.emplace_back().reserve(block_bytes);
    std::string& block = long_blocks_.back();
    const std::size_t n = std::min(bytes.size(), block_bytes - block.size());
    block.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
}

void Utf8StreamConverter::convert_long_line(bool line_feed) {
  if (const auto bad = long_decoder_.finish()) throw InvalidUtf8(offset_ + *bad);
  std::size_t line_bytes = 0;
  for (const std::string& block : long_blocks_) line_bytes += block.size();
  // Decoded into a buffer of the counted size, each block of bytes freed once decoded, so that
  // the line's bytes and characters are held together only once.
  std::u32string text(long_chars_, U'\0');
  char32_t* next = text.data();
  Utf8StreamDecoder decoder;
  for (std::string& block : long_blocks_) {
    decoder.decode(block, [&](char32_t c) { *next++ = c; });
    std::string().swap(block);
  }
  std::vector<std::string>().swap(long_blocks_);
  offset_ += line_bytes + (line_feed ? 1 : 0);
  long_chars_ = 0;
  long_decoder_ = Utf8StreamDecoder();
  in_long_line_ = false;

  constexpr std::size_t kSlice = 64 * 1024;
  std::string encoded;
  converter_.convert_consuming(std::move(text), reversed_, inputs_, [&](std::u32string_view piece) {
    for (std::size_t pos = 0; pos < piece.size(); pos += kSlice) {
      const std::size_t bytes = encode_utf8(piece.substr(pos, kSlice), encoded);
      sink_(std::string_view(encoded.data(), bytes));
    }
  });
  if (line_feed) sink_("\n");
}

}  // namespace mirvane
