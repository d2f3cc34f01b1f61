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
#include "text/batch_pipeline.h"
#include "text/bidi_unicode.h"
#include "text/clipboard_converter.h"
#include "text/clipboard_converter_stream.h"
#include "text/reversed_text.h"
#include "text/utf.h"
#include "text/utf8_codec.h"
#include "text/utf8_lines.h"

namespace mirvane {
namespace {

// Whole lines are converted in batches of about this size: a few per thread in flight stay
// within a few MiB, and handing one to a worker costs little beside converting it.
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

}  // namespace

// Converts whole lines of UTF-8 on one thread, its buffers kept from batch to batch.
class Utf8BatchConverter {
 public:
  Utf8BatchConverter(const ClipboardConverter& converter, bool reversed, const ClipboardConverter::Inputs& inputs)
      : converter_(converter),
        reversed_(reversed),
        inputs_(inputs),
        // Our own reorderer and shaper let lines that need no run resolution take a fast path
        // (see Utf8Lines); any other pair converts every line in full.
        profile_(dynamic_cast<const ProfileShaper*>(inputs.shaper.get())),
        unicode_bidi_(dynamic_cast<const UnicodeBidi*>(&converter.bidi())) {}

  // Writes the conversion of `lines` (whole lines, the first byte at `offset` in the text) to
  // out[0..) and gives its size.
  std::size_t convert(std::string_view lines, std::size_t offset, std::string& out) {
    if (profile_ == nullptr || unicode_bidi_ == nullptr) {
      const std::string_view converted = convert_full(lines, offset);
      out.assign(converted);
      return out.size();
    }
    if (!lines_) lines_.emplace(*profile_, *unicode_bidi_, reversed_, inputs_.wrap_width);
    return lines_->convert(lines, out, [&](std::string_view full) {
      return convert_full(full, offset + static_cast<std::size_t>(full.data() - lines.data()));
    });
  }

 private:
  // Whole lines in full; the result in encoded_ until the next call.
  std::string_view convert_full(std::string_view lines, std::size_t offset) {
    // A line feed is never part of a longer sequence, so each batch validates by itself and
    // the first invalid batch holds the text's first invalid byte.
    const auto size = decode_utf8(lines, decoded_);
    if (!size) throw InvalidUtf8(offset + find_invalid_utf8(lines).value_or(0));
    const std::u32string converted = converter_.convert(std::u32string_view(decoded_.data(), *size), reversed_, inputs_);
    // The length first: encode_utf8 may grow the buffer, moving what data() points to.
    const std::size_t bytes = encode_utf8(converted, encoded_);
    return std::string_view(encoded_.data(), bytes);
  }

  const ClipboardConverter& converter_;
  const bool reversed_;
  const ClipboardConverter::Inputs& inputs_;
  const ProfileShaper* const profile_;
  const UnicodeBidi* const unicode_bidi_;
  std::u32string decoded_;
  std::string encoded_;
  std::optional<Utf8Lines> lines_;
};

namespace {

// Batches held at once: one per worker, and two more so that a worker finds the next batch
// queued while the caller writes the oldest result.
std::size_t in_flight_for(unsigned threads) { return static_cast<std::size_t>(threads) + 2; }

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
  Utf8BatchConverter first(*this, reversed, inputs);
  const std::vector<Piece> pieces = cut_into_pieces(utf8, kPieceBytes);
  if (threads <= 1 || pieces.size() <= 1) {
    std::string out;
    for (const Piece& p : pieces) {
      const std::size_t bytes = first.convert(utf8.substr(p.begin, p.end - p.begin), base_offset + p.begin, out);
      sink(std::string_view(out.data(), bytes));
    }
    return;
  }
  const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(threads, pieces.size()));
  std::vector<std::optional<Utf8BatchConverter>> converters(workers);
  BatchPipeline pipeline(
      workers, in_flight_for(workers),
      [&](unsigned worker, std::string_view in, std::size_t offset, std::string& out) {
        if (!converters[worker]) converters[worker].emplace(*this, reversed, inputs);
        out.resize(converters[worker]->convert(in, offset, out));
      },
      sink);
  for (const Piece& p : pieces) pipeline.submit(utf8.substr(p.begin, p.end - p.begin), base_offset + p.begin);
  pipeline.finish();
}

struct Utf8StreamConverter::Batches {
  Batches(const ClipboardConverter& converter, bool reversed, const ClipboardConverter::Inputs& inputs,
          unsigned threads)
      : converters(std::max(threads, 1u)) {
    converters[0].emplace(converter, reversed, inputs);
  }
  // One per worker, made by the worker that uses it; [0] also serves the caller's thread.
  std::vector<std::optional<Utf8BatchConverter>> converters;
  std::string out;  // the caller's thread's result
  // Last, so that it stops its workers before the converters go.
  std::optional<BatchPipeline> pipeline;
};

