/*
 * Checks redirectAllowed against lists of permitted addresses. One table runs every address past
 * the same four-entry list and compares the verdict, while a second test gives each call a list of
 * its own to settle default ports and entries with user info.
 */
#include "backend/server/auth/redirect_allow.h"

#include <gtest/gtest.h>

namespace backend::auth {
namespace {

TEST(RedirectAllowTest, OnlyTheSchemeHostAndPortOfAnEntryPass) {
  const std::vector<std::string> allowed = {"baltrune://", "http://localhost",
                                            "https://app.example.com:8443/app",
                                            "http://127.0.0.1:54321"};
  struct Case {
    const char* address;
    bool allowed;
  } cases[] = {
      {"baltrune://auth/callback", true},
      {"BALTRUNE://auth/callback", true},
      {"http://localhost:3000/cb", true},
      {"http://LocalHost/cb?x=1#y", true},
      {"https://app.example.com:8443/app/reset", true},
      {"https://app.example.com:8443/app", true},
      {"http://127.0.0.1:54321/auth/v1/verify", true},
      // User info: a browser goes to the host after the "@".
      {"http://localhost:@evil.example/steal", false},
      {"http://localhost@evil.example/", false},
      {"http://user:pw@localhost/cb", false},
      {"http://@localhost/", false},
      {"http://localhost.evil.example/cb", false},
      {"http://localhost%2eevil.example/", false},
      {"http://evil.example/?http://localhost", false},
      {"https://localhost/cb", false},
      {"https://app.example.com/app/reset", false},
      {"https://app.example.com:8443/application", false},
      {"https://app.example.com:8443/", false},
      {"http://127.0.0.1:5432/", false},
      {"http://localhost\\@evil.example/", false},
      {"http://evil.example\\.localhost/", false},
      {"http://local\thost/", false},
      {"javascript:alert(1)//localhost", false},
      {"//evil.example/", false},
      {"/relative", false},
      {"not a uri", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // Streaming the address names the failing row, since every row shares this one expectation.
    EXPECT_EQ(redirectAllowed(c.address, allowed), c.allowed) << c.address;
  }
}

TEST(RedirectAllowTest, DefaultPortsCountAsGiven) {
  EXPECT_TRUE(redirectAllowed("https://app.example.com:443/x", {"https://app.example.com:443"}));
  // 443 is the https default, so leaving it out equals spelling it out.
  EXPECT_TRUE(redirectAllowed("https://app.example.com/x", {"https://app.example.com:443"}));
  EXPECT_FALSE(redirectAllowed("https://app.example.com:444/x", {"https://app.example.com:443"}));
  // An entry with user info lets nothing through.
  EXPECT_FALSE(redirectAllowed("http://localhost/", {"http://a@localhost"}));
}

}  // namespace
}  // namespace backend::auth
