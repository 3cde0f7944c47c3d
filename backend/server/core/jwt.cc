/*
 * Signs and verifies compact JWTs with HMAC-SHA256, using its own base64url coding. verify runs
 * checkSigned for form, algorithm and signature and then checkTimes, and hands out the claims only
 * after both pass. verifyCached keeps payloads that passed checkSigned, by token text, and repeats
 * just the time check for them. Time results are not cached, because a token that is valid now can
 * expire later.
 */
#include "backend/server/core/jwt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <unordered_map>

namespace backend::jwt {
namespace {

std::string hmacSha256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

int64_t nowUnix() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A missing claim sets no limit, but one that is not a number fails. exp is exclusive and nbf
// inclusive: at now = 100, exp 100 is expired and exp 101 is not, while nbf 100 is already valid
// and nbf 101 is not.
VerifyError checkTimes(const base::Json& payload, int64_t nowSeconds) {
  int64_t now = nowSeconds ? nowSeconds : nowUnix();
  auto exp = payload.find("exp");
  if (exp != payload.end() && (!exp->is_number() || exp->get<double>() <= static_cast<double>(now)))
    return VerifyError::kExpired;
  auto nbf = payload.find("nbf");
  if (nbf != payload.end() && (!nbf->is_number() || nbf->get<double>() > static_cast<double>(now)))
    return VerifyError::kNotYetValid;
  return VerifyError::kNone;
}

}  // namespace

std::string base64UrlEncode(std::string_view bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Where char is signed, a byte of 0x80 or more would be negative without the cast, and its sign
  // bits would spill over the other bytes of n.
  auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One byte left gives two characters and two bytes left give three, with no = padding: 4 bytes
  // make 4 + 2 = 6 characters.
  if (i + 1 == bytes.size()) {
    uint32_t n = b(i) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
  } else if (i + 2 == bytes.size()) {
    uint32_t n = (b(i) << 16) | (b(i + 1) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
  }
  return out;
}

// Collects 6 bits a character and emits a byte whenever 8 are there: two characters are 12 bits,
// so one byte goes out and 4 bits are left over. Padding, like any character outside the alphabet,
// returns false, and out may then hold a partial result.
bool base64UrlDecode(std::string_view text, std::string& out) {
  out.clear();
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '-')
      v = 62;
    else if (c == '_')
      v = 63;
    else
      return false;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // A lone trailing character (6 bits) cannot come from an encoder.
  return bits < 6;
}

std::string sign(const base::Json& claims, std::string_view secret) {
  static const std::string header = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
  std::string input = header + "." + base64UrlEncode(claims.dump());
  return input + "." + base64UrlEncode(hmacSha256(secret, input));
}

namespace {

// Decodes the token and checks its form, algorithm and signature; `payload` is set when it
// passes. Times are not checked.
VerifyError checkSigned(std::string_view token, std::string_view secret, base::Json& payload) {
  auto d1 = token.find('.');
  auto d2 = d1 == std::string_view::npos ? d1 : token.find('.', d1 + 1);
  if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos)
    return VerifyError::kMalformed;
  std::string headerText, payloadText, sig;
  if (!base64UrlDecode(token.substr(0, d1), headerText) ||
      !base64UrlDecode(token.substr(d1 + 1, d2 - d1 - 1), payloadText) ||
      !base64UrlDecode(token.substr(d2 + 1), sig))
    return VerifyError::kMalformed;
  // Text that does not parse becomes a JSON null, which the is_object test then refuses.
  auto header = base::json::tryParseLimited(headerText).value_or(nullptr);
  auto body = base::json::tryParseLimited(payloadText).value_or(nullptr);
  if (!header.is_object() || !body.is_object()) return VerifyError::kMalformed;
  auto alg = header.find("alg");
  if (alg == header.end() || !alg->is_string() || alg->get<std::string>() != "HS256")
    return VerifyError::kAlgorithm;
  // The signature covers the encoded header and payload as received, with the dot between them,
  // not the decoded JSON.
  std::string expected = hmacSha256(secret, token.substr(0, d2));
  // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not tell how much
  // of a signature was right. The sizes must be compared first, as it reads sig.size() bytes from
  // both sides.
  if (sig.size() != expected.size() || CRYPTO_memcmp(sig.data(), expected.data(), sig.size()) != 0)
    return VerifyError::kSignature;
  payload = std::move(body);
  return VerifyError::kNone;
}

}  // namespace

Verified verify(std::string_view token, std::string_view secret, int64_t nowSeconds) {
  Verified r;
  base::Json payload;
  r.error = checkSigned(token, secret, payload);
  if (r.ok()) r.error = checkTimes(payload, nowSeconds);
  if (r.ok()) r.claims = std::move(payload);
  return r;
}

Verified verifyCached(std::string_view token, std::string_view secret, int64_t nowSeconds) {
  struct Entry {
    std::string secret;
    base::Json claims;
  };
  // Each worker process keeps its own; only signed tokens are kept.
  thread_local std::unordered_map<std::string, Entry> cache;
  auto it = cache.find(std::string(token));
  // An entry made with another secret counts as a miss. If the check then fails, that entry stays
  // as it was.
  if (it == cache.end() || it->second.secret != secret) {
    base::Json payload;
    if (VerifyError e = checkSigned(token, secret, payload); e != VerifyError::kNone)
      return Verified{e, {}};
    // A signed payload: its times are checked on every use.
    if (cache.size() >= 4096) cache.clear();
    it = cache.insert_or_assign(std::string(token), Entry{std::string(secret), std::move(payload)})
             .first;
  }
  Verified r;
  r.error = checkTimes(it->second.claims, nowSeconds);
  // Copied, not moved: the entry must keep its claims for the next call.
  if (r.ok()) r.claims = it->second.claims;
  return r;
}

const char* describe(VerifyError e) {
  switch (e) {
    case VerifyError::kNone:
      return "";
    case VerifyError::kMalformed:
      return "JWSError (CompactDecodeError Invalid number of parts)";
    case VerifyError::kAlgorithm:
      return "JWSError JWSInvalidAlgorithm";
    case VerifyError::kSignature:
      return "JWSError JWSInvalidSignature";
    case VerifyError::kExpired:
      return "JWT expired";
    case VerifyError::kNotYetValid:
      return "JWT not yet valid";
  }
  return "";
}

}  // namespace backend::jwt
