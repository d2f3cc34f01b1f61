#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/platform_error.h"
#include "settings/test_files.h"
#include "support/case_names.h"

namespace mirvane {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

TEST(AtomicFileTest, ReplacesCreatesAndEmptiesFiles) {
  TempDir dir;
  const auto file = dir / "data.txt";
  write_file_atomically(file, "first\r\n");
  EXPECT_EQ(read_bytes(file), "first\r\n");
  // Longer, then shorter: nothing of the old content may remain.
  write_file_atomically(file, std::string(100000, 'x'));
  EXPECT_EQ(read_bytes(file), std::string(100000, 'x'));
  // The explicit length of 3 keeps the NUL and the "b"; built from the literal alone, the string
  // would end after "a".
  write_file_atomically(file, std::string("a\0b", 3));
  EXPECT_EQ(read_bytes(file), std::string("a\0b", 3));
  write_file_atomically(file, "");
  EXPECT_EQ(read_bytes(file), "");
  // An exact set of names, so a temporary file left by one of the four writes would fail here.
  EXPECT_EQ(dir.entries(), std::set<std::string>{"data.txt"});
}

struct StepCase {
  AtomicWriteStep step;
  const char* description;
};

std::string step_name(const ::testing::TestParamInfo<StepCase>& info) { return step_case_name(info.param.step); }

class AtomicFileFaultTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(AtomicFileFaultTest, FailureLeavesPreviousFileByteForByteAndNoTemporary) {
  TempDir dir;
  const auto file = dir / "configuration.json";
  // The CR LF and the lone byte 0xE9, which is not valid UTF-8, would change under any newline
  // translation or re-encoding, so the later comparison proves the bytes were left alone.
  const std::string previous = "{\"a\": 1}\r\n\xe9";
  write_bytes(file, previous);
  {
    // The fault lives in its own block so that it is gone before the file is read back and before
    // the next fault is set up.
    AtomicWriteFault fault(GetParam().step);
    try {
      write_file_atomically(file, std::string(5000, 'n'));
      FAIL() << "the write should have failed";
    } catch (const PlatformError& e) {
      const std::string what = e.what();
      // The message has to name the step that failed as well as the file, which is why each case
      // carries its own description.
      EXPECT_NE(what.find(GetParam().description), std::string::npos) << what;
      EXPECT_NE(what.find("configuration.json"), std::string::npos) << what;
    }
  }
  EXPECT_EQ(read_bytes(file), previous);
  EXPECT_EQ(dir.entries(), std::set<std::string>{"configuration.json"});

  // Without a previous file, a failed write leaves none.
  const auto fresh = dir / "fresh.txt";
  {
    AtomicWriteFault fault(GetParam().step);
    EXPECT_THROW(write_file_atomically(fresh, "new"), PlatformError);
  }
  EXPECT_EQ(dir.entries(), std::set<std::string>{"configuration.json"});

  // The fault ends with its scope.
  write_file_atomically(file, "after");
  EXPECT_EQ(read_bytes(file), "after");
}

INSTANTIATE_TEST_SUITE_P(EveryStep, AtomicFileFaultTest,
                         ::testing::Values(StepCase{AtomicWriteStep::Open, "Cannot create a temporary file for"},
                                           StepCase{AtomicWriteStep::Write, "Cannot write"},
                                           StepCase{AtomicWriteStep::Flush, "Cannot flush"},
                                           StepCase{AtomicWriteStep::Close, "Cannot close"},
                                           StepCase{AtomicWriteStep::Replace, "Cannot replace"}),
                         step_name);

TEST(AtomicFileTest, MissingFolderIsReportedWithTheSystemsReason) {
  TempDir dir;
  const auto file = dir / "missing" / "apps_list.txt";
  try {
    write_file_atomically(file, "x");
    FAIL() << "the write should have failed";
  } catch (const PlatformError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("apps_list.txt"), std::string::npos) << what;
    EXPECT_GT(what.size(), what.find("': ") + 3) << what;  // a reason follows the path
  }
  EXPECT_TRUE(dir.entries().empty());
}

TEST(AtomicFileTest, FolderInPlaceOfTheFileFailsAndStaysAFolder) {
  TempDir dir;
  std::filesystem::create_directory(dir / "taken");
  EXPECT_THROW(write_file_atomically(dir / "taken", "x"), PlatformError);
  // The folder must survive as a folder: the failed replacement may neither remove it nor leave a
  // temporary file beside it.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
  EXPECT_EQ(dir.entries(), std::set<std::string>{"taken"});
}

#ifndef _WIN32
TEST(AtomicFileTest, ReplacesTheTargetOfALinkAndKeepsItsPermissions) {
  TempDir dir;
  const auto real = dir / "real.txt";
  write_bytes(real, "old");
  // Owner read and write only is narrower than usual defaults, so a new file that did not take
  // over the old permissions would normally differ.
  std::filesystem::permissions(real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_symlink(real, dir / "link.txt");
  // Renaming over the link's own path would turn the link into a regular file and leave real.txt
  // old, so the write has to resolve the link first.
  write_file_atomically(dir / "link.txt", "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
  EXPECT_EQ(read_bytes(real), "new");
  EXPECT_EQ(std::filesystem::status(real).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
#endif

}  // namespace
}  // namespace mirvane
