/*
 * Signs or forges tokens and checks which VerifyError each one gets, from verify and from
 * verifyCached, and that base64url text decodes back to its bytes. The time is passed in, as kNow
 * or an offset from it, so no result depends on the system clock.
 */
#include "backend/server/core/jwt.h"

#include <gtest/gtest.h>

namespace backend::jwt {
namespace {

const std::string kSecret = "0123456789abcdef0123456789abcdef";
constexpr int64_t kNow = 1'700'000'000;

// sig goes in as given, already encoded, so a case can put a real signature, or none, on other
// contents.
std::string forge(const std::string& header, const std::string& payload, const std::string& sig) {
  return base64UrlEncode(header) + "." + base64UrlEncode(payload) + "." + sig;
}

TEST(Jwt, SignedTokenVerifiesAndKeepsClaims) {
  auto token = sign({{"role", "authenticated"}, {"sub", "u1"}, {"exp", kNow + 60}}, kSecret);
  auto v = verify(token, kSecret, kNow);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.claims["sub"], "u1");
  EXPECT_EQ(v.claims["role"], "authenticated");
}

TEST(Jwt, RefusesBadTokens) {
  auto good = sign({{"role", "anon"}, {"exp", kNow + 60}}, kSecret);
  auto sigOf = [&](const std::string& t) { return t.substr(t.rfind('.') + 1); };
  // The order of the checks shows here: an unsupported alg is reported as kAlgorithm although its
  // signature does not fit either.
  struct Case {
    const char* name;
    std::string token;
    VerifyError expected;
  } cases[] = {
      {"other secret", sign({{"role", "anon"}}, std::string(32, 'x')), VerifyError::kSignature},
      {"changed payload",
       forge(R"({"alg":"HS256","typ":"JWT"})", R"({"role":"service_role"})", sigOf(good)),
       VerifyError::kSignature},
      {"alg none", forge(R"({"alg":"none"})", R"({"role":"service_role"})", ""),
       VerifyError::kAlgorithm},
      {"alg HS512", forge(R"({"alg":"HS512"})", R"({"role":"anon"})", sigOf(good)),
       VerifyError::kAlgorithm},
      {"expired", sign({{"role", "anon"}, {"exp", kNow - 1}}, kSecret), VerifyError::kExpired},
      {"exp not a number", sign({{"exp", "soon"}}, kSecret), VerifyError::kExpired},
      {"not yet valid", sign({{"nbf", kNow + 100}}, kSecret), VerifyError::kNotYetValid},
      {"two parts", "abc.def", VerifyError::kMalformed},
      {"four parts", good + ".x", VerifyError::kMalformed},
      {"not base64", "a*b.c.d", VerifyError::kMalformed},
      {"payload not json", forge(R"({"alg":"HS256"})", "nope", "x"), VerifyError::kMalformed},
      {"empty", "", VerifyError::kMalformed},
  };
  for (const auto& c : cases) EXPECT_EQ(verify(c.token, kSecret, kNow).error, c.expected) << c.name;
}

TEST(Jwt, CachedVerificationStillChecksSignatureAndTimes) {
  auto token = sign({{"role", "anon"}, {"exp", kNow + 60}, {"nbf", kNow - 60}}, kSecret);
  // The cases share one cache and depend on their order. The first fills it and the next three
  // find the entry, where only the time differs: kNow + 61 is past the exp of kNow + 60, and kNow
  // - 61 is before the nbf of kNow - 60. The other secret must not be served from that entry, and
  // its failure must not spoil the last case.
  struct Case {
    const char* name;
    std::string secret;
    int64_t now;
    VerifyError expected;
  } cases[] = {
      {"fresh", kSecret, kNow, VerifyError::kNone},
      {"again", kSecret, kNow, VerifyError::kNone},
      {"expired since", kSecret, kNow + 61, VerifyError::kExpired},
      {"not yet valid then", kSecret, kNow - 61, VerifyError::kNotYetValid},
      {"other secret", std::string(32, 'x'), kNow, VerifyError::kSignature},
      {"ours again", kSecret, kNow, VerifyError::kNone},
  };
  for (const auto& c : cases) {
    auto v = verifyCached(token, c.secret, c.now);
    EXPECT_EQ(v.error, c.expected) << c.name;
    if (v.ok()) {
      EXPECT_EQ(v.claims["role"], "anon") << c.name;
    }
  }
  // The 32-byte signature is 43 characters; one more makes 44, which decode to 33 bytes. That is
  // still well-formed base64url, so the size comparison refuses it as kSignature, not kMalformed.
  EXPECT_EQ(verifyCached(token + "x", kSecret, kNow).error, VerifyError::kSignature);
}

TEST(Jwt, Base64UrlRoundTripsEveryLength) {
  std::string bytes;
  // Lengths 0 to 39 cover every remainder of the division by three, and the values include bytes
  // of 0x80 and more.
  for (int n = 0; n < 40; ++n) {
    std::string decoded;
    ASSERT_TRUE(base64UrlDecode(base64UrlEncode(bytes), decoded));
    EXPECT_EQ(decoded, bytes);
    bytes += static_cast<char>(n * 37 + 200);
  }
  std::string out;
  EXPECT_FALSE(base64UrlDecode("A", out));
}

}  // namespace
}  // namespace backend::jwt
