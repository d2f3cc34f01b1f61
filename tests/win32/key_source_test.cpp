#include "platform/win32/key_source.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace mirvane::win32 {
namespace {

TEST(KeySourceTest, ClassifiesEachHookEventBySignatureAndInjection) {
  struct Case {
    DWORD flags;
    ULONG_PTR extra;
    KeySource expected;
  };
  const Case cases[] = {
      {0, 0, KeySource::Physical},
      {LLKHF_EXTENDED | LLKHF_ALTDOWN, 0, KeySource::Physical},
      // A device driver's value that happens to equal a signature is still a device key.
      {0, kEngineSignature, KeySource::Physical},
      {LLKHF_INJECTED, kEngineSignature, KeySource::Engine},
      {LLKHF_INJECTED | LLKHF_EXTENDED, kEngineSignature, KeySource::Engine},
      {LLKHF_INJECTED, kMacroSignature, KeySource::Macro},
      // On-screen keyboards, input methods and automation tools type for the user.
      {LLKHF_INJECTED, 0, KeySource::OtherProgram},
      {LLKHF_INJECTED, 0xFF515700, KeySource::OtherProgram},
      {LLKHF_INJECTED, kEngineSignature + 1, KeySource::OtherProgram},
      // A program of lower integrity cannot be us, whatever it writes.
      {LLKHF_INJECTED | LLKHF_LOWER_IL_INJECTED, kEngineSignature, KeySource::OtherProgram},
      {LLKHF_INJECTED | LLKHF_LOWER_IL_INJECTED, kMacroSignature, KeySource::OtherProgram},
  };
  for (const Case& c : cases)
    EXPECT_EQ(classify_key_source(c.flags, c.extra), c.expected) << "flags " << c.flags << " extra " << c.extra;
}

}  // namespace
}  // namespace mirvane::win32
