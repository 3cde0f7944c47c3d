// The parts catalog against the local backend: order, the two ways a part is retired, and
// another organization's parts.
#include "app/services/parts/part_catalog_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/custom_code/actions/testing/dead_port.h"
#include "app/services/identity/auth_service.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;

// Keeps the rows' order, so comparing the result also checks the sorting; a row without a number
// still shows up as (none).
std::vector<std::string> numbers(const std::vector<PartsRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.partNumber().value_or("(none)"));
  return out;
}

// One account owns an organization with five parts, a second account owns another with one. The
// first account reads the list before and after it joins the second organization.
TEST(PartCatalogBackendTest, ListsByPartNumberAndLeavesRetiredPartsOutUnlessAsked) {
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  SupaLoom::reinitialize(env->anonKey, env->url);
  const std::string email = supabase::testing::uniqueEmail("catalog");
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(email, "a long enough password 1")).session);
  const std::string org = supabase::testing::organizationOwnedBy(*env, email, "Catalog");
  const std::string otherEmail = supabase::testing::uniqueEmail("catalog-other");
  // A separate client, so the shared one stays signed in as the first account.
  auto other = supabase::SupabaseClient::create(env->url, env->anonKey);
  wait(other->auth().signUp(otherEmail, "a long enough password 1"));
  other->dispose();
  const std::string otherOrg = supabase::testing::organizationOwnedBy(*env, otherEmail, "Other");

  // part number, is_active, status; the other organization's part is never listed
  const std::vector<std::vector<std::string>> parts = {
      {"C-3", "null", "null"},        // neither set: active
      {"A-1", "true", "'active'"},    // both say active
      {"B-2", "false", "'active'"},   // retired by its flag
      {"D-4", "null", "'inactive'"},  // retired by its status
      {"E-5", "true", "'on order'"},  // any other status is active
  };
  // The two state columns go in as SQL text because null and true must stay unquoted: E-5 ends in
  // true, 'on order'. The organization and number are bound as parameters. C-3 goes in first, so
  // insertion order cannot pass for sorted order.
  for (const auto& p : parts)
    supabase::testing::sql(*env,
                           "insert into public.parts (organization_id, part_number, is_active, "
                           "status) values ($1, $2, " +
                               p[1] + ", " + p[2] + ")",
                           {org, p[0]});
  // A-0 sorts ahead of A-1, so a leak would show up as the first entry.
  supabase::testing::sql(
      *env, "insert into public.parts (organization_id, part_number) values ($1, 'A-0')",
      {otherOrg});

  auto& catalog = PartCatalogService::instance();
  EXPECT_EQ(numbers(wait(catalog.listParts())), (std::vector<std::string>{"A-1", "C-3", "E-5"}));
  EXPECT_EQ(numbers(wait(catalog.listParts(/*includeInactive=*/true))),
            (std::vector<std::string>{"A-1", "B-2", "C-3", "D-4", "E-5"}));

  // A member of both organizations sees only the parts of the one they work in.
  supabase::testing::sql(*env,
                         "insert into public.organization_members (organization_id, user_id, role) "
                         "select $1, id, 'member' from auth.users where email = $2",
                         {otherOrg, email});
  // The signed-in account stays the same and only the organization context changes, so the context
  // has to decide which list comes back.
  for (const auto& [current, want] :
       {std::pair{otherOrg, std::vector<std::string>{"A-0"}},
        std::pair{org, std::vector<std::string>{"A-1", "C-3", "E-5"}}}) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = current, .role = "member"});
    EXPECT_EQ(numbers(wait(catalog.listParts())), want);
  }
  // The context and the shared client outlive this test, so both are cleared for the next one.
  AuthService::instance().setOrganizationContext(std::nullopt);
  SupaLoom::dispose();
}

TEST(PartCatalogBackendTest, AFailedReadFailsTheCall) {
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  // Nothing listens at this address, so the read cannot connect. It has to throw, because an empty
  // list would look like a catalog without parts.
  const testing::DeadPort stopped(/*listening=*/false);
  SupaLoom::reinitialize(env->anonKey, stopped.url());
  EXPECT_ANY_THROW(wait(PartCatalogService::instance().listParts()));
  SupaLoom::dispose();
}

}  // namespace
}  // namespace app
