/*
 * Tests password hashing, the encoders, one-time codes, PKCE, random tokens and the refresh-token
 * decision without a server or a database. Most tests are tables of inputs and expected results,
 * some built on published vectors. Where a value is random, the test checks its shape or relates
 * two results to each other. Times are passed in as arguments, so no result depends on the clock.
 */
#include <gtest/gtest.h>

#include "backend/server/auth/password.h"
#include "backend/server/auth/refresh_rotation.h"
#include "backend/server/auth/secrets.h"

namespace backend::auth {
namespace {

std::vector<uint8_t> bytesOf(std::string_view s) {
  return {s.begin(), s.end()};
}

TEST(AuthPassword, HashesAreSaltedBcryptAndVerify) {
  // Cost 4 is the lowest bcrypt takes, 16 rounds, which keeps these calls quick; it shows up as 04
  // in the prefix checked below.
  std::string a = hashPassword("correct horse", 4);
  std::string b = hashPassword("correct horse", 4);
  EXPECT_EQ(a.rfind("$2b$04$", 0), 0u) << a;
  // Equal passwords give different hashes because each has its own salt. The salt is part of the
  // hash text, which is why both still verify.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find("correct horse"), std::string::npos);
  EXPECT_TRUE(verifyPassword("correct horse", a));
  EXPECT_TRUE(verifyPassword("correct horse", b));
  EXPECT_FALSE(verifyPassword("correct horsf", a));
  EXPECT_FALSE(verifyPassword("", a));
  EXPECT_FALSE(verifyPassword("correct horse", "correct horse"));  // never a clear-text match
  EXPECT_FALSE(verifyPassword("correct horse", ""));
}

TEST(AuthPassword, NulAndEmptyNeverMatchTheHashOfWhatPrecedesThem) {
  // crypt() reads up to the first NUL: these hashes are what such passwords turn into.
  std::string empty = hashPassword("", 4);
  std::string prefix = hashPassword("abc", 4);
  using namespace std::string_literals;
  // The s suffix keeps the characters after a NUL, where a plain literal would be cut short on
  // conversion to std::string. The hashes are held by reference and so must outlive the table.
  struct Case {
    std::string password;
    const std::string& hash;
  } cases[] = {{"\0abcdefgh"s, empty}, {""s, empty}, {"abc\0def"s, prefix}, {"abc\0"s, prefix}};
  for (const auto& c : cases) {
    EXPECT_FALSE(verifyPassword(c.password, c.hash)) << c.password.size();
  }
  // The same hash accepts its real password, so the refusals above come from the NUL and not from
  // an unusable hash.
  EXPECT_TRUE(verifyPassword("abc", prefix));
}

TEST(AuthPassword, NewPasswordRules) {
  // With a minimum of 6, both limits are inclusive: 6 and 72 characters pass, 5 and 73 do not. The
  // last two rows are long enough, so only their NUL can make them fail. The explicit length of 9
  // keeps that NUL in the string.
  struct Case {
    std::string password;
    bool ok;
  } cases[] = {{"12345", false},
               {"123456", true},
               {std::string(72, 'x'), true},
               {std::string(73, 'x'), false},
               {std::string("\0abcdefgh", 9), false},
               {std::string("abcdefgh\0", 9), false}};
  for (const auto& c : cases) {
    EXPECT_EQ(!checkNewPassword(c.password, 6).has_value(), c.ok) << c.password.size();
  }
  EXPECT_EQ(checkNewPassword("abc", 6)->message, "Password should be at least 6 characters.");
}

TEST(AuthSecrets, Base32MatchesRfc4648) {
  // Zero to six bytes cover each possible remainder of base32's five-byte group, and each row is
  // checked in both directions.
  struct Case {
    std::string plain, encoded;
  } cases[] = {{"", ""},
               {"f", "MY"},
               {"fo", "MZXQ"},
               {"foo", "MZXW6"},
               {"foob", "MZXW6YQ"},
               {"fooba", "MZXW6YTB"},
               {"foobar", "MZXW6YTBOI"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base32Encode(bytesOf(c.plain)), c.encoded);
    EXPECT_EQ(base32Decode(c.encoded), bytesOf(c.plain));
  }
  EXPECT_EQ(base32Decode("mzxw 6ytb oi=="), bytesOf("foobar"));
  EXPECT_FALSE(base32Decode("MZXW1").has_value());  // '1' is not in the alphabet
}

TEST(AuthSecrets, TotpMatchesRfc6238Sha1Vectors) {
  // The key is these 20 ASCII characters themselves, not a base32 text to be decoded.
  auto key = bytesOf("12345678901234567890");
  struct Case {
    int64_t time;
    std::string code;
  } cases[] = {{59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
               {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000, "65353130"}};
  for (const auto& c : cases) {
    EXPECT_EQ(totpAt(key, c.time, {.digits = 8}), c.code) << c.time;
    // Both lengths are the same number reduced by a power of ten, so the six-digit code is the end
    // of the eight-digit one: at time 59, which is step 1, 94287082 gives 287082.
    EXPECT_EQ(totpAt(key, c.time), c.code.substr(2)) << c.time;
  }
}

TEST(AuthSecrets, TotpAcceptsOneStepOfDriftOnly) {
  auto key = randomBytes(20);
  const int64_t now = 1'700'000'000;
  std::string current = totpAt(key, now);
  // The result is the number of the matching step and not just a yes: here 1,700,000,000 / 30
  // gives 56,666,666.
  EXPECT_EQ(matchTotp(key, current, now), now / 30);
  EXPECT_EQ(matchTotp(key, totpAt(key, now - 30), now), now / 30 - 1);
  EXPECT_EQ(matchTotp(key, totpAt(key, now + 30), now), now / 30 + 1);
  std::string old = totpAt(key, now - 90);
  // Three steps back lies outside the window, but with a random key its code may by chance equal
  // one of the three accepted codes. The refusal is checked only when it does not.
  if (old != current && old != totpAt(key, now - 30) && old != totpAt(key, now + 30)) {
    EXPECT_FALSE(matchTotp(key, old, now));
  }
  // The first three have the wrong length, and the last has the right length but contains a
  // letter.
  for (std::string bad :
       {std::string(""), current.substr(0, 5), current + "0", std::string("12a456")}) {
    EXPECT_FALSE(matchTotp(key, bad, now)) << bad;
  }
}

TEST(AuthSecrets, OtpauthUriCarriesIssuerAndEncodesLabel) {
  // The plus and the @ of the account must be escaped, while the colon after the issuer stays as
  // it is.
  EXPECT_EQ(otpauthUri("Baltrune", "ann+1@example.com", "JBFHX9CSUMMI2IFV"),
            "otpauth://totp/Baltrune:ann%2B1%40example.com?secret=JBFHX9CSUMMI2IFV&issuer=Baltrune"
            "&algorithm=SHA1&digits=6&period=30");
}

TEST(AuthSecrets, PkceS256AndPlain) {
  const std::string verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
  const std::string challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
  EXPECT_TRUE(pkceMatches("s256", challenge, verifier));
  EXPECT_TRUE(pkceMatches("S256", challenge, verifier));
  // Dropping one character and adding another keeps the length at 43, so it is the digest that
  // differs and not the length rule that refuses.
  EXPECT_FALSE(pkceMatches("s256", challenge, verifier.substr(1) + "x"));
  // Under s256 the verifier is no proof of itself; the same pair passes as plain on the next line.
  EXPECT_FALSE(pkceMatches("s256", verifier, verifier));
  EXPECT_TRUE(pkceMatches("plain", verifier, verifier));
  EXPECT_FALSE(pkceMatches("plain", "short", "short"));  // verifiers are at least 43 characters
  EXPECT_FALSE(pkceMatches("md5", challenge, verifier));
  EXPECT_FALSE(pkceMethodKnown("md5"));
}

TEST(AuthSecrets, RandomTokensAndDigits) {
  std::string t = randomToken(32);
  // 32 bytes are 256 bits, and at six bits a character that takes 43 characters without padding.
  EXPECT_EQ(t.size(), 43u);
  EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_NE(t, randomToken(32));
  std::string d = randomDigits(6);
  EXPECT_EQ(d.size(), 6u);
  EXPECT_EQ(d.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(AuthRefreshRotation, Decisions) {
  // Every row runs with a reuse interval of 10 seconds. A rotation at 95 or 101 lies within 10 of
  // now = 100, while 80 and 200 are too far away on either side.
  struct Case {
    RefreshTokenState state;
    int64_t now;
    RefreshAction expected;
  } cases[] = {
      {{false, std::nullopt, false}, 100, RefreshAction::Rotate},
      {{true, 95, true}, 100, RefreshAction::ReuseChild},
      {{true, 101, true}, 100, RefreshAction::ReuseChild},  // rotated after this grant began
      {{true, 200, true}, 100, RefreshAction::RevokeFamily},
      {{true, 80, true}, 100, RefreshAction::RevokeFamily},   // past the reuse interval
      {{true, 99, false}, 100, RefreshAction::RevokeFamily},  // successor already used or gone
      {{true, std::nullopt, true}, 100, RefreshAction::RevokeFamily},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decideRefresh(c.state, c.now, 10), c.expected) << c.now;
  }
}

}  // namespace
}  // namespace backend::auth
