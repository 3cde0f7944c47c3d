// What the stand-ins of the mail service share.
#pragma once

#include <string>

namespace backend::functions {

// The mail service refuses an address it cannot deliver to: something before one "@" and a dot
// after it. Its stand-ins refuse the same.
inline bool deliverableAddress(const std::string& email) {
  const auto at = email.find('@');
  return at != std::string::npos && at > 0 && email.find('.', at) != std::string::npos;
}

}  // namespace backend::functions
