#include "platform/win32_rules/clipboard_rules.h"

#include <gtest/gtest.h>

namespace mirvane::win32_rules {
namespace {

TEST(ClipboardRulesTest, LocaleFollowsTheFirstRightToLeftLetter) {
  struct Case {
    std::u16string_view text;
    std::uint32_t locale;
  };
  const Case cases[] = {
      {u"\u05E9\u05DC\u05D5\u05DD", 0x040D},
      {u"123 abc \u05D0", 0x040D},             // Latin and digits first
      {u"\uFB2A", 0x040D},                     // a Hebrew presentation form
      {u"\u0633\u0644\u0627\u0645", 0x0401},
      {u"\uFEB3\uFEE0\uFEE1", 0x0401},         // shaped Arabic, as the conversion writes it
      {u"\u067E\u0686\u06AF", 0x0401},         // Persian letters
      {u"\u0786\u07A6", 0x0465},               // Thaana
      {u"\u0633 \u05D0", 0x0401},              // the first one decides
      {u"plain", 0},
      {u"\uFEFFplain", 0},                     // a byte order mark is no letter
      {u"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(clipboard_locale(c.text), c.locale) << std::hex << c.locale;
}

TEST(ClipboardRulesTest, OnlyDataThatCannotBeRenderedLateIsKept) {
  struct Case {
    bool is_text, is_data;
    std::wstring_view name;
    bool owner;
    KeptFormat kept;
  };
  const Case cases[] = {
      {true, true, L"", true, KeptFormat::text},
      {true, true, L"", false, KeptFormat::text},
      {false, true, L"HTML Format", false, KeptFormat::kept},
      {false, true, L"HTML Format", true, KeptFormat::maybe_late},
      {false, true, L"", true, KeptFormat::maybe_late},  // CF_DIB of an owned copy
      {false, false, L"", false, KeptFormat::not_data},
      {false, true, L"DataObject", false, KeptFormat::live_object},
      {false, true, L"Embed Source", true, KeptFormat::live_object},
      {false, true, L"Link Source", false, KeptFormat::live_object},
      {false, true, L"Object Descriptor", false, KeptFormat::live_object},
      {false, true, L"Link Source Descriptor", false, KeptFormat::live_object},
      {false, true, L"Embed Source Extra", false, KeptFormat::kept},  // names match whole
  };
  for (const Case& c : cases)
    EXPECT_EQ(keep_format(c.is_text, c.is_data, c.name, c.owner), c.kept)
        << c.is_text << c.is_data << " " << std::string(c.name.begin(), c.name.end()) << " " << c.owner;
}

}  // namespace
}  // namespace mirvane::win32_rules
