// The accounting connection and sync runs against the local backend and its stand-in functions.
#include "app/services/accounting/qbo_backend_fixture.h"
#include "base/debug_log.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using Qbo = testing::QboBackendTest;
using supabase::testing::wait;

// Without a current organization each call ends at its own early check: the reads answer nullopt,
// false or an empty list, the runs answer kConnectFirst and the switch writes nothing.
TEST_F(Qbo, WithoutAnOrganizationNothingIsReadOrCalled) {
  // The organization is connected and has a log, but none is current.
  ASSERT_EQ(connect(), 200);
  sql("insert into public.qbo_sync_log (organization_id, direction, entity_type, status) "
      "values ($1::uuid, 'push', 'customers', 'success')",
      {org_});
  // The context is cleared only after the connection and log rows exist. With empty tables the
  // same answers would come back and prove nothing.
  AuthService::instance().setOrganizationContext(std::nullopt);
  auto& svc = QboSyncService::instance();
  EXPECT_EQ(wait(svc.getConnection()), std::nullopt);
  EXPECT_FALSE(wait(svc.isConnected()));
  EXPECT_EQ(wait(svc.syncPush()), QboSyncService::kConnectFirst);
  EXPECT_EQ(wait(svc.syncPull()), QboSyncService::kConnectFirst);
  EXPECT_EQ(wait(svc.syncBoth()), QboSyncService::kConnectFirst);
  EXPECT_TRUE(wait(svc.recentLogs()).empty());
  wait(svc.setAutoSyncEnabled(false));
  // Read by SQL for the stored organization id, so it sees the row even while the app has no
  // organization. A "false" here would mean the switch had been written.
  EXPECT_EQ(value("select sync_enabled::text from public.qbo_connections where organization_id "
                  "= $1::uuid",
                  {org_}),
            "true");
  EXPECT_TRUE(syncRuns().empty());
  // startOAuth checks the role before the organization. With no context at all the answer is
  // kOnlyAdmins; the owner role without an organization id, set next, gets past that check and
  // reaches kNoOrganization.
  EXPECT_EQ(wait(svc.startOAuth()), QboSyncService::kOnlyAdmins);
  AuthService::instance().setOrganizationContext(OrganizationContext{.role = "owner"});
  EXPECT_EQ(wait(svc.startOAuth()), QboSyncService::kNoOrganization);
  // The single opened address comes from connect() at the top, so neither refused start reached
  // the launcher.
  EXPECT_EQ(launcher_.opened.size(), 1u);
}

TEST_F(Qbo, OnlyOwnersAndAdminsStartTheAuthorisationAndItConnects) {
  // Counts the recorded calls of qbo-oauth-start that name this organization. A count of "0" after
  // two refusals shows that the app stopped before calling the function.
  const auto starts = [this] {
    return value(
        "select count(*)::text from public.function_outbox where function_name = "
        "'qbo-oauth-start' and body->>'organization_id' = $1",
        {org_});
  };
  signInMember("qbo-member", "member");
  EXPECT_EQ(wait(QboSyncService::instance().startOAuth()), QboSyncService::kOnlyAdmins);
  actAs("technician");
  EXPECT_EQ(wait(QboSyncService::instance().startOAuth()), QboSyncService::kOnlyAdmins);
  EXPECT_EQ(starts(), "0");
  // The function refuses the member too, whatever the app would have checked.
  try {
    // Invoked directly, past the role check in startOAuth, so the 403 can only be the server's
    // own.
    wait(SupaLoom::client()->functions().invoke("qbo-oauth-start",
                                                base::Json{{"organization_id", org_}}));
    // Reached only when invoke does not throw; without it, an accepted call would let the test
    // pass.
    ADD_FAILURE() << "a member started the authorisation";
  } catch (const supabase::FunctionException& e) {
    EXPECT_EQ(e.status(), 403);
  }
  EXPECT_TRUE(launcher_.opened.empty());

  signInOwner();
  EXPECT_FALSE(wait(QboSyncService::instance().isConnected()));
  ASSERT_EQ(connect("4620"), 200);
  EXPECT_TRUE(launcher_.opened.back().starts_with("https://appcenter.qbo-stand-in.invalid/"));
  EXPECT_TRUE(wait(QboSyncService::instance().isConnected()));
  EXPECT_EQ((*wait(QboSyncService::instance().getConnection()))["company_name"],
            "Sandbox Company 4620");

  // The launcher's refusal and the server's are the same sentence; an address is always opened
  // from the answer only. The console line keeps the state out: whoever holds it can link their
  // own company to the organization.
  std::vector<std::string> console;
  // The sink holds a reference to the local vector, so it is replaced by an empty one below,
  // before `console` goes out of scope.
  base::setDebugConsoleSink([&](std::string_view line) { console.emplace_back(line); });
  launcher_.refuse = true;
  EXPECT_EQ(wait(QboSyncService::instance().startOAuth()), QboSyncService::kOAuthNotConfigured);
  launcher_.refuse = false;
  base::setDebugConsoleSink({});
  const std::string refusedUrl = launcher_.opened.back();
  // The 7 is the length of "&state=", so the substring starts at the value itself and runs to the
  // end of the address.
  const std::string state = refusedUrl.substr(refusedUrl.find("&state=") + 7);
  ASSERT_EQ(console.size(), 1u);
  EXPECT_TRUE(console[0].starts_with("QboSyncService.startOAuth: ")) << console[0];
  EXPECT_NE(console[0].find("no application for this address"), std::string::npos) << console[0];
  // The logged line still names the launcher's reason, checked just above, but the query part with
  // the state has been cut from it.
  EXPECT_EQ(console[0].find(state), std::string::npos) << console[0];
  // This id is present and the role is owner, so both checks in startOAuth pass. The failure then
  // comes from the call itself and ends in the general sentence.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "not-an-id", .role = "owner"});
  EXPECT_EQ(wait(QboSyncService::instance().startOAuth()), QboSyncService::kOAuthNotConfigured);
}

