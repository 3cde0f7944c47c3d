#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace backend::auth {

// bcrypt ("$2b$") through libxcrypt. Only hashes are ever stored.
std::string hashPassword(std::string_view password, int cost = 10);
bool verifyPassword(std::string_view password, const std::string& storedHash);

// The reason a new password is refused, or nothing when it is acceptable. bcrypt reads at most
// 72 bytes and stops at a NUL, so a longer password or one with a NUL is refused rather than
// silently cut.
struct PasswordProblem {
  std::string reason;  // "length", "characters"
  std::string message;
};
std::optional<PasswordProblem> checkNewPassword(std::string_view password, size_t minLength);

}  // namespace backend::auth
