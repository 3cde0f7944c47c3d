// Logged calls on the local backend: the organization's rate, the end time, billing on one draft
// invoice together with the marking of the calls, a failed marking that leaves nothing billed, a
// backend without the client relation, and another organization's calls kept out.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/services/clients/call_log_service.h"
#include "platform/http/http_client.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/proxied_owner_backend_test.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::DateTime;
using supabase::testing::wait;

// Fixture whose requests pass through a proxy that a test can make refuse. The service runs for
// one organization, while the helpers reach the tables by SQL to prepare or check rows, the second
// organization's included.
class CallLogBackendTest : public testing::ProxiedOwnerBackendTest {
 protected:
  CallLogBackendTest()
      : ProxiedOwnerBackendTest(
            {.tag = "calls-owner", .organization = "Phone Co", .otherOrganization = true}) {}

  void SetUp() override {
    ProxiedOwnerBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked before the organizations are used here.
    if (IsSkipped() || HasFatalFailure()) return;
    otherClient_ = std::to_string(newClient(otherOrg_, "Other", "Client"));
    client_ = newClient(org_, "Ann", "Lee");
    // The amounts expected below rest on this rate: a call logged without its own rate gets 80 an
    // hour.
    sql("update public.organizations set default_phone_rate = 80 where id = $1::uuid", {org_});
  }

  // Replaces only the organization context, which the service reads afresh in each call, so the
  // change takes effect at the next one.
  void signedIn(bool withOrganization) {
    AuthService::instance().setOrganizationContext(
        withOrganization
            ? std::optional(OrganizationContext{.organizationId = org_, .role = "owner"})
            : std::nullopt);
  }
  // Logs a billable call for the client through the service. ASSERT macros need a void function,
  // so a missing id is reported with EXPECT and 0 is returned.
  std::int64_t log(double minutes, LogCallOptions options = {}) {
    auto id = wait(CallLogService::instance().logCall(true, client_, std::nullopt, "(555) 010-0100",
                                                      minutes, options));
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }
  // Rows as typed JSON (the plain helper gives every value as text).
  base::Json rows(const std::string& statement, const std::vector<std::string>& params = {}) {
    // The statement becomes a subquery, so it must be a plain select without a closing semicolon.
    // jsonb_agg gives null over no rows; the coalesce turns that into an empty array whose size is
    // 0.
    return base::Json::parse(value(
        "select coalesce(jsonb_agg(to_jsonb(r)), '[]')::text from (" + statement + ") r", params));
  }
  // The times are also rendered in UTC as plain text, so they compare exactly whatever the
  // session's time zone. The row must exist, because the first element is taken without a check.
  base::Json row(std::int64_t id) {
    return rows(
        "select *, to_char(started_at at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS') "
        "as started, to_char(ended_at at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS') as ended "
        "from public.call_logs where id = $1::bigint",
        {std::to_string(id)})[0];
  }
  std::string invoicesOfClient() {
    return value("select count(*)::text from public.invoices where client_id = $1::bigint",
                 {std::to_string(client_)});
  }

  std::string otherClient_;
};

TEST_F(CallLogBackendTest, ACallIsLoggedAtTheOrganizationsRateWithItsEndRounded) {
  EXPECT_EQ(wait(CallLogService::instance().getDefaultHourlyRate()), 80.0);
  const DateTime start = DateTime::utc(2026, 3, 4, 9, 15);
  // Both sides of the rounding: 2.5 minutes become 3, so a call from 09:15 ends at 09:18, while
  // 2.4 become 2 and end it at 09:17. The stored duration stays unrounded.
  const struct {
    double minutes;
    const char* ended;
  } cases[] = {{2.5, "2026-03-04T09:18:00"}, {2.4, "2026-03-04T09:17:00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minutes);
    const auto r = row(log(c.minutes, {.startedAt = start}));
    EXPECT_EQ(r["hourly_rate"], 80.0);
    EXPECT_EQ(r["duration_minutes"], c.minutes);
    EXPECT_EQ(r["started"], "2026-03-04T09:15:00");
    EXPECT_EQ(r["ended"], c.ended);
    EXPECT_EQ(r["organization_id"], org_);
    EXPECT_EQ(r["user_id"], ownerId_);
    EXPECT_EQ(r["client_id"].get<std::int64_t>(), client_);
    EXPECT_TRUE(r["client_contact_id"].is_null());
    EXPECT_EQ(r["direction"], "outbound");
    EXPECT_EQ(r["phone_number"], "(555) 010-0100");
    EXPECT_EQ(r["billed"], false);
  }
  // A rate the caller gives wins, 0 included.
  EXPECT_EQ(row(log(5, {.hourlyRate = 0.0}))["hourly_rate"], 0.0);
}

TEST_F(CallLogBackendTest, WithoutAnOrganizationNothingIsWrittenOrRead) {
  // Logged while the organization is still set, so the count of 1 at the end shows that the later
  // attempt added no row.
  log(3);
  signedIn(false);
  auto& calls = CallLogService::instance();
  EXPECT_EQ(wait(calls.logCall(true, std::nullopt, std::nullopt, "555", 4)), std::nullopt);
  EXPECT_EQ(wait(calls.getDefaultHourlyRate()), 0.0);
  EXPECT_TRUE(wait(calls.listLogs()).empty());
  // The list is not empty, so it is the organization check that answers; id 1 need not exist,
  // since no query is made.
  EXPECT_EQ(wait(calls.addToInvoice({1}, client_)), "Not signed in.");
  EXPECT_EQ(
      value("select count(*)::text from public.call_logs where organization_id = $1::uuid", {org_}),
      "1");
}

TEST_F(CallLogBackendTest, ListsOnlyTheOrganizationsCallsNewestFirstWithClientNames) {
  // The older call is logged first and the start times lie a day apart, so newest first cannot be
  // mistaken for the order of insertion.
  const auto older = log(1, {.startedAt = DateTime::utc(2026, 3, 1, 8)});
  const auto newer = log(2, {.startedAt = DateTime::utc(2026, 3, 2, 8)});
  sql("insert into public.call_logs (organization_id, client_id, phone_number, duration_minutes) "
      "values ($1::uuid, $2::bigint, '555-0199', 9)",
      {otherOrg_, otherClient_});
  const auto logs = wait(CallLogService::instance().listLogs());
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0]["id"], newer);
  EXPECT_EQ(logs[1]["id"], older);
  EXPECT_EQ(logs[0]["clients"]["first_name"], "Ann");
  EXPECT_EQ(logs[0]["clients"]["last_name"], "Lee");
}

