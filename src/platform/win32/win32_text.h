#pragma once

#include <string>
#include <string_view>

namespace mirvane::win32 {

// UTF-8 (our texts) to and from the UTF-16 of the wide Win32 calls. Lossless for unpaired
// surrogates, which travel in their 3-byte form.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

}  // namespace mirvane::win32