Utf8StreamConverter::Utf8StreamConverter(const ClipboardConverter& converter, ClipboardConverter::Inputs inputs,
                                         bool reversed, Sink sink, unsigned threads, std::size_t batch_bytes)
    : converter_(converter),
      inputs_(std::move(inputs)),
      reversed_(reversed),
      sink_(std::move(sink)),
      threads_(threads),
      batch_bytes_(std::max<std::size_t>(batch_bytes, 1)),
      ours_(dynamic_cast<const ProfileShaper*>(inputs_.shaper.get()) != nullptr &&
            dynamic_cast<const UnicodeBidi*>(&converter.bidi()) != nullptr) {}

Utf8StreamConverter::~Utf8StreamConverter() = default;

std::size_t Utf8StreamConverter::most_in_flight() const {
  return batches_ && batches_->pipeline ? batches_->pipeline->most_in_flight() : 0;
}

void Utf8StreamConverter::write(std::string_view bytes) {
  if (in_long_line_) {
    const std::size_t lf = bytes.find('\n');
    decode_long_line(bytes.substr(0, lf));
    if (lf == std::string_view::npos) return;
    convert_long_line(true);
    bytes.remove_prefix(lf + 1);
  }
  if (!batches_) batches_ = std::make_unique<Batches>(converter_, reversed_, inputs_, threads_);
  pending_.append(bytes);
  if (pending_.size() >= std::min(batch_bytes_, kPieceBytes)) convert_ready(false);
}

void Utf8StreamConverter::finish() {
  if (in_long_line_) convert_long_line(false);
  if (!batches_) batches_ = std::make_unique<Batches>(converter_, reversed_, inputs_, threads_);
  convert_ready(true);
  if (batches_->pipeline) batches_->pipeline->finish();
  std::string().swap(pending_);
}

void Utf8StreamConverter::convert_ready(bool at_end) {
  const std::size_t batch = std::min(batch_bytes_, kPieceBytes);
  while (!pending_.empty() && (at_end || pending_.size() >= batch)) {
    const std::size_t lf = pending_.find('\n', searched_);
    if (lf == std::string::npos && !at_end) {
      searched_ = pending_.size();  // a line under way
      if (pending_.size() > batch_bytes_) {  // too long for a batch: its bytes go as they come
        drain();
        decode_long_line(pending_);
        std::string().swap(pending_);
        searched_ = 0;
      }
      return;
    }
    const std::size_t first_end = lf == std::string::npos ? pending_.size() : lf + 1;
    if (first_end > batch_bytes_) {
      drain();
      decode_long_line(std::string_view(pending_).substr(0, first_end - (lf == std::string::npos ? 0 : 1)));
      pending_.erase(0, first_end);
      searched_ = 0;
      convert_long_line(lf != std::string::npos);
      continue;
    }
    // Whole lines up to a batch's size, at least the first; at the end, all that is left when
    // it fits.
    std::size_t end = first_end;
    if (at_end && pending_.size() <= batch) {
      end = pending_.size();
    } else if (first_end < batch) {
      end = pending_.rfind('\n', batch - 1) + 1;
    }
    convert_batch(end, at_end && end == pending_.size());
  }
}

void Utf8StreamConverter::convert_batch(std::size_t end, bool last) {
  const std::string_view lines = std::string_view(pending_).substr(0, end);
  Batches& b = *batches_;
  // Threads for a text of more than one batch; the workers then serve every later batch.
  if (!b.pipeline && threads_ > 1 && !(last && offset_ == 0)) {
    b.pipeline.emplace(
        threads_, in_flight_for(threads_),
        [this](unsigned worker, std::string_view in, std::size_t offset, std::string& out) {
          auto& converter = batches_->converters[worker];
          if (!converter) converter.emplace(converter_, reversed_, inputs_);
          out.resize(converter->convert(in, offset, out));
        },
        sink_);
  }
  if (b.pipeline) {
    b.pipeline->submit(lines, offset_);
  } else {
    const std::size_t bytes = b.converters[0]->convert(lines, offset_, b.out);
    sink_(std::string_view(b.out.data(), bytes));
  }
  pending_.erase(0, end);
  offset_ += end;
  searched_ = 0;
}

void Utf8StreamConverter::drain() {
  if (batches_ && batches_->pipeline) batches_->pipeline->finish();
}

