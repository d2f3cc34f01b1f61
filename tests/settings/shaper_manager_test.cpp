/*
 * Checks which profile ShaperManager picks from the settings and what the two shaper slots hold
 * after a failed build. Most tests swap the profile loader for FakeFactory, whose shapers carry
 * the path they were built from: a test changes settings, calls a rebuild and reads the path back
 * out of the slot. Rebuilds take the folder from reshaper_config_file_dir, so a change of
 * optimize_for_arabic counts only after set_directory_from_settings. The last test uses the
 * default factory on copies of the real profiles.
 */
#include "settings/shaper_manager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "settings/test_files.h"
#include "support/log_capture.h"
#include "text/arabic_shaper.h"

namespace mirvane {
namespace {

namespace fs = std::filesystem;

// Remembers the profile it was built from.
class FakeShaper final : public ArabicShaper {
 public:
  explicit FakeShaper(fs::path p) : path(std::move(p)) {}
  std::u32string reshape(std::u32string_view text) const override { return std::u32string(text); }
  fs::path path;
};

// Builds FakeShapers, recording each path; paths whose text contains `fail_on` throw.
struct FakeFactory {
  // Holds each attempt in call order, including those that throw, because the path is added before
  // the failure check.
  std::vector<fs::path> built;
  // The default is a control character that the test paths do not contain, so no build fails until
  // a test sets this. An empty string would make each build fail, since find then matches at
  // position 0.
  std::string fail_on = "\x01";

