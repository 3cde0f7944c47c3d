/*
 * Produces random tokens and digits, converts bytes to hex, base32, base64url and percent-encoded
 * text, and computes and checks one-time codes and PKCE proofs. The functions keep no state
 * between calls. Random values all start in randomBytes, and time-based codes come down to hotp
 * with a step number as the counter. Checks of a code or verifier recompute the expected text and
 * compare it through constantTimeEquals. Failures of the crypto library throw, while bad input
 * from a caller gives false or an empty optional.
 */
#include "backend/server/auth/secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "backend/server/core/jwt.h"

namespace backend::auth {

namespace {

constexpr char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char can hold for bytes above
           // 127, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The sizes must agree first, because CRYPTO_memcmp reads a.size() bytes from both sides. Its
// running time then depends on that length and not on where the first difference lies.
bool constantTimeEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string sha256Raw(std::string_view text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr)) {
    throw std::runtime_error("sha256 failed");
  }
  // A digest may contain zero bytes, so the length comes from len and not from a terminator.
  return std::string(reinterpret_cast<char*>(md), len);
}

}  // namespace

std::vector<uint8_t> randomBytes(size_t n) {
  std::vector<uint8_t> out(n);
  // A failed draw throws, so the zero-filled buffer can never be returned as if it were random.
  if (n > 0 && RAND_bytes(out.data(), static_cast<int>(n)) != 1) {
    throw std::runtime_error("randomBytes: no entropy");
  }
  return out;
}

std::string randomToken(size_t n) {
  auto bytes = randomBytes(n);
  return base64Url(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string randomDigits(size_t n) {
  std::string out;
  // Bytes from 250 to 255 are thrown away, so one batch of n may give fewer than n digits and the
  // loop then draws another.
  while (out.size() < n) {
    for (uint8_t b : randomBytes(n)) {
      if (b < 250 && out.size() < n) {  // 250 = 25 * 10 keeps the digits uniform
        out.push_back(static_cast<char>('0' + b % 10));
      }
    }
  }
  return out;
}

std::string base64Url(std::string_view bytes) {
  return jwt::base64UrlEncode(bytes);
}

std::string sha256Hex(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string raw = sha256Raw(text), out;
  for (unsigned char c : raw) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

std::string base32Encode(const std::vector<uint8_t>& bytes) {
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (uint8_t b : bytes) {
    buffer = (buffer << 8) | b;
    bits += 8;
    // Takes five bits at a time from the top of the pending ones. For "f" (01100110) the first
    // five, 01100, are 12 and give M; 110 stays pending. Bits already used remain higher up in
    // buffer, and the mask with 31 removes them.
    while (bits >= 5) {
      out.push_back(kBase32[(buffer >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  // The last bits are filled up with zeros on the right: 110 becomes 11000, which is 24 and gives
  // Y, so "f" encodes as MY.
  if (bits > 0) out.push_back(kBase32[(buffer << (5 - bits)) & 31]);
  return out;
}

std::optional<std::vector<uint8_t>> base32Decode(std::string_view text) {
  std::vector<uint8_t> out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == ' ' || c == '=' || c == '-') continue;
    const char* p = std::strchr(kBase32, std::toupper(static_cast<unsigned char>(c)));
    // strchr also finds the terminator of kBase32, so a NUL in the text gives a non-null pointer;
    // the second test rejects it.
    if (!p || *p == '\0') return std::nullopt;
    buffer = (buffer << 5) | static_cast<uint32_t>(p - kBase32);
    bits += 5;
    if (bits >= 8) {
      out.push_back(static_cast<uint8_t>((buffer >> (bits - 8)) & 0xff));
      bits -= 8;
    }
  }
  // Fewer than eight bits left over make no byte and are dropped: MY carries ten bits, which yield
  // one byte and leave two.
  return out;
}

std::string hotp(const std::vector<uint8_t>& key, uint64_t counter, int digits) {
  unsigned char msg[8];
  // The counter is hashed as eight bytes with the highest first, so the array is filled from its
  // end.
  for (int i = 7; i >= 0; --i) {
    msg[i] = static_cast<unsigned char>(counter & 0xff);
    counter >>= 8;
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), msg, sizeof msg, md, &len) ||
      len < 20) {
    throw std::runtime_error("hotp: hmac failed");
  }
  // The low four bits of the last byte choose where to read, from 0 to 15. Four bytes from there
  // end at index 18 at the latest, inside the 20 bytes checked above. Masking with 0x7f keeps the
  // number to 31 bits.
  int offset = md[len - 1] & 0x0f;
  uint32_t bin = (static_cast<uint32_t>(md[offset] & 0x7f) << 24) |
                 (static_cast<uint32_t>(md[offset + 1]) << 16) |
                 (static_cast<uint32_t>(md[offset + 2]) << 8) | md[offset + 3];
  // mod is ten to the power of digits and must fit 32 bits, so digits has to lie between 1 and 9.
  uint32_t mod = 1;
  for (int i = 0; i < digits; ++i) mod *= 10;
  std::string code = std::to_string(bin % mod);
  // Leading zeros vanish in to_string and are put back here: 7081804 with eight digits becomes
  // 07081804.
  return std::string(static_cast<size_t>(digits) - code.size(), '0') + code;
}

std::string totpAt(const std::vector<uint8_t>& key, int64_t unixSeconds, TotpParams p) {
  return hotp(key, static_cast<uint64_t>(unixSeconds / p.periodSeconds), p.digits);
}

std::optional<int64_t> matchTotp(const std::vector<uint8_t>& key, std::string_view code,
                                 int64_t unixSeconds, int window, TotpParams p) {
  if (code.size() != static_cast<size_t>(p.digits) ||
      !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int64_t step = unixSeconds / p.periodSeconds;
  // Steps are tried from the oldest to the newest, and the first match is returned. Near time zero
  // the window can reach below step 0; those steps are skipped, as the cast to unsigned would turn
  // them into huge counters.
  for (int d = -window; d <= window; ++d) {
    int64_t s = step + d;
    if (s >= 0 && constantTimeEquals(hotp(key, static_cast<uint64_t>(s), p.digits), code)) return s;
  }
  return std::nullopt;
}

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string otpauthUri(std::string_view issuer, std::string_view account,
                       std::string_view base32Secret, TotpParams p) {
  // Each part is encoded alone so that the colon between them stays a separator; a colon inside a
  // name becomes %3A.
  std::string label = issuer.empty() ? percentEncode(account)
                                     : percentEncode(issuer) + ":" + percentEncode(account);
  std::string uri = "otpauth://totp/" + label + "?secret=" + std::string(base32Secret);
  if (!issuer.empty()) uri += "&issuer=" + percentEncode(issuer);
  uri += "&algorithm=SHA1&digits=" + std::to_string(p.digits) +
         "&period=" + std::to_string(p.periodSeconds);
  return uri;
}

bool pkceMethodKnown(std::string_view method) {
  return equalsIgnoreCase(method, "s256") || equalsIgnoreCase(method, "plain");
}

bool pkceMatches(std::string_view method, std::string_view challenge, std::string_view verifier) {
  // RFC 7636: a verifier is 43 to 128 characters.
  if (verifier.size() < 43 || verifier.size() > 128) return false;
  // The challenge is the unpadded base64url form of the verifier's SHA-256, always 43 characters,
  // so a padded challenge fails on its length.
  if (equalsIgnoreCase(method, "s256"))
    return constantTimeEquals(base64Url(sha256Raw(verifier)), challenge);
  if (equalsIgnoreCase(method, "plain")) return constantTimeEquals(verifier, challenge);
  return false;
}

}  // namespace backend::auth