void Utf8StreamConverter::decode_long_line(std::string_view bytes) {
  const std::size_t block_bytes = 2 * batch_bytes_;  // a long line is a few such blocks
  in_long_line_ = true;
  std::size_t chars = 0;
  if (!long_decoder_.decode(bytes, [&](char32_t c) {
        ++chars;
        long_kind_.add(c);
        long_last_ = c;
      })) {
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
  const std::size_t chars = long_chars_;
  const bool as_is = ours_ && long_kind_.passes_through() &&
                     (inputs_.wrap_width == 0 || (chars <= inputs_.wrap_width && long_last_ != U' '));
  const bool reverses = ours_ && inputs_.wrap_width == 0 && long_kind_.reverses();
  offset_ += line_bytes + (line_feed ? 1 : 0);
  long_chars_ = 0;
  long_kind_ = LineKind();
  long_last_ = 0;
  long_decoder_ = Utf8StreamDecoder();
  in_long_line_ = false;
  if (reverses && reverse_long_line(line_feed)) return;
  if (as_is) {
    // A line the conversion leaves as it is goes out as its bytes, never decoded.
    for (std::string& block : long_blocks_) {
      sink_(block);
      std::string().swap(block);
    }
    std::vector<std::string>().swap(long_blocks_);
    if (line_feed) sink_("\n");
    return;
  }
  // Decoded into a buffer of the counted size, appended to in steps (its pages are taken as
  // they are written) while each block of bytes is freed once decoded, so that the line's bytes
  // and characters are held together only once.
  std::u32string text;
  text.reserve(chars);
  std::u32string step;
  step.reserve(16 * 1024);
  Utf8StreamDecoder decoder;
  for (std::string& block : long_blocks_) {
    decoder.decode(block, [&](char32_t c) {
      step.push_back(c);
      if (step.size() == step.capacity()) {
        text.append(step);
        step.clear();
      }
    });
    std::string().swap(block);
  }
  text.append(step);
  std::vector<std::string>().swap(long_blocks_);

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

// Why pieces do: the line's paragraph resolves to level 1 throughout (LineKind), so its visual
// order is the line reversed, mirrored characters replaced, and reordering a visually reversed
// text does the same; shaping works piece by piece when the pieces are cut at spaces, which join
// with neither neighbour. So a visually reversed line V = v1 v2 ... gives, piece after piece,
// reverse(shape(reverse(vi))), and a line L = l1 l2 ... gives the reversed shape(li) last
// piece first. Each piece's shaped text is kept in UTF-8 until the whole shaped line is known to
// reverse too.
bool Utf8StreamConverter::reverse_long_line(bool line_feed) {
  constexpr std::size_t kPiece = 64 * 1024;
  const auto reverse_mirrored = [](std::u32string& text) {
    std::reverse(text.begin(), text.end());
    for (char32_t& c : text) c = LineKind::mirrored(c);
  };
  std::vector<std::string> shaped_pieces;  // in the order of the line's logical text
  LineKind shaped_kind;
  std::u32string logical, chars;
  std::string encoded;
  const auto shape_piece = [&](std::u32string_view piece) {
    logical.assign(piece);
    if (reversed_) reverse_mirrored(logical);
    const std::u32string shaped = inputs_.shaper->reshape(logical);
    for (const char32_t c : shaped) shaped_kind.add(c);
    const std::size_t bytes = encode_utf8(shaped, encoded);  // may move encoded's bytes
    shaped_pieces.emplace_back(encoded.data(), bytes);
  };
  Utf8StreamDecoder decoder;
  for (std::string& block : long_blocks_) {
    decoder.decode(block, [&](char32_t c) { chars.push_back(c); });
    std::size_t from = 0;
    for (std::size_t space; chars.size() - from > kPiece && (space = chars.find(U' ', from + kPiece)) != std::u32string::npos;) {
      shape_piece(std::u32string_view(chars).substr(from, space + 1 - from));
      from = space + 1;
    }
    chars.erase(0, from);
  }
  if (!chars.empty()) shape_piece(chars);
  if (reversed_) std::reverse(shaped_pieces.begin(), shaped_pieces.end());
  if (!shaped_kind.reverses()) {
    // The shaper brought in what the reorderer does not simply reverse: the line takes the
    // whole conversion.
    return false;
  }
  for (std::string& block : long_blocks_) std::string().swap(block);
  std::vector<std::string>().swap(long_blocks_);
  // The logical text's last piece first, each reversed.
  for (auto piece = shaped_pieces.rbegin(); piece != shaped_pieces.rend(); ++piece) {
    chars.clear();
    Utf8StreamDecoder piece_decoder;
    piece_decoder.decode(*piece, [&](char32_t c) { chars.push_back(c); });
    std::string().swap(*piece);
    reverse_mirrored(chars);
    const std::size_t bytes = encode_utf8(chars, encoded);
    sink_(std::string_view(encoded.data(), bytes));
  }
  if (line_feed) sink_("\n");
  return true;
}

}  // namespace mirvane