TEST_F(CallLogBackendTest, TwoCallsAreBilledOnOneDraftInvoiceAndMarked) {
  const auto a = log(30);
  const auto b = log(45);
  // Unbilled and priced like the others, so its organization is what keeps it off the invoice.
  const auto foreign = std::stoll(
      value("insert into public.call_logs (organization_id, phone_number, duration_minutes, "
            "hourly_rate) values ($1::uuid, '555-0199', 60, 80) returning id::text",
            {otherOrg_}));
  auto& calls = CallLogService::instance();
  // Both refusals come before an invoice is requested: the empty list before any query, the
  // foreign id once the organization filter leaves no row.
  EXPECT_EQ(wait(calls.addToInvoice({}, client_)), "Select at least one call.");
  EXPECT_EQ(wait(calls.addToInvoice({foreign}, client_)), "Calls not found.");
  EXPECT_EQ(invoicesOfClient(), "0");

  // An id that matches nothing does not refuse the rest: the foreign call is left out and the
  // other two are billed.
  EXPECT_EQ(wait(calls.addToInvoice({a, b, foreign}, client_)), std::nullopt);
  const auto invoice =
      rows("select id, status, amount from public.invoices where client_id = $1::bigint",
           {std::to_string(client_)});
  ASSERT_EQ(invoice.size(), 1u);
  EXPECT_EQ(invoice[0]["status"], "draft");
  // 30 minutes are 0.5 hours × 80 = 40, 45 minutes are 0.75 hours × 80 = 60, together 100.
  EXPECT_EQ(invoice[0]["amount"], 100.0);
  const auto items = rows(
      "select quantity, unit_price, description from public.invoice_items "
      "where invoice_id = $1::bigint order by quantity",
      {invoice[0]["id"].dump()});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["quantity"], 0.5);
  EXPECT_EQ(items[1]["quantity"], 0.75);
  EXPECT_EQ(items[0]["unit_price"], 80.0);
  // rfind from position 0 tests for a prefix; what follows it is the start time, which here is the
  // moment of logging.
  EXPECT_EQ(
      items[0]["description"].get<std::string>().rfind("Phone consultation ((555) 010-0100, ", 0),
      0u);
  for (auto id : {a, b}) {
    EXPECT_EQ(row(id)["billed"], true);
    EXPECT_EQ(row(id)["invoice_id"], invoice[0]["id"]);
  }
  EXPECT_EQ(row(foreign)["billed"], false);
}

