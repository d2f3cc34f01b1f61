#pragma once

#include <cstdint>
#include <string_view>

namespace mirvane::win32_rules {

// The CF_LOCALE that goes with a text Mirvane puts on the clipboard. The system makes CF_TEXT
// for programs that read it in the code page of that locale; without one it takes the writing
// thread's language, and right-to-left letters come out as "?". The first right-to-left letter
// decides: Hebrew (code page 1255), Arabic script (1256, which also holds the Persian and Urdu
// letters), Thaana (no ANSI code page: Divehi still names the language). 0: no right-to-left
// letter, the system's choice is as good as any.
constexpr std::uint32_t clipboard_locale(std::u16string_view text) {
  for (const char16_t c : text) {
    if ((c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F)) return 0x040D;
    if ((c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
        (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF && c != 0xFEFF))
      return 0x0401;
    if (c >= 0x0780 && c <= 0x07BF) return 0x0465;
  }
  return 0;
}

// What Mirvane keeps of another program's copy when it puts the copy's conversion in its place,
// to put it back with the copy's text. Asking for a format the copying program offered late
// makes it render the format then, while the clipboard stays open (a spreadsheet renders its
// whole workbook as "Embed Source"), and the system cannot tell which formats are rendered
// already; only a copy with no owner window cannot offer formats late.
enum class KeptFormat {
  kept,
  // The text and its locale: the conversion needs the text in any case.
  text,
  // A copy with an owner window may render this format only when asked.
  maybe_late,
  // Made up by the system from another format, private to the owner, or one of Mirvane's marks.
  not_data,
  // Hands out the copying program's live OLE objects, which are released once it loses the
  // clipboard.
  live_object,
};

constexpr bool is_live_object_format(std::wstring_view name) {
  return name == L"DataObject" || name == L"Embed Source" || name == L"Link Source" ||
         name == L"Object Descriptor" || name == L"Link Source Descriptor";
}

// `is_text`: CF_UNICODETEXT or CF_LOCALE; `is_data`: a format that holds data of its own (see
// not_data); `name`: a registered format's name (empty for the standard ones).
constexpr KeptFormat keep_format(bool is_text, bool is_data, std::wstring_view name, bool copy_has_owner) {
  if (is_text) return KeptFormat::text;
  if (!is_data) return KeptFormat::not_data;
  if (is_live_object_format(name)) return KeptFormat::live_object;
  if (copy_has_owner) return KeptFormat::maybe_late;
  return KeptFormat::kept;
}

}  // namespace mirvane::win32_rules
