// A signed-in start against the local backend opens on the organization context the last run
// loaded on this device and loads the fresh one behind it, so that no read of the backend stands
// between launch and the first screen.
#include "app/services/foundation/app_state.h"
#include "app/services/identity/testing/auth_start_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

class AuthKeptContextBackendTest : public testing::AuthStartBackendTest {
 protected:
  static AuthService& auth() { return AuthService::instance(); }
  std::string sql(const std::string& statement, const std::vector<std::string>& params) {
    return supabase::testing::sql(env_, statement, params)[0]["id"];
  }
};

// First in its process: the auth service starts once per process.
TEST_F(AuthKeptContextBackendTest, ASignedInStartOpensOnTheKeptContextAndRefreshesItBehind) {
  ASSERT_FALSE(auth().isInitialized());
  // The run before: the owner of "Before" signs in and its context is loaded.
  auto made = wait(SupaLoom::client()->auth().signUp(supabase::testing::uniqueEmail("kept"),
                                                     "a long enough password 1"));
  ASSERT_TRUE(made.session);
  const supabase::User user = made.session->user;
  // Its maker becomes its owner.
  const std::string org = sql(
      "insert into public.organizations (name, created_by) values ('Before', $1) returning id",
      {user.id});
  auth().setCurrentUser(user);
  wait(auth()._loadOrganizationContext(user.id));
  ASSERT_TRUE(auth().organizationContext());
  ASSERT_EQ(auth().organizationContext()->organizationName, "Before");

  // The program ends; meanwhile the organization is renamed on another device.
  auth().setOrganizationContext(std::nullopt);
  auth().setCurrentUser(std::nullopt);
  WxAppState::instance().update([](WxAppState& s) { s.organizationId.reset(); });
  sql("update public.organizations set name = 'After' where id = $1 returning id", {org});
  relaunch();

  wait(auth().initialize());
  // Ready on what this device knew, before any answer of the backend.
  EXPECT_TRUE(auth().isInitialized());
  ASSERT_TRUE(auth().currentUser());
  EXPECT_EQ(auth().currentUser()->id, user.id);
  EXPECT_EQ(auth().organizationContext(),
            (std::optional<OrganizationContext>{{org, "Before", "owner"}}));
  EXPECT_EQ(WxAppState::instance().organizationId, org);
  EXPECT_TRUE(printed("AuthService.initialize: ready (loggedIn=true)"));

  // The fresh context follows from the backend.
  wait(auth().refreshOrganizationContext());
  EXPECT_EQ(auth().organizationContext(),
            (std::optional<OrganizationContext>{{org, "After", "owner"}}));
}

}  // namespace
}  // namespace app
