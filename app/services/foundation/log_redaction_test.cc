#include "app/services/foundation/log_redaction.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(LogRedactionTest, MasksSecretsAndKeepsTheRest) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"Authorization: Bearer abc.DEF-123_~+/xyz==", "Authorization: *** ***"},
      {"sent bearer   tok3n to server", "sent bearer   *** to server"},
      {"login password=hunter2 ok", "login password=*** ok"},
      {"API_KEY : sk_live_123 and apikey=zzz", "API_KEY : *** and apikey=***"},
      {"refresh_token=r1 secret:s2", "refresh_token=*** secret:***"},
      {R"({"access_token":"abc","x":1})", R"({"access_token":***)"},
      {"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig-nat_ure end", "jwt ***jwt*** end"},
      {"eyJshort.a.b stays", "eyJshort.a.b stays"},
      {"mail ann.lee+work@example.co.uk now", "mail ***@*** now"},
      {"card 4111 1111 1111 1111 declined", "card ***card*** declined"},
      {"card 4111-1111-1111-1111", "card ***card***"},
      {"epoch 1714550400123 kept", "epoch 1714550400123 kept"},
      // Epoch milliseconds and other bare digit runs that happen to pass the Luhn check.
      {"updated_at 1773100806000", "updated_at 1773100806000"},
      {"id 1234567812345670 kept", "id 1234567812345670 kept"},
      {"order 30569309025904", "order 30569309025904"},
      // Unbroken numbers that begin as an issuer's: Visa, Mastercard, Amex, Discover.
      {"pan=4111111111111111", "pan=***card***"},
      {"5555555555554444 on file", "***card*** on file"},
      {"amex 378282246310005", "amex ***card***"},
      {"6011000990139424", "***card***"},
      {"amex 3782 822463 10005", "amex ***card***"},
      // A code written after a grouped card stays; a number that fails the check stays.
      {"4111 1111 1111 1111 123", "***card*** 123"},
      {"4111 1111 1111 1112", "4111 1111 1111 1112"},
      {"job 42 synced in 120 ms", "job 42 synced in 120 ms"},
      {"", ""},
      {"ñandú Straße 東京", "ñandú Straße 東京"},
  };
  for (const auto& c : cases) EXPECT_EQ(redactLogText(c.in), c.want) << c.in;
}

TEST(LogRedactionTest, MaskedTextStaysAsItIs) {
  const char* masked = "Authorization: *** *** password=*** ***jwt*** ***@*** ***card***";
  EXPECT_EQ(redactLogText(masked), masked);
}

TEST(LogRedactionTest, VeryLongTokensAreMaskedWhole) {
  std::string huge = "token=" + std::string(300'000, 'a');
  EXPECT_EQ(redactLogText(huge), "token=***");
}

}  // namespace
}  // namespace app
