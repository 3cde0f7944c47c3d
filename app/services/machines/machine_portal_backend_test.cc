// The machine status link against the local backend: issuing, reusing and renewing a machine's
// token, and what a visitor (signed out, or signed in elsewhere) gets for a token.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/services/machines/machine_portal_service.h"
#include "app/services/testing/owner_backend_test.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// The fixture asks for a second organization because the visitor test needs someone who is signed
// in but is no member of the machine's own.
class MachinePortalBackendTest : public testing::OwnerBackendTest {
 protected:
  MachinePortalBackendTest()
      : OwnerBackendTest({.tag = "machine-owner", .organization = "Bodyworks Ltd",
                          .otherOrganization = true}) {}

  // VINs are unique in an organization: only the default machine carries '1ftx9'.
  std::string machine(const std::string& org, const std::string& name = "Dump body 7") {
    // Names other than the default get a null VIN, so one test can add several machines without
    // clashing. The default VIN is stored in lower case, which lets the visitor test see that the
    // subtitle shows it as "1FTX9".
    return value(
        "insert into public.machines (organization_id, display_name, chassis_vin, customer_name, "
        "status) values ($1::uuid, $2, case when $2 = 'Dump body 7' then '1ftx9' end, 'Ann', "
        "'rework') returning id",
        {org, name});
  }
  // A token row made by hand, expiring that many minutes from now (none: never).
  std::string tokenRow(const std::string& machineId, std::optional<int> minutes,
                       const std::string& age = "1 hour") {
    // No minutes travel as an empty string, which becomes a null expiry; nullif keeps that empty
    // string away from the int cast. The age goes into created_at, the column the service sorts
    // by, so it decides which row counts as newest regardless of when it was inserted.
    return value(
        "insert into public.machine_portal_tokens (organization_id, machine_id, access_token, "
        "expires_at, created_at) values ($1::uuid, $2, md5(random()::text) || 'a', "
        "case when $3 = '' then null else now() + make_interval(mins => nullif($3, '')::int) end, "
        "now() - $4::interval) returning access_token",
        {org_, machineId, minutes ? std::to_string(*minutes) : "", age});
  }
  // Counts expired rows as well, which is how a test tells a renewed token from a reused one.
  std::string tokenCount(const std::string& machineId) {
    return value("select count(*)::text from public.machine_portal_tokens where machine_id = $1",
                 {machineId});
  }
  // A key left out of the columns is inserted as an explicit null, so a column default does not
  // step in; only created_at has its own fallback, now(). The update titled "Unmarked" therefore
  // has a null visible_to_customer rather than false.
  std::string update(const std::string& machineId, const Json& columns) {
    return value(
        "insert into public.machine_process_updates (organization_id, machine_id, process_type, "
        "lifecycle_stage, title, notes, photo_path, visible_to_customer, created_at) "
        "select $1::uuid, $2, u.process_type, u.lifecycle_stage, u.title, u.notes, u.photo_path, "
        "u.visible_to_customer, coalesce(u.created_at, now()) "
        "from jsonb_to_record($3::jsonb) as u(process_type text, lifecycle_stage text, "
        "title text, notes text, photo_path text, visible_to_customer boolean, "
        "created_at timestamptz) returning id",
        {org_, machineId, columns.dump()});
  }
  MachinePortalService& service() { return MachinePortalService::instance(); }
};

