// The organization's appointment requests against the local backend, signed in as a real member.
#include "app/services/booking/portal_booking_service.h"

#include <gtest/gtest.h>

#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/app_backend_test.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

class PortalBookingBackendTest : public testing::AppBackendTest {
 protected:
  PortalBookingBackendTest() : AppBackendTest({.auth = false}) {}

  void SetUp() override {
    AppBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    user_ = wait(SupaLoom::client()->auth().signUp(supabase::testing::uniqueEmail("booking"),
                                                   "a long enough password 1"))
                .session->user.id;
    own_ = organization("Own shop");
    other_ = organization("Other shop");
    sql("insert into public.organization_members (organization_id, user_id, role) "
        "values ($1, $2, 'member')",
        {own_, user_});
  }
  std::string organization(const std::string& name) {
    return sql("insert into public.organizations (name) values ($1) returning id", {name})[0]["id"];
  }
  // A request made `minutesAgo` minutes before now.
  void request(const std::string& org, const std::string& status, int minutesAgo) {
    sql("insert into public.portal_appointment_requests (organization_id, status, created_at) "
        "values ($1, $2, now() - make_interval(mins => $3::int))",
        {org, status, std::to_string(minutesAgo)});
  }
  static void workIn(const std::string& org) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = org, .role = "member"});
  }
  static std::vector<std::string> statuses(const std::vector<Json>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.value("status", ""));
    return out;
  }
  static std::vector<Json> list() {
    return wait(PortalBookingService::instance().listPendingForOrg());
  }

  std::string user_, own_, other_;
};

TEST_F(PortalBookingBackendTest, EveryRequestOfTheOrganizationNewestFirst) {
  request(own_, "pending", 30);
  request(own_, "declined", 5);
  request(own_, "scheduled", 60);
  request(other_, "pending", 1);
  workIn(own_);
  EXPECT_EQ(statuses(list()), (std::vector<std::string>{"declined", "pending", "scheduled"}));

  // Another organization's requests stay hidden, also when asked for by its id.
  workIn(other_);
  EXPECT_TRUE(list().empty());
  auto all = SupaLoom::client()->from("portal_appointment_requests");
  all.select("organization_id");
  const Json visible = wait(all.list());
  for (const auto& row : visible) EXPECT_EQ(row["organization_id"], own_);
}

TEST_F(PortalBookingBackendTest, WithoutAnOrganizationThereAreNone) {
  request(own_, "pending", 1);
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(list().empty());
}

TEST_F(PortalBookingBackendTest, MoreRequestsThanTheServerSendsAtOnceAreAllCounted) {
  sql("insert into public.portal_appointment_requests (organization_id, status) "
      "select $1, 'pending' from generate_series(1, 1003)",
      {own_});
  workIn(own_);
  EXPECT_EQ(list().size(), 1003u);
}

TEST_F(PortalBookingBackendTest, ABackendRefusalReachesTheCaller) {
  workIn(own_);
  // Signed out, the anonymous key may not read the table.
  wait(SupaLoom::client()->auth().signOut());
  EXPECT_ANY_THROW(list());
}

}  // namespace
}  // namespace app
