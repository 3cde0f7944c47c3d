/*
 * Converts between bytes and Base64url text, and uses that to read a token's claims and to make a
 * PKCE verifier and its challenge, with GLib doing the Base64 and OpenSSL the random bytes and the
 * hash.
 */
#include "platform/supabase/jwt.h"

#include <glib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace supabase {

std::string base64UrlEncode(std::string_view bytes) {
  gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(b64);
  g_free(b64);
  for (char& c : out) {
    if (c == '+')
      c = '-';
    else if (c == '/')
      c = '_';
  }
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
  std::string s(text);
  // GLib's decoder skips characters it does not know, so they are refused here first.
  for (char& c : s) {
    if (c == '-')
      c = '+';
    else if (c == '_')
      c = '/';
    else if (!(g_ascii_isalnum(c) || c == '+' || c == '/' || c == '='))
      return std::nullopt;
  }
  // One character left over carries only 6 bits, too few for a byte; two or three are padded, so
  // "YQ" becomes "YQ==" and decodes to "a".
  if (s.size() % 4 == 1) return std::nullopt;
  while (s.size() % 4) s += '=';
  gsize len = 0;
  guchar* raw = g_base64_decode(s.c_str(), &len);
  std::string out(reinterpret_cast<const char*>(raw), len);
  g_free(raw);
  return out;
}

std::optional<base::Json> decodeJwtPayload(std::string_view token) {
  const auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = token.find('.', first + 1);
  // Exactly two dots are required, so a token of four parts is refused too.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
    return std::nullopt;
  auto payload = base64UrlDecode(token.substr(first + 1, second - first - 1));
  if (!payload) return std::nullopt;
  auto json = base::json::tryParse(*payload);
  if (!json || !json->is_object()) return std::nullopt;
  return json;
}

std::string generateCodeVerifier() {
  // 48 bytes encode to 64 characters without padding, inside the 43 to 128 allowed.
  unsigned char bytes[48];
  if (RAND_bytes(bytes, sizeof bytes) != 1)
    throw std::runtime_error("no secure random source for the code verifier");
  return base64UrlEncode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

std::string codeChallengeS256(std::string_view verifier) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(verifier.data(), verifier.size(), digest, &len, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  return base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest), len));
}

}  // namespace supabase
