// Portal links against the local backend: the newest token of a client is reused while it lives,
// a new one is issued once it has expired, and only a signed-in member of an organization issues
// them.
#include <gtest/gtest.h>

#include <string>

#include "app/config/app_config.h"
#include "app/services/portal/client_portal_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "base/secure_random.h"

namespace app {
namespace {

using supabase::testing::wait;

class ClientPortalLinkTest : public testing::OwnerBackendTest {
 protected:
  ClientPortalLinkTest()
      : OwnerBackendTest({.tag = "portal-owner", .organization = "Portal Co", .client = "Robin"}) {}

  ClientPortalService& service() { return ClientPortalService::instance(); }

  // A token row of our client made directly; `expires` and `created` are SQL expressions.
  std::string tokenRow(const std::string& expires, const std::string& created) {
    const std::string token = ClientPortalService::newPortalToken(base::secureRandomBytes);
    sql("insert into public.client_portal_tokens (organization_id, client_id, access_token, "
        "expires_at, created_at) values ($1::uuid, $2::bigint, $3, " +
            expires + ", " + created + ")",
        {org_, std::to_string(client_), token});
    return token;
  }
  std::string failureOf(base::Future<std::string> call) {
    try {
      wait(call);
    } catch (const PortalStateError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(ClientPortalLinkTest, ANewLinkLastsNinetyDaysAndIsReusedWhileItLives) {
  const std::string token = wait(service().createOrRefreshPortalLink(client_));
  EXPECT_EQ(token.size(), 38u);
  EXPECT_EQ(value("select (abs(extract(epoch from expires_at - now()) - 7776000) < 60)::text "
                  "from public.client_portal_tokens where access_token = $1",
                  {token}),
            "true");
  EXPECT_EQ(value("select client_id::text || ' ' || organization_id::text "
                  "from public.client_portal_tokens where access_token = $1",
                  {token}),
            std::to_string(client_) + " " + org_);
  EXPECT_EQ(wait(service().createOrRefreshPortalLink(client_)), token);
  EXPECT_EQ(service().portalUrlForToken(token, 512),
            AppConfig::shareableAppOrigin() + "/portal/" + token + "?estimate=512");
}

TEST_F(ClientPortalLinkTest, OnlyTheNewestTokenIsLookedAt) {
  const std::string forever = tokenRow("null", "now() + interval '1 minute'");
  EXPECT_EQ(wait(service().createOrRefreshPortalLink(client_)), forever);
  EXPECT_EQ(wait(service().createOrRefreshPortalLink(client_)), forever);

  const std::string stillValid =
      tokenRow("now() + interval '30 days'", "now() + interval '2 minutes'");
  const std::string expired =
      tokenRow("now() - interval '1 second'", "now() + interval '3 minutes'");
  const std::string fresh = wait(service().createOrRefreshPortalLink(client_));
  EXPECT_NE(fresh, stillValid);
  EXPECT_NE(fresh, expired);
  EXPECT_NE(fresh, forever);
  // Expired rows stay; nothing is shortened.
  EXPECT_EQ(value("select count(*)::text from public.client_portal_tokens where client_id = $1",
                  {std::to_string(client_)}),
            "4");
}

TEST_F(ClientPortalLinkTest, IssuingNeedsASignedInUserAndAnOrganization) {
  AuthService::instance().setCurrentUser(std::nullopt);
  actAs("technician");
  EXPECT_EQ(failureOf(service().createOrRefreshPortalLink(client_)),
            "Must be signed in to generate portal links.");
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(failureOf(service().createOrRefreshPortalLink(client_)),
            "Must be signed in to generate portal links.");
  become(ownerId_, "owner");
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(failureOf(service().createOrRefreshPortalLink(client_)), "No organization context.");
  EXPECT_EQ(value("select count(*)::text from public.client_portal_tokens where client_id = $1",
                  {std::to_string(client_)}),
            "0");
}

}  // namespace
}  // namespace app
