#pragma once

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
// "CF_DIB"). Every program call opens the clipboard once and fails with PlatformError ("cannot
// be opened") while the fault switch says so, changing nothing. Threads: any.
class SimClipboard final : public ClipboardText, public PictureClipboard {
 public:
  std::u16string read_text() override;
  void write_text(std::u16string_view text) override;
  void put_pictures(std::span<const std::uint8_t> png, std::span<const std::uint8_t> dib) override;
  // Counts every change of the contents, as the system's clipboard sequence number does.
  std::uint32_t change_count() override;

  // The user copies: the clipboard holds exactly this text (an empty text included).
  void copy(std::u16string_view text);
  void clear();

  // What the clipboard holds, without opening it (so never failing).
  std::optional<std::u16string> text() const;  // nullopt when it holds no text
  std::vector<std::string> formats() const;    // "CF_UNICODETEXT" first, then the others by name
  std::optional<std::vector<std::uint8_t>> data(const std::string& format) const;
  // Successful write_text and put_pictures calls so far.
  int write_count() const;
  // read_text calls so far, failed ones included.
  int read_count() const;

  // read_text, write_text and put_pictures each count as one opening.
  void set_fault(std::optional<SimFault> fault) { fault_.set(fault); }

 private:
  void open_clipboard();

  SimFaultSwitch fault_;
  mutable std::mutex mutex_;  // guards the contents
  std::optional<std::u16string> text_;
  std::map<std::string, std::vector<std::uint8_t>> data_;
  int writes_ = 0;
  int reads_ = 0;
  std::uint32_t changes_ = 1;
};

}  // namespace mirvane