TEST_F(MachinePortalBackendTest, ALinkIsReusedUntilItExpires) {
  const std::string m = machine(org_);
  const std::string first = wait(service().createOrRefreshLink(m));
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{33,38}"))) << first;
  // The service sends expires_at but not created_at, so the two times can come from different
  // clocks; rounding to whole days absorbs the small gap. 15,552,000 seconds / 86,400 = 180.
  EXPECT_EQ(value("select round(extract(epoch from expires_at - created_at) / 86400)::text "
                  "from public.machine_portal_tokens where access_token = $1",
                  {first}),
            "180");
  EXPECT_EQ(value("select created_by::text from public.machine_portal_tokens "
                  "where access_token = $1",
                  {first}),
            ownerId_);
  EXPECT_EQ(wait(service().createOrRefreshLink(m)), first);
  // "/machine/" has 9 characters, so the substring starts that far before the token and the check
  // holds for whatever origin is configured.
  EXPECT_EQ(service().portalUrlForToken(first).substr(
                service().portalUrlForToken(first).size() - first.size() - 9),
            "/machine/" + first);

  struct Case {
    const char* name;
    std::optional<int> minutes;
    bool reused;
  } cases[] = {
      {"expires in a minute", 1, true},
      {"never expires", std::nullopt, true},
      {"expired a minute ago", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A machine of its own for each case starts with no tokens, so the counts below are exactly 1
    // when reused and 2 when renewed.
    const std::string other = machine(org_, c.name);
    const std::string row = tokenRow(other, c.minutes);
    const std::string got = wait(service().createOrRefreshLink(other));
    EXPECT_EQ(got == row, c.reused);
    EXPECT_EQ(tokenCount(other), c.reused ? "1" : "2") << "an expired row stays";
    // The renewed row is newer than the expired one, which was dated an hour back, so the next
    // call finds it and issues no third token.
    if (!c.reused) EXPECT_EQ(wait(service().createOrRefreshLink(other)), got);
  }

  // Only the newest row counts: an old live token behind a newer expired one is not used.
  const std::string renewed = machine(org_, "renewed");
  // The live row has 600 minutes left but is 2 days old; the expired one is 1 hour old. The
  // service looks at a single row, the newest, finds it expired and issues a new token instead of
  // searching further back.
  const std::string old = tokenRow(renewed, 600, "2 days");
  tokenRow(renewed, -1, "1 hour");
  EXPECT_NE(wait(service().createOrRefreshLink(renewed)), old);

  // Another organization's token of the same machine id is not ours.
  AuthService::instance().setCurrentUser(std::nullopt);
  // The inner catch checks the message and throws again, so that EXPECT_THROW can still check the
  // type. The next block does the same.
  EXPECT_THROW(
      {
        try {
          wait(service().createOrRefreshLink(m));
        } catch (const MachinePortalStateError& e) {
          EXPECT_STREQ(e.what(), MachinePortalService::kNotSignedIn);
          throw;
        }
      },
      MachinePortalStateError);
  // The user must be back before the organization is cleared: the service checks the sign-in first
  // and would otherwise answer kNotSignedIn again.
  signInOwner();
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_THROW(
      {
        try {
          wait(service().createOrRefreshLink(m));
        } catch (const MachinePortalStateError& e) {
          EXPECT_STREQ(e.what(), MachinePortalService::kNoOrganization);
          throw;
        }
      },
      MachinePortalStateError);
}

TEST_F(MachinePortalBackendTest, AVisitorSeesTheMachineAndOnlyItsCustomerUpdates) {
  const std::string m = machine(org_);
  // The two visible updates carry fixed dates a day apart, so their order in the answer is known:
  // March 2 first, then March 1.
  update(m, {{"process_type", "welding"}, {"lifecycle_stage", "build"}, {"title", "Frame"},
             {"visible_to_customer", true}, {"created_at", "2026-03-01T10:00:00Z"}});
  update(m, {{"process_type", "paint"}, {"title", "Shop only"}, {"visible_to_customer", false}});
  update(m, {{"title", "Unmarked"}});
  update(m, {{"process_type", "inspection"}, {"lifecycle_stage", "inspection_final"},
             {"notes", "Passed"}, {"photo_path", "process_updates/x/y.png"},
             {"visible_to_customer", true}, {"created_at", "2026-03-02T10:00:00Z"}});
  // Both tokens are made while the owner is still signed in; the checks below run after the owner
  // has signed out.
  const std::string token = wait(service().createOrRefreshLink(m));
  const std::string expired = tokenRow(machine(org_, "old"), -1, "1 minute");

  // Run once for each kind of visitor with the same expectations. An ASSERT in here leaves only
  // the lambda, so the test goes on to the next visitor.
  const auto check = [&](const char* caller) {
    SCOPED_TRACE(caller);
    const auto session = wait(service().resolveToken(token));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->organizationName, "Bodyworks Ltd");
    EXPECT_EQ(session->machine.id, m);
    EXPECT_EQ(session->machine.title(), "Dump body 7");
    EXPECT_EQ(session->machine.subtitle(), "VIN 1FTX9 · Ann · Rework");
    // Four updates were stored; the one marked false and the one with a null mark must both be
    // left out.
    ASSERT_EQ(session->updates.size(), 2u);
    EXPECT_EQ(session->updates[0].notes, "Passed");
    EXPECT_EQ(session->updates[0].lifecycleStage, "inspection_final");
    EXPECT_EQ(session->updates[0].photoPath, "process_updates/x/y.png");
    EXPECT_EQ(session->updates[1].title, "Frame");
    for (const std::string& bad : {expired, std::string("nope"), std::string(""),
                                   std::string(500, 'a'), std::string("' or 1=1 --")})
      EXPECT_FALSE(wait(service().resolveToken(bad))) << bad.substr(0, 20);
  };
  wait(SupaLoom::client()->auth().signOut());
  check("signed out");
  signUp("machine-stranger");
  // The stranger becomes an owner elsewhere, so the empty lists below show that even the highest
  // role used here opens nothing outside its own organization.
  sql("insert into public.organization_members (organization_id, user_id, role) "
      "values ($1::uuid, $2::uuid, 'owner')",
      {otherOrg_, SupaLoom::client()->auth().currentUser()->id});
  check("signed in elsewhere");
  // A member of the other organization reads none of our machines, updates or tokens.
  for (const char* table : {"machines", "machine_process_updates", "machine_portal_tokens"}) {
    EXPECT_TRUE(wait(SupaLoom::client()->from(table).select("*").list()).empty()) << table;
  }

  // A machine without a name shows "Machine"; its organization's blank name none.
  sql("update public.organizations set name = ' ' where id = $1::uuid", {org_});
  sql("update public.machines set display_name = null, chassis_vin = null where id = $1", {m});
  // The stranger is still signed in and the token is unchanged; the new values show up because
  // each call asks the backend again.
  const auto nameless = wait(service().resolveToken(token));
  ASSERT_TRUE(nameless);
  EXPECT_EQ(nameless->organizationName, std::nullopt);
  EXPECT_EQ(nameless->machine.title(), "Machine");
}

}  // namespace
}  // namespace app
