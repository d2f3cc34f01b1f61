/*
 * Checks that is_web_address takes whole http and https addresses, with the scheme in either case.
 */
#include "platform/web_address.h"

#include <gtest/gtest.h>

namespace mirvane {
namespace {

TEST(WebAddressTest, AcceptsOnlyHttpAndHttpsAddressesThatAreOneAddress) {
  for (const char* url : {"http://example.org", "https://example.org/about?x=1", "HTTPS://Example.org"})
    EXPECT_TRUE(is_web_address(url)) << url;
  // A valid start is not enough: a scheme without a host fails, and so does a space, quote or line
  // end.
  for (const char* url : {"", "file:///C:/Windows/System32/calc.exe", "C:\\Windows\\notepad.exe", "calc", "ftp://x.org",
                          "javascript:alert(1)", "httpx://x.org", " http://x.org", "http://", "https://x.org/a b",
                          "https://x.org\"\" -arg", "https://x.org/\n"})
    EXPECT_FALSE(is_web_address(url)) << url;
}

}  // namespace
}  // namespace mirvane
