#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/sim/sim_fault.h"

namespace mirvane {

// The clipboard of the simulated desktop, with formats: Unicode text ("CF_UNICODETEXT", held as
// UTF-16 exactly, unpaired surrogates and NULs included) and data formats by name ("PNG",
// "CF_DIB", "HTML Format"). Every program call opens the clipboard once and fails with
// PlatformError ("cannot be opened") while the fault switch says so, changing nothing (busy()
// arms it for the next N openings, as clipboard history or a clipboard manager holding it
// open would).
//
// It keeps the system's rules that the program must live with: a copy may offer formats late
// (delayed), and asking for one makes the copying program render it, which render_count()
// counts; a copy may carry the exclusion mark; write_conversion keeps the copy's formats as
// the system clipboard's implementation does (rendered ones only, the OLE formats that point at
// the copying program's live objects left out, nothing beyond the size limit), and write_text
// of the copy's own text puts them back. Threads: any.
class SimClipboard final : public ClipboardText, public PictureClipboard {
 public:
  std::u16string read_text() override;
  Copy read_copy() override;
  void write_text(std::u16string_view text) override;
  Conversion write_conversion(std::u16string_view converted) override;
  void put_pictures(std::span<const std::uint8_t> png, std::span<const std::uint8_t> dib) override;
  // Counts every change of the contents, as the system's clipboard sequence number does.
  std::uint32_t change_count() override;

  // One format another program offers with its copy; a delayed one is rendered when asked for.
  struct Offer {
    std::string format;
    std::vector<std::uint8_t> bytes;
    bool delayed = false;
  };
  // The user copies: the clipboard holds exactly this text (an empty text included), with these
  // formats, the text itself offered late when `text_delayed`, and marked to stay out of
  // clipboard monitors when `excluded`.
  void copy(std::u16string_view text, std::vector<Offer> formats = {}, bool excluded = false, bool text_delayed = false);
  void clear();
  // The next `openings` openings by the program fail.
  void busy(int openings) { set_fault(SimFault{0, openings}); }

  // What the clipboard holds, without opening it (so never failing nor rendering).
  std::optional<std::u16string> text() const;  // nullopt when it holds no text
  std::vector<std::string> formats() const;    // "CF_UNICODETEXT" first, then the others by name
  std::optional<std::vector<std::uint8_t>> data(const std::string& format) const;
  // Successful write_text, write_conversion and put_pictures calls so far.
  int write_count() const;
  // read_text and read_copy calls so far, failed ones included.
  int read_count() const;
  // How many times a delayed format was rendered because it was asked for, since start.
  int render_count(const std::string& format) const;
  // What write_conversion keeps at most of a copy's formats, in bytes.
  void set_keep_limit(std::size_t bytes);

  // read_text, read_copy, write_text, write_conversion and put_pictures each count as one opening.
  void set_fault(std::optional<SimFault> fault) { fault_.set(fault); }

 private:
  struct Format {
    std::vector<std::uint8_t> bytes;
    bool delayed = false;
  };
  struct Kept {
    std::u16string text;
    std::map<std::string, std::vector<std::uint8_t>> formats;
  };
  void open_clipboard();
  std::u16string text_locked();  // renders a delayed text
  void put_text_locked(std::u16string_view text);

  SimFaultSwitch fault_;
  mutable std::mutex mutex_;  // guards everything below
  std::optional<std::u16string> text_;
  bool text_delayed_ = false;
  std::map<std::string, Format> data_;
  bool excluded_ = false;
  bool ours_ = false;  // the program wrote what the clipboard holds
  std::optional<Kept> kept_;
  std::size_t keep_limit_ = std::size_t{64} << 20;
  std::map<std::string, int> renders_;
  int writes_ = 0;
  int reads_ = 0;
  std::uint32_t changes_ = 1;
};

}  // namespace mirvane
