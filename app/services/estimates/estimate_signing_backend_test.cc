// Marking estimates sent, signing them and accepting them into a job against the local backend,
// with the finance notice, the accounting event and the owners' and admins' notifications.
#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/accounting/qbo_auto_sync_service.h"
#include "app/services/estimates/estimate_service.h"
#include "app/services/invoices/finance_refresh_bus.h"
#include "app/services/testing/organization_backend_test.h"
#include "base/clock.h"
#include "base/debug_log.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using supabase::testing::wait;

// Runs the estimate service against a real backend organization and judges it by reading rows back
// with SQL, not by what the service returns. Each test inserts an estimate through newEstimate,
// drives the service, then checks the row, the notifications, the stored accounting reason and the
// count of finance notices. The preferences, the finance bus and the service are process-wide, so
// SetUp hooks this fixture into them and TearDown has to unhook its listener.
class EstimateSigningBackendTest : public testing::OrganizationBackendTest {
 protected:
  void SetUp() override {
    OrganizationBackendTest::SetUp();
    // A skip or fatal failure inside the base SetUp only returns from that function, so it has to
    // be tested here before the organization is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // The service then writes into the same in-memory store that accountingReason reads.
    prefs::Preferences::setInstanceForTesting(prefs_);
    local_ = std::make_unique<testing::ManagedDatabase>();
    clientId_ = newClient(orgId_, "Dana");
    // The callback holds this fixture's address while the bus outlives it, so the listener must be
    // removed before the fixture is destroyed.
    listener_ = FinanceRefreshBus::instance().addListener([this] { ++financeNotices_; });
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that stopped early, in which case there is no listener to
    // remove.
    if (listener_) FinanceRefreshBus::instance().removeListener(*listener_);
    local_.reset();
    OrganizationBackendTest::TearDown();
  }

  // Without a client the parameter is sent as an empty string, which nullif turns into NULL before
  // the bigint cast; client 7 goes as '7' and is stored as 7.
  std::int64_t newEstimate(const std::string& number, std::optional<std::int64_t> clientId,
                           const std::string& status = "draft") {
    return idOf(
        "insert into public.estimates (organization_id, client_id, amount, estimate_number, "
        "status) values ($1::uuid, nullif($2, '')::bigint, 120, $3, $4) returning id",
        {orgId_, clientId ? std::to_string(*clientId) : "", number, status});
  }
  // A member account of the organization with that role; the client's session stays the owner's.
  std::string addMember(const std::string& tag, const std::string& role) {
    auto other = supabase::SupabaseClient::create(env_->url, env_->anonKey);
    auto session =
        wait(other->auth().signUp(supabase::testing::uniqueEmail(tag), kPassword)).session;
    other->dispose();
    // ASSERT macros need a function returning void, so a failed sign-up is recorded here and the
    // next line leaves with an empty id.
    EXPECT_TRUE(session);
    if (!session) return "";
    sql("insert into public.organization_members (organization_id, user_id, role) values "
        "($1::uuid, $2::uuid, $3)",
        {orgId_, session->user.id, role});
    return session->user.id;
  }
  // Going through jsonb keeps the column types: ids compare as numbers and a NULL column reads as
  // JSON null.
  base::Json estimateRow(std::int64_t id) {
    return base::Json::parse(
        value("select to_jsonb(e)::text from public.estimates e where id = $1::bigint",
              {std::to_string(id)}));
  }
  // Whether the column holds exactly that instant.
  bool holds(std::int64_t id, const std::string& column, const base::DateTime& when) {
    return value("select (" + column + " = $2::timestamptz)::text from public.estimates " +
                     "where id = $1::bigint",
                 {std::to_string(id), when.toIso8601String()}) == "true";
  }
  // Rows come ordered by user_id so tests can index them. jsonb_agg over no rows gives NULL, hence
  // the coalesce to an empty array.
  base::Json notifications() {
    return base::Json::parse(value(
        "select coalesce(jsonb_agg(jsonb_build_object('user_id', user_id, 'type', "
        "notification_type, 'title', title, 'body', body, 'data', data) order by user_id), "
        "'[]')::text from public.in_app_notifications where organization_id = $1::uuid",
        {orgId_}));
  }
  std::optional<std::string> accountingReason() {
    return prefs_->getString(std::string(QboAutoSyncService::kPendingPrefix) + "reason_" +
                             orgId_);
  }
  // Returns the exception's message, or a marker that can't equal an expected refusal text when
  // the call succeeds.
  std::string failureOf(base::Future<void> f) {
    try {
      wait(std::move(f));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<no failure>";
  }

  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  std::unique_ptr<testing::ManagedDatabase> local_;
  std::int64_t clientId_ = 0;
  // Counts from SetUp onward, so tests that act repeatedly compare against a value taken just
  // before the call.
  int financeNotices_ = 0;
  std::optional<base::ChangeNotifier::ListenerId> listener_;
};

TEST_F(EstimateSigningBackendTest, AcceptingMakesTheJobAndTellsEveryOwnerAndAdmin) {
  const std::string admin = addMember("estsign-admin", "admin");
  // The technician is there to be left out: the count of two below fails if every member is
  // notified.
  addMember("estsign-tech", "technician");
  const std::int64_t id = newEstimate("EST-2025-0042", clientId_, "sent");

  const auto conversion = wait(EstimateService::instance().acceptAndConvertToJob(
      id, "data:image/png;base64,iVBORw0KGgo=", "Dana Ruiz"));
  ASSERT_TRUE(conversion);
  const base::Json estimate = estimateRow(id);
  EXPECT_EQ(estimate["status"], "accepted");
  EXPECT_EQ(estimate["signature_name"], "Dana Ruiz");
  EXPECT_EQ(estimate["job_id"], conversion->jobRowId);
  EXPECT_EQ(value("select status from public.jobs where id = $1::bigint",
                  {std::to_string(conversion->jobRowId)}),
            "accepted");
  EXPECT_EQ(value("select title from public.jobs where id = $1::bigint",
                  {std::to_string(conversion->jobRowId)}),
            "Job from EST-2025-0042");

  const base::Json data{{"estimate_id", id},
                        {"job_id", conversion->jobRowId},
                        {"client_id", clientId_},
                        {"action", "schedule_job"}};
  // Sorted to match the order by user_id in notifications; ids in lowercase hex sort the same as
  // text and as uuids.
  std::vector<std::string> recipients{ownerId_, admin};
  std::sort(recipients.begin(), recipients.end());
  const base::Json written = notifications();
  // Fatal on a mismatch, because the loop indexes both entries.
  ASSERT_EQ(written.size(), 2u) << written.dump();
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(written[i]["user_id"], recipients[i]);
    EXPECT_EQ(written[i]["type"], "quote_accepted");
    EXPECT_EQ(written[i]["title"], "Quote EST-2025-0042 accepted");
    EXPECT_EQ(written[i]["body"],
              "Client accepted quote EST-2025-0042. Job created — schedule it.");
    // Compared as parsed JSON, so key order is irrelevant but the ids must be numbers, not
    // strings.
    EXPECT_EQ(written[i]["data"], data);
  }
}

