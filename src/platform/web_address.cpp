/*
 * Accepts an address by its scheme prefix, then by scanning its bytes; the host's form is not
 * examined.
 */
#include "platform/web_address.h"

namespace mirvane {
namespace {

// Folds only `text`, so `lower_prefix` must already be lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool is_web_address(std::string_view url) {
  std::size_t rest;
  if (starts_with_ignoring_case(url, "http://"))
    rest = 7;
  else if (starts_with_ignoring_case(url, "https://"))
    rest = 8;
  else
    return false;
  if (url.size() == rest) return false;  // no host
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and be
  // rejected.
  for (const char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '"') return false;
  return true;
}

}  // namespace mirvane