TEST_F(Qbo, RunsKeepTheirAnswerAndRecordTheirCounters) {
  ASSERT_EQ(connect(), 200);
  auto& svc = QboSyncService::instance();
  // A row whose company is gone is no connection.
  setConnection("realm_id = null");
  EXPECT_FALSE(wait(svc.isConnected()));
  EXPECT_EQ(wait(svc.syncPush()), QboSyncService::kConnectFirst);
  setConnection("realm_id = '4620'");

  newClient(org_, "Ada");
  EXPECT_EQ(wait(svc.syncPush()), std::nullopt);
  ASSERT_TRUE(svc.lastPushResult());
  // Ada is the one client added since connecting, hence a count of 1.
  EXPECT_EQ((*svc.lastPushResult())["customers_created"], 1);
  const auto pushed = analytics_->named("qbo_push_completed");
  ASSERT_EQ(pushed.size(), 1u);
  // The stand-in names no vendors: a missing counter is recorded as 0.
  EXPECT_FALSE(svc.lastPushResult()->contains("vendors_created"));
  // The whole object is compared, so an extra key in the event fails as much as a missing one.
  EXPECT_EQ(pushed[0], (base::Json{{"customers_created", 1},
                                   {"customers_updated", 0},
                                   {"invoices_created", 0},
                                   {"payments_created", 0},
                                   {"settlements_created", 0},
                                   {"bills_created", 0},
                                   {"vendors_created", 0}}));

  EXPECT_EQ(wait(svc.syncPull()), std::nullopt);
  EXPECT_EQ(analytics_->named("qbo_pull_completed").at(0),
            (base::Json{
                {"customers_imported", 0}, {"customers_updated", 0}, {"invoices_marked_paid", 0}}));
  EXPECT_EQ(wait(svc.syncBoth()), std::nullopt);
  // The message is not among the counters: the run keeps the complete answer, not just the numbers
  // it records.
  EXPECT_TRUE((*svc.lastSyncResult())["message"].is_string());
  EXPECT_EQ(analytics_->named("qbo_auto_sync_completed").size(), 1u);

  // The service's refusal is passed on as it is; the run keeps nothing and records nothing.
  revokeTokens();
  // Counts events of every name, so a refused run that recorded something under another name would
  // show up too.
  const auto events = analytics_->rows.size();
  // The sentence has no "Sync push failed: " before it, because it arrives in the answer's error
  // field. Only thrown failures get the prefix.
  EXPECT_EQ(wait(svc.syncPush()), "QuickBooks authorization expired. Reconnect QuickBooks.");
  // The earlier push left an answer here; run() clears it before calling the function, so a
  // refused run does not show old numbers.
  EXPECT_EQ(svc.lastPushResult(), std::nullopt);
  EXPECT_EQ(wait(svc.syncBoth()), "QuickBooks authorization expired. Reconnect QuickBooks.");
  EXPECT_EQ(svc.lastSyncResult(), std::nullopt);
  EXPECT_EQ(analytics_->rows.size(), events);
  // Just the three successful runs are listed. The push without a realm_id and the two refused
  // runs added no entry.
  EXPECT_EQ(syncRuns(), (std::vector<std::string>{"push", "pull", "both"}));

  // A member may read the connection but not run a sync: the function's refusal is the failure.
  restoreTokens();
  signInMember("qbo-member", "member");
  // The member can read the row, so the connection check passes and the call is made. The refusal
  // is thrown, which is why the prefix appears.
  const auto refused = wait(svc.syncPull());
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->starts_with("Sync pull failed: ")) << *refused;
  EXPECT_EQ(svc.lastPullResult(), std::nullopt);
}

TEST_F(Qbo, TheSwitchIsTheOwnersAndTheLogShowsTheNewestTwenty) {
  ASSERT_EQ(connect(), 200);
  auto& svc = QboSyncService::instance();
  wait(svc.setAutoSyncEnabled(false));
  EXPECT_EQ(value("select sync_enabled::text from public.qbo_connections where organization_id "
                  "= $1::uuid",
                  {org_}),
            "false");
  // The age is measured by the database clock. A local time without its offset, taken as UTC,
  // would look hours old in zones behind UTC and fail.
  EXPECT_EQ(value("select (now() - updated_at < interval '1 minute')::text from "
                  "public.qbo_connections where organization_id = $1::uuid",
                  {org_}),
            "true");
  signInMember("qbo-member", "member");
  // The member's write raises nothing but changes nothing either: the "false" set by the owner
  // stands.
  wait(svc.setAutoSyncEnabled(true));
  EXPECT_EQ(value("select sync_enabled::text from public.qbo_connections where organization_id "
                  "= $1::uuid",
                  {org_}),
            "false");

  // Row n is stamped n minutes after midnight, so row 21 is the newest at 00:21 and row 1 the
  // oldest. With a limit of 20, row 1 is the one left out.
  sql("insert into public.qbo_sync_log (organization_id, direction, entity_type, status, "
      "message, created_at) select $1::uuid, 'push', 'customers', 'success', 'row ' || n, "
      "timestamptz '2026-12-01 00:00Z' + n * interval '1 minute' from generate_series(1, 21) n",
      {org_});
  // The member is still signed in here, so this also shows that the log can be read without the
  // owner's role.
  const auto logs = wait(svc.recentLogs());
  ASSERT_EQ(logs.size(), 20u);
  EXPECT_EQ(logs.front()["message"], "row 21");
  EXPECT_EQ(logs.back()["message"], "row 2");
}

}  // namespace
}  // namespace app
