// What the stand-ins of the mail service share.
#pragma once

#include <string>

namespace backend::functions {

// The mail service refuses an address it cannot deliver to: something before one "@" and a dot
// after it, and no space or control character, which would let the address add header lines.
// Its stand-ins refuse the same.
inline bool deliverableAddress(const std::string& email) {
  for (const unsigned char ch : email)
    if (ch <= ' ' || ch == 0x7f) return false;
  const auto at = email.find('@');
  return at != std::string::npos && at > 0 && email.find('.', at) != std::string::npos;
}

// Text for a header line (subject, sender name): each run of line breaks and other control
// characters becomes one space, so the text cannot start a header of its own.
inline std::string headerText(const std::string& text) {
  std::string out;
  bool broken = false;
  for (const unsigned char ch : text) {
    if (ch < ' ' || ch == 0x7f) {
      if (!broken) out += ' ';
      broken = true;
      continue;
    }
    broken = false;
    out += static_cast<char>(ch);
  }
  return out;
}

}  // namespace backend::functions