TEST_F(CallLogBackendTest, AMarkingThatFailsTakesTheInvoiceWithItAndARetryBillsOnce) {
  const auto a = log(30);
  const auto b = log(45);
  // The note ties the injected failure to b alone, so a can show whether a call that was not
  // refused itself is left unmarked too.
  sql("update public.call_logs set notes = 'refuse billing' where id = $1::bigint",
      {std::to_string(b)});
  // Raising in a before-update trigger aborts the statement that marks the call, and with it the
  // transaction it runs in.
  sql("create or replace function public.test_refuse_billing() returns trigger language plpgsql "
      "as $$ begin if new.billed and new.notes = 'refuse billing' then "
      "raise exception 'injected failure'; end if; return new; end $$");
  sql("create trigger test_refuse_billing before update on public.call_logs for each row "
      "execute function public.test_refuse_billing()");
  bool failed = false;
  try {
    wait(CallLogService::instance().addToInvoice({a, b}, client_));
  } catch (const std::exception&) {
    failed = true;
  }
  // The trigger has to go before the retry, which would otherwise fail on b again.
  sql("drop trigger test_refuse_billing on public.call_logs");
  sql("drop function public.test_refuse_billing()");
  EXPECT_TRUE(failed);
  EXPECT_EQ(invoicesOfClient(), "0");
  EXPECT_EQ(row(a)["billed"], false);

  EXPECT_EQ(wait(CallLogService::instance().addToInvoice({a, b}, client_)), std::nullopt);
  EXPECT_EQ(invoicesOfClient(), "1");
  EXPECT_EQ(row(a)["billed"], true);
  EXPECT_EQ(row(b)["billed"], true);
  EXPECT_EQ(wait(CallLogService::instance().addToInvoice({a, b}, client_)), "Calls not found.");
  EXPECT_EQ(invoicesOfClient(), "1");
}

// Two billings of one call at once (a double tap, a second device): both read it unbilled, the
// backend bills it once and refuses the other; a deleted invoice gives its calls back.
TEST_F(CallLogBackendTest, ACallIsBilledOnceEvenWhenTwoBillingsRace) {
  const auto c = log(30);
  // Both futures are obtained before either is awaited, so that the billings can overlap; awaiting
  // the first one here would put them in sequence.
  auto first = CallLogService::instance().addToInvoice({c}, client_);
  auto second = CallLogService::instance().addToInvoice({c}, client_);
  // The loser depends on timing: read before the other's billing landed, the backend refuses it;
  // read after, it finds nothing left to bill.
  int billed = 0;
  int refused = 0;
  for (auto* f : {&first, &second}) {
    try {
      const auto answer = wait(*f);
      if (!answer) {
        ++billed;
      } else {
        ++refused;
        EXPECT_EQ(*answer, "Calls not found.");
      }
    } catch (const std::exception& e) {
      ++refused;
      EXPECT_NE(std::string(e.what()).find("already billed"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(billed, 1);
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(invoicesOfClient(), "1");
  EXPECT_EQ(row(c)["billed"], true);

  // Deleted by SQL, so clearing billed and invoice_id is the backend's work, with no service code
  // involved.
  sql("delete from public.invoices where client_id = $1::bigint", {std::to_string(client_)});
  EXPECT_EQ(row(c)["billed"], false);
  EXPECT_TRUE(row(c)["invoice_id"].is_null());
  EXPECT_EQ(wait(CallLogService::instance().addToInvoice({c}, client_)), std::nullopt);
  EXPECT_EQ(invoicesOfClient(), "1");
}

TEST_F(CallLogBackendTest, ABackendWithoutTheClientRelationStillListsTheCalls) {
  const auto id = log(7);
  // A backend that lacks the relation answers the embed as the server does for one it does not
  // know. Played by the proxy: dropping the real key would lock the clients and organizations that
  // every test beside this one writes.
  const std::string body =
      base::Json{{"code", "PGRST200"},
                 {"details",
                  "Searched for a foreign key relationship between 'call_logs' and 'clients' in "
                  "the schema 'public', but no matches were found."},
                 {"hint", nullptr},
                 {"message",
                  "Could not find a relationship between 'call_logs' and 'clients' in the schema "
                  "cache"}}
          .dump();
  int refused = 0;
  proxy_->intercept = [&](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    const std::string prefix = "/rest/v1/call_logs?";
    // Only the request that embeds the client names is refused. The query is decoded first, since
    // the parenthesis may arrive percent-encoded.
    if (r.method == "GET" && r.target.starts_with(prefix) &&
        http::decodeQuery(r.target.substr(prefix.size()))["select"].find("clients(") !=
            std::string::npos) {
      ++refused;
      return testing::ProxyAnswer{400, body};
    }
    // An empty answer lets the request through to the backend, so the second, plain select returns
    // the real row.
    return std::nullopt;
  };
  const auto logs = wait(CallLogService::instance().listLogs());
  EXPECT_EQ(refused, 1);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0]["id"], id);
  EXPECT_FALSE(logs[0].contains("clients"));

  // Any other refusal is the caller's to see.
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    // Neither the code nor the message holds any of the marks the service looks for, so listLogs
    // rethrows instead of trying again without the names.
    if (r.method == "GET" && r.target.starts_with("/rest/v1/call_logs?"))
      return testing::ProxyAnswer{
          400, base::Json{{"code", "42501"}, {"message", "permission denied"}}.dump()};
    return std::nullopt;
  };
  EXPECT_ANY_THROW(wait(CallLogService::instance().listLogs()));
}

}  // namespace
}  // namespace app
