/*
 * Hashes, verifies and vets passwords with bcrypt. The 72-byte and NUL limits hold both for new
 * passwords and in verifyPassword; hashPassword does not check them, so a caller runs
 * checkNewPassword first. The local copy of the password and crypt's scratch data are wiped once
 * used.
 */
#include "backend/server/auth/password.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace backend::auth {

namespace {
// Counted in bytes: 72 ASCII letters fit, but 37 two-byte letters make 74 and are refused.
constexpr size_t kBcryptMaxBytes = 72;
}

std::string hashPassword(std::string_view password, int cost) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // A null source with length 0 lets libxcrypt draw the random bytes itself; a cost bcrypt does
  // not accept gives null.
  if (!crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), nullptr, 0, salt, sizeof salt)) {
    throw std::runtime_error("hashPassword: no salt");
  }
  auto data = std::make_unique<crypt_data>();
  std::string pw(password);
  const char* out = crypt_r(pw.c_str(), salt, data.get());
  OPENSSL_cleanse(pw.data(), pw.size());
  if (!out || out[0] == '*') {
    OPENSSL_cleanse(data.get(), sizeof(crypt_data));
    throw std::runtime_error("hashPassword: crypt failed");
  }
  // The result points into data, so the hash is copied before the wipe.
  std::string hash(out);
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  return hash;
}

bool verifyPassword(std::string_view password, const std::string& storedHash) {
  // crypt() stops at a NUL, and an empty password is never set: either would match the hash of
  // a shorter password.
  if (storedHash.rfind("$2", 0) != 0 || password.empty() || password.size() > kBcryptMaxBytes ||
      password.find('\0') != std::string_view::npos) {
    return false;
  }
  auto data = std::make_unique<crypt_data>();
  std::string pw(password);
  const char* out = crypt_r(pw.c_str(), storedHash.c_str(), data.get());
  OPENSSL_cleanse(pw.data(), pw.size());
  // The lengths are compared first so that CRYPTO_memcmp stays within both strings; its time does
  // not depend on where they differ.
  bool ok = out && out[0] != '*' && std::strlen(out) == storedHash.size() &&
            CRYPTO_memcmp(out, storedHash.data(), storedHash.size()) == 0;
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  return ok;
}

std::optional<PasswordProblem> checkNewPassword(std::string_view password, size_t minLength) {
  if (password.size() < minLength) {
    return PasswordProblem{
        "length", "Password should be at least " + std::to_string(minLength) + " characters."};
  }
  if (password.size() > kBcryptMaxBytes) {
    return PasswordProblem{"length", "Password cannot be longer than 72 characters"};
  }
  if (password.find('\0') != std::string_view::npos) {
    return PasswordProblem{"characters", "Password cannot contain NUL characters"};
  }
  return std::nullopt;
}

}  // namespace backend::auth
