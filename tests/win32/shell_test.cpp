#include "platform/win32/win32_shell.h"

#include <gtest/gtest.h>

#include "platform/platform_error.h"

namespace mirvane::win32 {
namespace {

TEST(WebBrowserTest, OpensOnlyHttpAndHttpsAddresses) {
  for (const char* url : {"http://example.org", "https://example.org/about?x=1", "HTTPS://Example.org"})
    EXPECT_TRUE(is_web_address(url)) << url;
  for (const char* url : {"", "file:///C:/Windows/System32/calc.exe", "C:\\Windows\\notepad.exe", "calc", "ftp://x.org",
                          "javascript:alert(1)", "httpx://x.org", " http://x.org", "http://", "https://x.org/a b",
                          "https://x.org\"\" -arg", "https://x.org/\n"})
    EXPECT_FALSE(is_web_address(url)) << url;
}

TEST(WebBrowserTest, RefusesOtherAddressesWithoutCallingTheShell) {
  Win32WebBrowser browser;
  EXPECT_THROW(browser.open_url("file:///C:/Windows/System32/calc.exe"), PlatformError);
  EXPECT_THROW(browser.open_url("notepad.exe"), PlatformError);
}

}  // namespace
}  // namespace mirvane::win32