  // The returned function keeps a pointer to this object, which must therefore outlive the
  // manager. It reads fail_on at each build, so a test can change it after the manager exists.
  ShaperManager::Factory factory() {
    return [this](const fs::path& p) -> std::shared_ptr<const ArabicShaper> {
      built.push_back(p);
      if (p.string().find(fail_on) != std::string::npos) throw std::runtime_error("cannot load " + p.string());
      return std::make_shared<FakeShaper>(p);
    };
  }
};

// An empty slot gives an empty path. The cast to a reference throws std::bad_cast if the slot
// holds some other kind of shaper.
fs::path built_from(const std::atomic<std::shared_ptr<const ArabicShaper>>& slot) {
  auto shaper = slot.load();
  return shaper ? dynamic_cast<const FakeShaper&>(*shaper).path : fs::path();
}

// The tail "aconfig/default-config.ini" of a profile path.
std::string tail(const fs::path& p) { return (p.parent_path().filename() / p.filename()).generic_string(); }

// The manager uses the other four members, so it must stay declared last.
class ShaperManagerTest : public ::testing::Test {
 protected:
  testing::TempDir data;
  Settings settings;
  ShaperSlots slots;
  FakeFactory fake;
  ShaperManager manager{settings, slots, data.path(), fake.factory()};
};

TEST_F(ShaperManagerTest, ProfilePathIsDataDirectoryPlusDirectoryPieceMadeAbsolute) {
  settings.reshaper_config_file_dir.set("/kconfig/");
  // The leading slash in "/kconfig/" must not make it a root path. Joined as it stands with the
  // path operator, it would replace the data directory instead of extending it.
  EXPECT_EQ(manager.profile_path("tashkeel-copy-paste.ini"), data.path() / "kconfig" / "tashkeel-copy-paste.ini");

  // The ".." has to be resolved as text, because no folder named "some" needs to exist.
  ShaperManager relative(settings, slots, fs::path("some") / ".." / "data", fake.factory());
  fs::path p = relative.profile_path("default-config.ini");
  EXPECT_TRUE(p.is_absolute());
  EXPECT_EQ(p, fs::current_path() / "data" / "kconfig" / "default-config.ini");
#ifdef _WIN32
  ShaperManager windows(settings, slots, fs::path("D:\\Tools\\App"), fake.factory());
  EXPECT_EQ(windows.profile_path("tashkeel-copy-paste.ini").native(), L"D:\\Tools\\App\\kconfig\\tashkeel-copy-paste.ini");
#endif
}

TEST_F(ShaperManagerTest, FirstBuildUsesTheArabicProfilesWithoutTashkeelWhateverTheSettings) {
  settings.reshaper_config_file_dir.set("/kconfig/");
  settings.tashkeel_in_copy_paste = 1;
  settings.tashkeel_in_continuous_writing = 1;
  manager.build_initial();
  ASSERT_EQ(fake.built.size(), 2u);
  // Copy and paste is built first and continuous writing second; the checks by index depend on
  // that order.
  EXPECT_EQ(tail(fake.built[0]), "aconfig/copy-paste-config.ini");
  EXPECT_EQ(tail(fake.built[1]), "aconfig/default-config.ini");
  EXPECT_EQ(built_from(slots.arabic_reshaper_copy_paste), fake.built[0]);
  EXPECT_EQ(built_from(slots.arabic_reshaper_continuous_writing), fake.built[1]);
  EXPECT_TRUE(fake.built[0].is_absolute());
}

TEST_F(ShaperManagerTest, FirstBuildFailureThrows) {
  // This matches only the second of the two builds, so the error must come through even when the
  // first one has succeeded.
  fake.fail_on = "default-config";
  EXPECT_THROW(manager.build_initial(), std::runtime_error);
}

TEST_F(ShaperManagerTest, RebuildsPickTheProfileOfDirectoryAndFlag) {
  struct Case {
    int arabic, tashkeel;
    const char* copy_paste;
    const char* continuous;
  };
  const Case cases[] = {
      {1, 0, "aconfig/copy-paste-config.ini", "aconfig/default-config.ini"},
      {1, 1, "aconfig/tashkeel-copy-paste.ini", "aconfig/tashkeel-continues-writing.ini"},
      {0, 0, "kconfig/copy-paste-config.ini", "kconfig/default-config.ini"},
      {0, 1, "kconfig/tashkeel-copy-paste.ini", "kconfig/tashkeel-continues-writing.ini"},
  };
  for (const Case& c : cases) {
    settings.optimize_for_arabic = c.arabic;
    settings.tashkeel_in_copy_paste = c.tashkeel;
    settings.tashkeel_in_continuous_writing = c.tashkeel;
    // Must come before the rebuilds, which would otherwise still use the folder of the previous
    // case.
    manager.set_directory_from_settings();
    manager.rebuild_copy_paste();
    manager.rebuild_continuous_writing();
    EXPECT_EQ(tail(built_from(slots.arabic_reshaper_copy_paste)), c.copy_paste);
    EXPECT_EQ(tail(built_from(slots.arabic_reshaper_continuous_writing)), c.continuous);
  }
  // The flags are independent of each other.
  settings.tashkeel_in_copy_paste = 0;
  // The folder is still kconfig and the other flag still 1 from the last case, so only the copy
  // and paste profile may change.
  manager.rebuild_copy_paste();
  manager.rebuild_continuous_writing();
  EXPECT_EQ(tail(built_from(slots.arabic_reshaper_copy_paste)), "kconfig/copy-paste-config.ini");
  EXPECT_EQ(tail(built_from(slots.arabic_reshaper_continuous_writing)), "kconfig/tashkeel-continues-writing.ini");
}

TEST_F(ShaperManagerTest, FailedRebuildThrowsAndKeepsTheShaper) {
  manager.build_initial();
  auto before = slots.arabic_reshaper_copy_paste.load();
  settings.reshaper_config_file_dir.set("/kconfig/");
  fake.fail_on = "kconfig";
  try {
    manager.rebuild_copy_paste();
    // Reached only if the rebuild returns without throwing.
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("copy-paste-config.ini"), std::string::npos);
  }
  // Compares pointers, so a new shaper built from the old profile would fail too.
  EXPECT_EQ(slots.arabic_reshaper_copy_paste.load(), before);
}

TEST_F(ShaperManagerTest, GuardedRebuildLogsEachFailureAndStillBuildsTheOther) {
  manager.build_initial();
  auto continuous_before = slots.arabic_reshaper_continuous_writing.load();
  settings.optimize_for_arabic = 0;
  manager.set_directory_from_settings();
  EXPECT_EQ(*settings.reshaper_config_file_dir.get(), "/kconfig/");
  // Only the continuous writing profile has this in its name, so one rebuild fails and the other
  // succeeds in the same call.
  fake.fail_on = "default-config";
  LogCapture log;
  manager.rebuild_both_guarded();
  EXPECT_EQ(tail(built_from(slots.arabic_reshaper_copy_paste)), "kconfig/copy-paste-config.ini");
  EXPECT_EQ(slots.arabic_reshaper_continuous_writing.load(), continuous_before);
  ASSERT_EQ(log.messages().size(), 1u);
  // The message is the text of the exception with nothing added.
  EXPECT_EQ(log.messages()[0], "cannot load " + (data.path() / "kconfig" / "default-config.ini").string());

  // Both failing: both logged, both kept.
  fake.fail_on = "kconfig";
  log.clear();
  auto copy_paste_before = slots.arabic_reshaper_copy_paste.load();
  manager.rebuild_both_guarded();
  EXPECT_EQ(log.messages().size(), 2u);
  EXPECT_EQ(slots.arabic_reshaper_copy_paste.load(), copy_paste_before);
  EXPECT_EQ(slots.arabic_reshaper_continuous_writing.load(), continuous_before);
}

TEST_F(ShaperManagerTest, ResetReturnsToArabicWithoutTashkeel) {
  settings.optimize_for_arabic = 0;
  settings.optimize_for_kurdish = 1;
  settings.reshaper_config_file_dir.set("/kconfig/");
  settings.tashkeel_in_copy_paste = 1;
  settings.tashkeel_in_continuous_writing = 1;
  // The settings have to be reset before the builds; otherwise the paths below would still be the
  // kconfig tashkeel profiles.
  manager.reset_to_defaults();
  EXPECT_EQ(settings.optimize_for_arabic, 1);
  EXPECT_EQ(settings.optimize_for_kurdish, 0);
  EXPECT_EQ(settings.tashkeel_in_copy_paste, 0);
  EXPECT_EQ(settings.tashkeel_in_continuous_writing, 0);
  EXPECT_EQ(*settings.reshaper_config_file_dir.get(), "/aconfig/");
  ASSERT_EQ(fake.built.size(), 2u);
  EXPECT_EQ(tail(fake.built[0]), "aconfig/copy-paste-config.ini");
  EXPECT_EQ(tail(fake.built[1]), "aconfig/default-config.ini");
}

TEST_F(ShaperManagerTest, ACallInProgressKeepsTheShaperItTook) {
  manager.build_initial();
  std::shared_ptr<const ArabicShaper> in_use = slots.arabic_reshaper_copy_paste.load();
  std::weak_ptr<const ArabicShaper> watch = in_use;
  // The slot gets a new shaper although the profile is the same. From here on in_use is the only
  // owner of the old one, so resetting it must destroy that shaper.
  manager.rebuild_copy_paste();
  EXPECT_NE(slots.arabic_reshaper_copy_paste.load(), in_use);
  EXPECT_EQ(in_use->reshape(U"x"), U"x");
  in_use.reset();
  EXPECT_TRUE(watch.expired());  // released after its last use
}

// With the real profiles and the default factory, in a data directory whose
// kconfig/default-config.ini is missing and whose aconfig/default-config.ini is broken: each is
// logged with its file (and line) and replaced by the same profile built into the program.
TEST(ShaperManagerProfilesTest, ProfileThatCannotBeReadIsReplacedByItsFactoryCopy) {
  testing::TempDir data;
  fs::path source = fs::path(MIRVANE_SOURCE_DIR) / "data";
  for (const char* dir : {"aconfig", "kconfig"}) {
    fs::create_directories(data / dir);
    for (const auto& e : fs::directory_iterator(source / dir)) fs::copy_file(e.path(), data / dir / e.path().filename());
  }
  fs::remove(data / "kconfig" / "default-config.ini");
  // The bad value is on the second line, which is why the message must contain ":2:".
  testing::write_bytes(data / "aconfig" / "default-config.ini", "[shaping]\nharakat = perhaps\n");

  Settings settings;
  ShaperSlots slots;
  ShaperManager manager(settings, slots, data.path());
  LogCapture log;
  manager.build_initial();
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_NE(log.messages()[0].find("default-config.ini:2:"), std::string::npos) << log.messages()[0];
  EXPECT_NE(log.messages()[0].find("factory profile aconfig/default-config.ini"), std::string::npos);
  const auto installed_arabic = load_arabic_shaper(source / "aconfig" / "default-config.ini");
  // The replacement is judged by its output: it must shape the sample like the installed profile
  // of the same name.
  EXPECT_EQ(slots.arabic_reshaper_continuous_writing.load()->reshape(U"\u0644\u0627 \u0628\u0628"),
            installed_arabic->reshape(U"\u0644\u0627 \u0628\u0628"));

  settings.optimize_for_arabic = 0;
  manager.set_directory_from_settings();
  manager.rebuild_continuous_writing();
  // The same capture runs through the whole test, so the message at index 0 is the earlier one and
  // the new one is at index 1.
  ASSERT_EQ(log.messages().size(), 2u);
  EXPECT_NE(log.messages()[1].find((data / "kconfig" / "default-config.ini").string()), std::string::npos);
  const auto installed_kurdish = load_arabic_shaper(source / "kconfig" / "default-config.ini");
  EXPECT_EQ(slots.arabic_reshaper_continuous_writing.load()->reshape(U"\u0628\u06D5"),
            installed_kurdish->reshape(U"\u0628\u06D5"));
  manager.rebuild_copy_paste();  // kconfig/copy-paste-config.ini is there
  // Beh takes its initial form U+FE91, and U+06D5 comes out as U+FEEA, the final form of heh.
  EXPECT_EQ(slots.arabic_reshaper_copy_paste.load()->reshape(U"\u0628\u06D5"), U"\uFE91\uFEEA");
  EXPECT_EQ(log.messages().size(), 2u);
}

}  // namespace
}  // namespace mirvane
