/*
 * Sets a known last-error value, then checks that the thrown PlatformError's text holds both the
 * call's name and the code, here 2.
 */
#include "platform/win32/win32_error.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/platform_error.h"

namespace mirvane {
namespace {

TEST(Win32ErrorTest, NamesTheCallAndTheErrorCode) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  try {
    win32::throw_last_error("OpenClipboard");
    FAIL();
  } catch (const PlatformError& e) {
    EXPECT_NE(std::string(e.what()).find("OpenClipboard failed (2)"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace mirvane