TEST_F(EstimateSigningBackendTest, AcceptingAnEstimateWithoutAClientOnlySignsIt) {
  // With an admin present, the empty notification list at the end can't be explained by a lack of
  // recipients.
  addMember("estsign-admin2", "admin");
  const std::int64_t id = newEstimate("EST-2025-0043", std::nullopt);
  const auto conversion =
      wait(EstimateService::instance().acceptAndConvertToJob(id, std::nullopt, "Dana Ruiz"));
  EXPECT_FALSE(conversion);
  const base::Json estimate = estimateRow(id);
  EXPECT_EQ(estimate["status"], "accepted");
  EXPECT_EQ(estimate["signature_name"], "Dana Ruiz");
  EXPECT_TRUE(estimate["job_id"].is_null());
  EXPECT_FALSE(estimate["signed_at"].is_null());
  EXPECT_EQ(value("select count(*)::text from public.jobs where organization_id = $1::uuid",
                  {orgId_}),
            "0");
  EXPECT_EQ(notifications(), base::Json::array());
}

TEST_F(EstimateSigningBackendTest, SigningStoresTheSignatureAsGivenWhateverTheFormerStatus) {
  // The piece is 12 characters long, so 42 repeats give 504 and the cut to 500 ends on a double
  // quote, putting both quote kinds through the request.
  const std::string quoted = [] {
    std::string name;
    while (name.size() < 500) name += "O'Neil \"Jr\" ";
    return name.substr(0, 500);
  }();
  struct Case {
    const char* what;
    const char* status;
    std::optional<std::string> image;
    std::string name;
  };
  const Case cases[] = {
      {"a name and no drawing", "sent", std::nullopt, "Ana Ruiz"},
      {"a drawing", "draft", "data:image/png;base64,iVBORw0KGgo=", "Ana Ruiz"},
      {"a declined estimate", "declined", std::nullopt, "Ana Ruiz"},
      {"500 characters with quotes", "sent", std::nullopt, quoted},
  };
  // The exact timestamp checks need a clock that stands still between the service's write and the
  // assertion.
  base::FakeClock clock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t id = newEstimate(std::string("S-") + c.what, clientId_, c.status);
    const int before = financeNotices_;
    clock.advance(1s);
    wait(EstimateService::instance().signEstimate(id, c.image, c.name));
    const base::Json estimate = estimateRow(id);
    EXPECT_EQ(estimate["status"], "accepted");
    EXPECT_EQ(estimate["signature_name"], c.name);
    // No drawing must be stored as NULL, which a default Json equals, and not as an empty string.
    EXPECT_EQ(estimate["signature_data"], c.image ? base::Json(*c.image) : base::Json());
    EXPECT_TRUE(holds(id, "signed_at", base::DateTime::nowUtc()));
    EXPECT_TRUE(holds(id, "updated_at", base::DateTime::nowUtc()));
    EXPECT_EQ(financeNotices_, before + 1);
  }
}

TEST_F(EstimateSigningBackendTest, MarkingSentAgainKeepsTheLaterTimeAndTellsAccountingEachTime) {
  base::FakeClock clock;
  const std::int64_t id = newEstimate("EST-2025-0050", clientId_);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Clears the first round's reason, which would otherwise satisfy the second round's check by
    // itself.
    wait(prefs_->remove(std::string(QboAutoSyncService::kPendingPrefix) + "reason_" + orgId_));
    const int before = financeNotices_;
    // Moves the second round to a new instant, so a sent_at left from the first round fails the
    // check.
    clock.advance(1s);
    wait(EstimateService::instance().updateStatus(id));
    EXPECT_EQ(estimateRow(id)["status"], "sent");
    EXPECT_TRUE(holds(id, "sent_at", base::DateTime::nowUtc()));
    EXPECT_TRUE(holds(id, "updated_at", base::DateTime::nowUtc()));
    EXPECT_EQ(financeNotices_, before + 1);
    // The reason may be stored only after updateStatus has completed, so the main loop is turned
    // up to 20 times without blocking until it appears.
    for (int i = 0; i < 20 && !accountingReason(); ++i)
      g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(accountingReason(), "estimateSent");
  }
}

// An id that matches nothing (none, gone, or another organization's) must not read as done.
TEST_F(EstimateSigningBackendTest, NoSuchEstimateIsARefusalAndRaisesNothing) {
  const std::string theirs = std::to_string(idOf(
      "insert into public.estimates (organization_id, amount, estimate_number) values "
      "($1::uuid, 1, 'THEIRS') returning id",
      {otherOrgId_}));
  // Zero, an id expected to be unused, and a real row of the other organization must all give the
  // same message, so a caller can't tell them apart.
  for (const std::int64_t id : {std::int64_t{0}, std::int64_t{987654321}, std::int64_t{std::stoll(theirs)}}) {
    SCOPED_TRACE(id);
    const std::string expected = "Estimate " + std::to_string(id) + " not found.";
    EXPECT_EQ(failureOf(EstimateService::instance().updateStatus(id)), expected);
    EXPECT_EQ(failureOf(EstimateService::instance().signEstimate(id, std::nullopt, "Ana")),
              expected);
    EXPECT_THROW(
        wait(EstimateService::instance().acceptAndConvertToJob(id, std::nullopt, "Ana")),
        EstimateRefusal);
  }
  // Checked once after all nine calls, three for each id, so a single stray notice from any of
  // them shows.
  EXPECT_EQ(financeNotices_, 0);
  EXPECT_EQ(accountingReason(), std::nullopt);
  EXPECT_EQ(value("select status from public.estimates where id = $1::bigint", {theirs}), "");
  EXPECT_EQ(notifications(), base::Json::array());
}

// A failure to notify never fails the acceptance; it is printed.
TEST_F(EstimateSigningBackendTest, ANotificationThatCannotBeWrittenIsOnlyPrinted) {
  std::vector<std::string> printed;
  base::setDebugConsoleSink([&](std::string_view line) { printed.emplace_back(line); });
  // Nothing listens there.
  SupaLoom::reinitialize(env_->anonKey, "http://127.0.0.1:9");
  // The notification step is called on its own, since a whole acceptance would need the backend
  // for its other writes too.
  EXPECT_NO_THROW(wait(EstimateService::instance().notifyAdminsQuoteAccepted(
      clientId_, 1, "EST-2025-0060", std::nullopt)));
  // The sink refers to the local vector, so it is removed before any fatal assertion can leave the
  // test.
  base::setDebugConsoleSink(nullptr);
  ASSERT_EQ(printed.size(), 1u);
  // Calling rfind from position 0 tests for a prefix; the text after it depends on the connection
  // error.
  EXPECT_EQ(printed[0].rfind("EstimateService.notifyAdminsQuoteAccepted: ", 0), 0u) << printed[0];
}

}  // namespace
}  // namespace app
