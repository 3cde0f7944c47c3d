// Add-on requests against the local backend: the office prices, answers, bills and dismisses them
// along their steps; a bill makes one invoice or none; and the customer's portal answers the
// requests and the visit-prep question with the link alone, never reaching another client's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/services/notify/sms_service.h"
#include "app/services/portal/portal_addon_service.h"
#include "app/services/recurring/addon_request_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "base/debug_log.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Expected alike for expired, malformed and unknown links, so the answer does not tell which of
// these a link was.
constexpr const char* kLinkRefused = "This portal link is invalid or has expired.";

// The tests set up rows with SQL, which lets a request start at a chosen step, then act through
// the services or raw calls and read the result back with row() and status(). SQL goes through the
// base fixture, so it works whoever is signed in on the client.
class AddonRequestBackendTest : public testing::OwnerBackendTest {
 protected:
  AddonRequestBackendTest()
      : OwnerBackendTest({.tag = "addon-owner",
                          .organization = "Addon Co",
                          .client = "Robin",
                          .otherOrganization = true}) {}

  AddonRequestService& service() { return AddonRequestService::instance(); }
  PortalAddonService& portal() { return PortalAddonService::instance(); }

  // extra: more columns and their SQL values, such as ", prep_status" / ", 'awaiting'".
  std::int64_t newJob(const std::string& org, std::int64_t client, const std::string& title,
                      const std::string& columns = "", const std::string& values = "") {
    // A client of 0 is stored as null. The extra columns and values are spliced in as SQL, so they
    // need their leading commas and must match in number and order. The random job_id lets jobs
    // share a title.
    return std::stoll(value(
        "insert into public.jobs (organization_id, job_id, title, client_id, status" + columns +
            ") values ($1::uuid, gen_random_uuid()::text, $2, nullif($3, '0')::bigint, "
            "'scheduled'" +
            values + ") returning id::text",
        {org, title, std::to_string(client)}));
  }
  // Written as the backend's own message and portal handling writes them.
  std::int64_t newRequest(const std::string& org, std::int64_t job, std::int64_t client,
                          const std::string& text, const std::string& status = "new",
                          const std::string& price = "") {
    // A client of 0 and an empty price both become null; nullif runs before the cast, so an empty
    // string does not reach numeric.
    return std::stoll(
        value("insert into public.job_addon_requests (organization_id, job_id, client_id, source, "
              "request_text, status, price) values ($1::uuid, $2::bigint, nullif($3, '0')::bigint, "
              "'sms', $4, $5, nullif($6, '')::numeric) returning id::text",
              {org, std::to_string(job), std::to_string(client), text, status, price}));
  }
  // Prices and ids are read as text, so comparisons are exact down to the decimals, as in
  // "100.00". The two timestamps are reduced to whether they are set.
  Json row(std::int64_t id) {
    const auto rows = sql(
        "select status, price::text as price, price_note, decided_via, decline_reason, "
        "invoice_id::text as invoice_id, (quoted_at is not null)::text as quoted, "
        "(decided_at is not null)::text as decided from public.job_addon_requests where id = $1",
        {std::to_string(id)});
    return rows.empty() ? Json() : rows[0];
  }
  std::string status(std::int64_t id) { return row(id).value("status", ""); }
  std::string token(const std::string& org, std::int64_t client,
                    const std::string& expires = "null") {
    // expires is SQL, not a bound value, so an expression such as now() - interval '1 minute' is
    // worked out by the database's own clock. The default stores no expiry.
    return value(
        "insert into public.client_portal_tokens (organization_id, client_id, expires_at) "
        "values ($1::uuid, $2::bigint, " +
            expires + ") returning access_token",
        {org, std::to_string(client)});
  }
  std::string invoicesFor(std::int64_t job) {
    return value("select count(*)::text from public.invoices where job_id = $1::bigint",
                 {std::to_string(job)});
  }
  Json callPortal(const Json& body) {
    // Sends the body as it is, past PortalAddonService, so that a test can use ids and answers of
    // the wrong type, such as "yes" for a boolean.
    return wait(SupaLoom::client()->functions().invoke("portal-data", body)).data;
  }
  void setSms(bool on) {
    sql("update public.organizations set sms_enabled = $2::boolean where id = $1::uuid",
        {org_, on ? "true" : "false"});
  }
  // Reads the queued texts of this organization in the order they were queued, so back() is the
  // newest. The body comes out as JSON text and is parsed again.
  std::vector<Json> texts() {
    std::vector<Json> out;
    for (const auto& r : sql("select body::text as body from public.function_outbox where "
                             "function_name = 'send-sms' and body->>'organization_id' = $1 "
                             "order by id",
                             {org_}))
      out.push_back(Json::parse(r.at("body").get<std::string>()));
    return out;
  }
};

TEST_F(AddonRequestBackendTest, QuoteAndDecideMoveAlongTheSteps) {
  const auto job = newJob(org_, client_, "Spring visit");
  // The quotes and the emoji must survive storage, the list, the text message and later the
  // invoice note unchanged.
  const auto gutters = newRequest(org_, job, client_, "Clean the \"gutters\" 🍂");
  const auto fence = newRequest(org_, job, client_, "Paint the fence");
  const auto shed = newRequest(org_, job, client_, "Fix the shed");

  const auto listed = wait(service().listForJob(job));
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].id, shed) << "newest first";
  EXPECT_EQ(listed[0].jobTitle, "Spring visit");
  EXPECT_EQ(listed[2].requestText, "Clean the \"gutters\" 🍂");
  EXPECT_EQ(listed[2].source, AddonRequestSource::sms);

  // The backend's own text to send, answered to a member only.
  const Json quoted = wait(SupaLoom::client()->rpc(
      "quote_addon_request", {{"p_id", gutters}, {"p_price", 1250.5}, {"p_note", " incl. bags "}}));
  // 1250.5 is written as $1,250.50, and the note " incl. bags " is trimmed before it is placed
  // between the price and the closing sentence.
  EXPECT_EQ(quoted["ok"], true);
  EXPECT_EQ(quoted["client_id"], client_);
  EXPECT_EQ(quoted["message"],
            "Addon Co: The extra work you asked for on Spring visit (\"Clean the \"gutters\" 🍂\") "
            "comes to $1,250.50. incl. bags Reply YES to approve.");

  // Each call is wrapped in a function so that it runs only when its turn comes, on the state the
  // earlier steps left. A result of nullopt means success, and an id of 0 means there is no row to
  // check afterwards.
  struct Step {
    const char* name;
    std::int64_t id;
    std::function<base::Future<std::optional<std::string>>()> call;
    std::optional<std::string> result;
    std::string status;
  } steps[] = {
      {"quote again", gutters, [&] { return service().quote(gutters, 99.999, "", false); },
       std::nullopt, "quoted"},
      {"a price below zero", fence, [&] { return service().quote(fence, -1, std::nullopt, false); },
       "Enter a price of 0 or more.", "new"},
      {"an answer before a price", fence, [&] { return service().decide(true, fence, {}); },
       "That request has no price yet.", "new"},
      {"approved", gutters, [&] { return service().decide(true, gutters, {}); }, std::nullopt,
       "approved"},
      {"answered twice", gutters, [&] { return service().decide(false, gutters, "No"); },
       "That request has already been answered.", "approved"},
      {"priced once answered", gutters, [&] { return service().quote(gutters, 5, {}, false); },
       "That request has already been answered.", "approved"},
      {"priced", fence, [&] { return service().quote(fence, 0, {}, false); }, std::nullopt,
       "quoted"},
      {"declined", fence, [&] { return service().decide(false, fence, " Too dear "); },
       std::nullopt, "declined"},
      {"a missing one", 0, [&] { return service().decide(true, 987654321, {}); },
       "That request no longer exists.", ""},
  };
  // The order matters: fence stays new through two refusals, is then quoted at 0, which is a valid
  // price, and can only then be declined.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(wait(s.call()), s.result);
    if (s.id) EXPECT_EQ(status(s.id), s.status);
  }
  // 99.999 was rounded to two places and replaced 1250.50; the later price of 5 was refused and
  // left no mark. The blank note sent with 99.999 also replaced "incl. bags".
  EXPECT_EQ(row(gutters)["price"], "100.00");
  EXPECT_TRUE(row(gutters)["price_note"].is_null()) << "a blank note is none";
  EXPECT_EQ(row(gutters)["decided_via"], "staff");
  // The reason was sent as " Too dear " and is stored trimmed.
  EXPECT_EQ(row(fence)["decline_reason"], "Too dear");
  // Newest first again: shed is at 0, fence at 1 and gutters at 2.
  const auto after = wait(service().listForJob(job));
  EXPECT_EQ(after[1].describeState(), "Declined by your team — Too dear");
  EXPECT_EQ(after[2].describeState(), "Approved by your team at $100.00");

  // The price as text is read as a number and refused all the same.
  const Json textPrice = wait(SupaLoom::client()->rpc(
      "quote_addon_request", {{"p_id", shed}, {"p_price", "-1"}, {"p_note", nullptr}}));
  EXPECT_EQ(textPrice["error"], "Enter a price of 0 or more.");
  EXPECT_TRUE(row(shed)["price"].is_null());

  // A member records their own answers only, never the customer's.
  wait(service().quote(shed, 40, {}, false));
  // The procedure reports this refusal as ok = false instead of throwing, so the status is read as
  // well to show that nothing was recorded.
  const Json asCustomer = wait(SupaLoom::client()->rpc(
      "decide_addon_request",
      {{"p_id", shed}, {"p_approved", true}, {"p_via", "portal"}, {"p_reason", nullptr}}));
  EXPECT_EQ(asCustomer["ok"], false);
  EXPECT_EQ(status(shed), "quoted");

  wait(service().dismiss(shed));
  EXPECT_EQ(status(shed), "cancelled");
  // Even the price it already had is refused once the request is cancelled.
  EXPECT_EQ(wait(service().quote(shed, 40, {}, false)), "That request was dismissed.");
  // Direct writes keep to the steps too: a dismissed request stays dismissed.
  EXPECT_THROW(wait(SupaLoom::client()
                        ->from("job_addon_requests")
                        .update({{"status", "new"}})
                        .eq("id", shed)
                        .execute()),
               supabase::PostgrestException);
  // Read again to show that the rejected update changed nothing.
  EXPECT_EQ(status(shed), "cancelled");
}

// A direct write cannot record the customer's answer either, nor rename who gave an answer.
TEST_F(AddonRequestBackendTest, ADirectWriteRecordsNoAnswerInTheCustomersName) {
  const auto job = newJob(org_, client_, "Autumn visit");
  // Each call makes a new request at $30, so no case inherits what another one tried.
  auto quotedRequest = [&] { return newRequest(org_, job, client_, "Rake", "quoted", "30"); };
  const auto answered = quotedRequest();
  // The customer's real answer through a valid link: it leaves the request approved with
  // decided_via set to portal, which the last case then tries to rename.
  EXPECT_EQ(callPortal({{"access_token", token(org_, client_)},
                        {"action", "respond_addon_request"},
                        {"request_id", answered},
                        {"approved", true}})["ok"],
            true);
  // The first two cases try to answer an open request as the customer; the third leaves the status
  // alone and changes only who answered.
  struct Case {
    const char* name;
    std::int64_t id;
    Json change;
    const char* status;
  } cases[] = {
      {"approved in the portal",
       quotedRequest(),
       {{"status", "approved"}, {"decided_via", "portal"}},
       "quoted"},
      {"declined by text",
       quotedRequest(),
       {{"status", "declined"}, {"decided_via", "sms"}},
       "quoted"},
      {"the portal's answer renamed", answered, {{"decided_via", "staff"}}, "approved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole row is compared, so a write that left the status alone but touched the decision
    // time or reason would be noticed too.
    const Json before = row(c.id);
    EXPECT_THROW(wait(SupaLoom::client()
                          ->from("job_addon_requests")
                          .update(c.change)
                          .eq("id", c.id)
                          .execute()),
                 supabase::PostgrestException);
    EXPECT_EQ(row(c.id), before);
    // Equality with the earlier row does not prove which step it was on; this does.
    EXPECT_EQ(status(c.id), c.status);
  }
  // The office's own answer still goes through.
  const auto mine = quotedRequest();
  EXPECT_EQ(wait(service().decide(false, mine, std::string("Not now"))), std::nullopt);
  EXPECT_EQ(row(mine)["decided_via"], "staff");
}

TEST_F(AddonRequestBackendTest, AnotherOrganizationsRequestIsRefusedLikeAMissingOne) {
  // The request is quoted and belongs to a real client, so its organization is the only ground for
  // refusing a price or an answer.
  const auto theirClient = newClient(otherOrg_, "Sky");
  const auto theirs = newRequest(otherOrg_, newJob(otherOrg_, theirClient, "Their visit"),
                                 theirClient, "Theirs", "quoted", "10");
  EXPECT_EQ(wait(service().quote(theirs, 5, {}, false)), "That request no longer exists.");
  EXPECT_EQ(wait(service().decide(true, theirs, {})), "That request no longer exists.");
  EXPECT_EQ(wait(service().bill(theirs)), "That request no longer exists.");
  // The refused price of 5 did not replace the 10 it was created with.
  EXPECT_EQ(row(theirs)["price"], "10.00");
  EXPECT_EQ(status(theirs), "quoted");

  // Without a session the procedures are expected to throw, not to return a refusal text, so they
  // are called directly.
  wait(SupaLoom::client()->auth().signOut());
  for (const char* procedure : {"quote_addon_request", "decide_addon_request"}) {
    // The two procedures share p_id but differ in their second parameter, so each gets the one it
    // needs.
    Json params = {{"p_id", theirs}};
    if (std::string(procedure) == "quote_addon_request")
      params["p_price"] = 1;
    else
      params["p_approved"] = true;
    EXPECT_THROW(wait(SupaLoom::client()->rpc(procedure, params)), supabase::PostgrestException)
        << procedure << " signed out";
  }
  EXPECT_EQ(status(theirs), "quoted");
}

TEST_F(AddonRequestBackendTest, QuoteTextsTheCustomerOnlyWhenItCan) {
  // result and sent are separate because nullopt alone does not tell whether a text went out: it
  // is also the result when no text was asked for or the request has no customer. The opt-out
  // cases also fix the name used: "Robin Banks" without a company, "Banks & Co" for Robin with no
  // last name, and "This customer" when there is no name.
  struct Case {
    const char* name;
    bool smsOn;
    std::string first, last, company, phone;
    bool optedOut;
    bool withClient;
    bool sendText;
    std::optional<std::string> result;
    bool sent;
  } cases[] = {
      {"sent", true, "Robin", "Banks", "", " 555-010-2000 ", false, true, true, std::nullopt, true},
      {"not asked to", true, "Robin", "", "", "555-010-2000", false, true, false, std::nullopt,
       false},
      {"opted out", true, "Robin", "Banks", "", "555-010-2000", true, true, true,
       "Robin Banks opted out of texts. Ask them another way and record the answer here.", false},
      {"opted out, a company", true, "Robin", "", "Banks & Co", "555-010-2000", true, true, true,
       "Banks & Co opted out of texts. Ask them another way and record the answer here.", false},
      {"opted out, no name", true, "", "", "", "555-010-2000", true, true, true,
       "This customer opted out of texts. Ask them another way and record the answer here.", false},
      {"a phone of spaces", true, "Robin", "", "", "   ", false, true, true,
       "No mobile number on file. Ask them another way and record the answer here.", false},
      {"texts off", false, "Robin", "", "", "555-010-2000", false, true, true,
       SmsService::kNotEnabled, false},
      {"no customer on the request", true, "Robin", "", "", "555-010-2000", false, false, true,
       std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setSms(c.smsOn);
    // Each case gets its own client. Empty names are stored as null, while the phone is stored as
    // given, spaces included.
    const auto client = std::stoll(
        value("insert into public.clients (organization_id, client_id, first_name, last_name, "
              "company_name, phone, sms_opt_out) values ($1::uuid, gen_random_uuid()::text, "
              "nullif($2, ''), nullif($3, ''), nullif($4, ''), $5, $6::boolean) returning id::text",
              {org_, c.first, c.last, c.company, c.phone, c.optedOut ? "true" : "false"}));
    const auto job = newJob(org_, client, "Visit");
    // In the last case the job still has a client but the request has none, which shows that the
    // request's own client decides whether a text is sent.
    const auto request = newRequest(org_, job, c.withClient ? client : 0, "Wash the van");
    // Texts from earlier cases stay in the outbox, so only the growth is checked.
    const auto before = texts().size();
    EXPECT_EQ(wait(service().quote(request, 30, std::string("cash only"), c.sendText)), c.result);
    EXPECT_EQ(status(request), "quoted") << "the price is saved whatever happens to the text";
    const auto after = texts();
    // Stops the test on a mismatch; otherwise back() could be read from an empty list or return an
    // earlier case's text.
    ASSERT_EQ(after.size() - before, c.sent ? 1u : 0u);
    if (c.sent) {
      // Also covers the number stored with spaces around it, which is sent trimmed.
      EXPECT_EQ(after.back()["to_phone"], "555-010-2000");
      EXPECT_EQ(after.back()["message_type"], "addon_quote");
      EXPECT_EQ(after.back()["client_id"], client);
      const std::string body = after.back()["body"];
      EXPECT_NE(body.find("(\"Wash the van\") comes to $30.00. cash only"), std::string::npos);
      // The closing sentence is 21 characters long, so this checks that the text ends with it,
      // after the note.
      EXPECT_EQ(body.substr(body.size() - 21), "Reply YES to approve.");
    }
  }
}

// The number of invoices on the one job is the measure throughout: 0 after the refusals, 1 after
// the double bill, still 1 after the failure and 2 after the retry.
TEST_F(AddonRequestBackendTest, BillingMakesOneInvoiceOrNone) {
  const auto job = newJob(org_, client_, "Spring visit");
  // Each of these three lacks one thing that billing needs: an approval, an amount above 0 or a
  // customer.
  const auto quoted = newRequest(org_, job, client_, "Quoted", "quoted", "20");
  const auto free = newRequest(org_, job, client_, "Free", "approved", "0");
  const auto nobody = newRequest(org_, job, 0, "Nobody's", "approved", "20");
  struct Case {
    const char* name;
    std::int64_t id;
    const char* result;
  } refusals[] = {
      {"quoted", quoted, AddonRequestService::kNotApproved},
      {"price 0", free, AddonRequestService::kNoAmount},
      {"no customer", nobody, AddonRequestService::kNoClient},
      {"missing", 987654321, AddonRequestService::kGone},
  };
  for (const auto& c : refusals) EXPECT_EQ(wait(service().bill(c.id)), c.result) << c.name;
  EXPECT_EQ(invoicesFor(job), "0");

  // The backend holds to the same checks whoever calls it, and to the request's own client.
  const auto neighbour = newClient(org_, "Neighbour");
  const auto theirClient = newClient(otherOrg_, "Sky");
  // This one could be billed; below it is refused only because the invoice names the neighbour.
  const auto approved = newRequest(org_, job, client_, "Approved", "approved", "20");
  // Approved and priced as well, so only its organization stands in the way.
  const auto theirs = newRequest(otherOrg_, newJob(otherOrg_, theirClient, "Far"), theirClient,
                                 "Theirs", "approved", "20");
  struct Direct {
    std::int64_t request, client;
    const char* refusal;
  } direct[] = {
      {approved, neighbour, "That request is another customer's."},
      {theirs, client_, "That request no longer exists."},
      {quoted, client_, "The customer has not approved this yet."},
      {free, client_, "There is no amount to bill."},
  };
  // Calls create_invoice directly, past the checks in AddonRequestService, to show that the
  // backend refuses by itself.
  for (const auto& d : direct) {
    // The invoice has the same shape in each case, and its number carries the request id, so the
    // cases do not share a number.
    const Json invoice = {
        {"client_id", d.client},   {"job_id", job},
        {"organization_id", org_}, {"invoice_number", "INV-addon-" + std::to_string(d.request)},
        {"status", "draft"},       {"amount", 20}};
    try {
      wait(SupaLoom::client()->rpc(
          "create_invoice",
          {{"p_invoice", invoice}, {"p_items", Json::array()}, {"p_addon_request_id", d.request}}));
      // Reached only if the call did not throw, which would mean that an invoice had been made.
      ADD_FAILURE() << d.refusal;
    } catch (const supabase::PostgrestException& e) {
      // The exact text matters: an exception for some other reason must not pass for the expected
      // refusal.
      EXPECT_EQ(e.message(), d.refusal);
    }
  }
  EXPECT_EQ(invoicesFor(job), "0");
  EXPECT_EQ(status(approved), "approved");
  EXPECT_EQ(status(theirs), "approved");

  // Two bills at once: both read an approved request, the backend bills it once.
  const auto gutters = newRequest(org_, job, client_, "Clean the \"gutters\" 🍂", "approved", "85");
  // Both calls are started before either is awaited, so the second does not begin with the first
  // one's result.
  auto first = service().bill(gutters);
  auto second = service().bill(gutters);
  std::vector<std::optional<std::string>> results = {wait(first), wait(second)};
  // Either call may win. An empty optional sorts before one with a value, so the expected list is
  // the same in both cases.
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<std::optional<std::string>>{
                         std::nullopt, std::string(AddonRequestService::kNotApproved)}));
  EXPECT_EQ(invoicesFor(job), "1");
  // Reads the invoice together with its number of items and its job's invoiced flag, because one
  // bill has to set them all. Taking the first row relies on the count of 1 checked just before.
  const Json invoice =
      sql("select id::text as id, amount::text as amount, notes, client_id::text as client, "
          "(select count(*)::text from public.invoice_items i where i.invoice_id = v.id) as items, "
          "(select j.is_invoiced::text from public.jobs j where j.id = v.job_id) as job_invoiced "
          "from public.invoices v where job_id = $1::bigint",
          {std::to_string(job)})[0];
  // The invoice amount prints as "85" where a request's price prints with two decimals, so the two
  // texts cannot be compared with each other.
  EXPECT_EQ(invoice["amount"], "85");
  EXPECT_EQ(invoice["notes"], "Approved extra: Clean the \"gutters\" 🍂");
  EXPECT_EQ(invoice["client"], std::to_string(client_));
  EXPECT_EQ(invoice["items"], "1");
  EXPECT_EQ(invoice["job_invoiced"], "true");
  EXPECT_EQ(status(gutters), "invoiced");
  EXPECT_EQ(row(gutters)["invoice_id"], invoice["id"]);
  // A later attempt gets the same answer as the loser of the race, since an invoiced request is no
  // longer approved.
  EXPECT_EQ(wait(service().bill(gutters)), AddonRequestService::kNotApproved);
  EXPECT_EQ(invoicesFor(job), "1");

  // A failure after the invoice is written takes the invoice back with it.
  const auto fence = newRequest(org_, job, client_, "Paint the fence", "approved", "40");
  // The request id makes the name specific to this row, and the trigger's condition limits the
  // failure to updates of that row.
  const std::string trigger = "addon_fail_" + std::to_string(fence);
  sql("create function public." + trigger +
      "() returns trigger language plpgsql as $$ begin raise exception 'disk full'; end $$");
  sql("create trigger " + trigger +
      " before update on public.job_addon_requests for each row "
      "when (old.id = " +
      std::to_string(fence) + ") execute function public." + trigger + "()");
  std::vector<std::string> console;
  // The sink writes to a local vector, so it has to be removed before that vector goes out of
  // scope.
  base::setDebugConsoleSink([&](std::string_view line) { console.emplace_back(line); });
  EXPECT_EQ(wait(service().bill(fence)), AddonRequestService::kBillFailed);
  base::setDebugConsoleSink(nullptr);
  // The trigger goes first, because PostgreSQL refuses to drop a function that a trigger still
  // depends on.
  sql("drop trigger " + trigger + " on public.job_addon_requests");
  sql("drop function public." + trigger + "()");
  // The one invoice is the earlier one for gutters; the failed attempt for fence left none behind.
  EXPECT_EQ(invoicesFor(job), "1");
  EXPECT_EQ(status(fence), "approved");
  ASSERT_FALSE(console.empty());
  // rfind with position 0 looks only at the start of the line, so this checks the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(console.back().rfind("AddonRequestService.bill: ", 0), 0u);
  // The same request can be billed once the cause is gone, which shows that the failure left it
  // approved and unlinked.
  EXPECT_EQ(wait(service().bill(fence)), std::nullopt);
  EXPECT_EQ(invoicesFor(job), "2");
}

TEST_F(AddonRequestBackendTest, ThePortalAnswersRequestsWithTheLinkAloneAndOnlyItsClients) {
  const auto job = newJob(org_, client_, "Spring visit");
  const auto gutters = newRequest(org_, job, client_, "Clean the \"gutters\" 🍂", "quoted", "85.5");
  const auto fence = newRequest(org_, job, client_, "Paint the fence", "quoted", "40");
  const auto dismissed = newRequest(org_, job, client_, "Dismissed", "cancelled");
  // One stranger shares the organization and the other does not, so both the client check and the
  // organization check are tried.
  const auto neighbour = newClient(org_, "Neighbour");
  const auto theirs =
      newRequest(org_, newJob(org_, neighbour, "Next door"), neighbour, "Theirs", "quoted", "10");
  const auto elsewhereClient = newClient(otherOrg_, "Sky");
  const auto elsewhere = newRequest(otherOrg_, newJob(otherOrg_, elsewhereClient, "Far"),
                                    elsewhereClient, "Far away", "quoted", "10");
  const std::string link = token(org_, client_);
  // Belongs to the same client as the good link, so its age is the only difference.
  const std::string expired = token(org_, client_, "now() - interval '1 minute'");

  // Signed out, and signed in as a member of another organization: the link alone decides.
  wait(SupaLoom::client()->auth().signOut());
  // The same checks run in both sessions, and no request may change in either, because the second
  // pass expects the same starting state.
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session == 0 ? "signed out" : "signed in elsewhere");
    const auto listed = wait(portal().list(link));
    // Only fence and gutters remain, newest first. Stopping here on a mismatch keeps the index
    // reads below in range.
    ASSERT_EQ(listed.size(), 2u) << "the client's own, dismissed ones left out";
    EXPECT_EQ(listed[0].id, fence);
    EXPECT_EQ(listed[1].requestText, "Clean the \"gutters\" 🍂");
    EXPECT_EQ(listed[1].price, 85.5);
    EXPECT_EQ(listed[1].jobTitle, "Spring visit");
    EXPECT_TRUE(listed[1].needsAnswer());
    // An expired link lists nothing and raises no error; only answering with it gives the refusal
    // text.
    EXPECT_TRUE(wait(portal().list(expired)).empty());

    // A neighbour's request, another organization's, an unused id, a string, a fraction and null
    // must get the identical answer, so the reply does not show which ids exist.
    for (const Json& id : {Json(theirs), Json(elsewhere), Json(dismissed + 1000000), Json("12"),
                           Json(1.5), Json()}) {
      EXPECT_EQ(callPortal({{"access_token", link},
                            {"action", "respond_addon_request"},
                            {"request_id", id},
                            {"approved", true}}),
                (Json{{"ok", false}, {"error", "That request no longer exists."}}))
          << id.dump();
    }
    // The request is one the client could really answer, so the link alone causes each refusal.
    for (const std::string& bad : {expired, std::string(37, 'a'), std::string(38, 'A'),
                                   std::string("a'\"%; --"), std::string()})
      EXPECT_EQ(wait(portal().respond(bad, gutters, true)), kLinkRefused) << bad;
    EXPECT_EQ(status(theirs), "quoted");
    EXPECT_EQ(status(elsewhere), "quoted");
    EXPECT_EQ(status(gutters), "quoted");

    // Runs at the end of the first pass, so that the second one is made as the owner of an
    // unrelated organization.
    if (session == 0) {
      supabase::testing::organizationOwnedBy(*env_, signUp("addon-elsewhere"), "Elsewhere Co");
    }
  }

  // Still signed in elsewhere, the client's good link is enough to approve one request and decline
  // the other.
  EXPECT_EQ(wait(portal().respond(link, gutters, true)), std::nullopt);
  EXPECT_EQ(wait(portal().respond(link, fence, false)), std::nullopt);
  // The first answer stands; a change of mind through the same link is refused.
  EXPECT_EQ(wait(portal().respond(link, gutters, false)),
            "That request has already been answered.");
  EXPECT_EQ(row(gutters)["status"], "approved");
  EXPECT_EQ(row(gutters)["decided_via"], "portal");
  EXPECT_EQ(row(fence)["status"], "declined");
  EXPECT_EQ(callPortal({{"access_token", link},
                        {"action", "respond_addon_request"},
                        {"request_id", fence},
                        {"approved", "yes"}})["ok"],
            false);

  // listForJob reads as a member of the organization, so the owner has to be signed in again after
  // the portal calls.
  signInOwner();
  const auto seen = wait(service().listForJob(job));
  // Looked up by id because the job holds several requests; the check that follows guards the
  // dereference.
  const auto approved = std::find_if(seen.begin(), seen.end(),
                                     [&](const JobAddonRequest& r) { return r.id == gutters; });
  ASSERT_NE(approved, seen.end());
  EXPECT_EQ(approved->describeState(), "Approved in the portal at $85.50");
}

TEST_F(AddonRequestBackendTest, ThePortalConfirmsTheNextVisitAwaitingPrep) {
  // The instructions sit on the recurrence and not on the visits, with spaces around them to show
  // that the portal trims them.
  const std::string rule = value(
      "insert into public.job_recurrences (organization_id, client_id, title, starts_on, "
      "prep_required, prep_instructions) values ($1::uuid, $2::bigint, 'Pool', current_date, "
      "true, ' Unlock the \"side\" gate 🔑 ') returning id::text",
      {org_, std::to_string(client_)});
  // These four columns must stay in the order in which visit() writes its values: status,
  // deadline, date and recurrence.
  const std::string awaiting = ", prep_status, prep_deadline, scheduled_date, recurrence_id";
  // when is an interval from now, so a negative one makes a past visit. A client of 0 means the
  // fixture's own.
  auto visit = [&](const std::string& when, const std::string& prep = "awaiting",
                   std::int64_t client = 0) {
    return newJob(org_, client ? client : client_, "Pool service", awaiting,
                  ", '" + prep + "', now() + interval '1 day', now() + interval '" + when + "', '" +
                      rule + "'::uuid");
  };
  const auto past = visit("-2 days");
  // Created before the visit that is due sooner, so picking by id instead of by date would give
  // the wrong one.
  const auto later = visit("9 days");
  const auto next = visit("3 days");
  const auto done = visit("1 day", "confirmed");
  const auto neighbour = newClient(org_, "Neighbour");
  // Due in 2 days, before the client's own visit in 3, so a lookup that ignored the client would
  // find this one first.
  const auto theirs = visit("2 days", "awaiting", neighbour);
  const auto elsewhereClient = newClient(otherOrg_, "Sky");
  // Sooner still, at 1 day, but in the other organization.
  const auto elsewhere = std::stoll(
      value("insert into public.jobs (organization_id, job_id, title, client_id, prep_status, "
            "scheduled_date) values ($1::uuid, gen_random_uuid()::text, 'Far', $2::bigint, "
            "'awaiting', now() + interval '1 day') returning id::text",
            {otherOrg_, std::to_string(elsewhereClient)}));
  const std::string link = token(org_, client_);
  // Puts status, channel and whether a confirmation time is set into one string;
  // "awaiting/-/false" is an unanswered visit.
  auto prep = [&](std::int64_t job) {
    return value(
        "select prep_status || '/' || coalesce(prep_confirmed_via, '-') || '/' || "
        "(prep_confirmed_at is not null)::text from public.jobs where id = $1::bigint",
        {std::to_string(job)});
  };

  wait(SupaLoom::client()->auth().signOut());
  const auto asked = wait(portal().prepRequest(link));
  ASSERT_TRUE(asked);
  // The past visit is skipped, the one in 1 day is already confirmed and those of the other
  // clients do not count, which leaves the visit in 3 days.
  EXPECT_EQ(asked->jobId, next);
  EXPECT_EQ(asked->title, "Pool service");
  EXPECT_EQ(asked->ask(), "Unlock the \"side\" gate 🔑");
  EXPECT_TRUE(asked->deadline);
  EXPECT_TRUE(asked->scheduledDate);
  EXPECT_FALSE(wait(portal().prepRequest(token(org_, client_, "now() - interval '1 second'"))));

  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session == 0 ? "signed out" : "signed in elsewhere");
    if (session == 1)
      supabase::testing::organizationOwnedBy(*env_, signUp("prep-elsewhere"), "Elsewhere Co");
    // Covers a neighbour's visit, another organization's, one already confirmed, an unknown id and
    // an id sent as a string; they share one answer.
    for (const Json& job : {Json(theirs), Json(elsewhere), Json(done), Json(987654321), Json("5")})
      EXPECT_EQ(callPortal({{"access_token", link},
                            {"action", "confirm_prep"},
                            {"job_id", job},
                            {"confirmed", true}}),
                (Json{{"ok", false}, {"error", "This visit no longer needs your answer."}}))
          << job.dump();
    EXPECT_EQ(prep(theirs), "awaiting/-/false");
    EXPECT_EQ(prep(elsewhere), "awaiting/-/false");
    // The number 1 is not taken for true. The default of true makes a reply without an "ok" field
    // fail the check as well.
    EXPECT_EQ(callPortal({{"access_token", link}, {"action", "confirm_prep"}, {"confirmed", 1}})
                  .value("ok", true),
              false);
    EXPECT_EQ(wait(portal().confirmPrep(std::string(38, 'f'), true)), kLinkRefused);
    // After the refusals the same visit is still being asked about, so none of them used up the
    // question.
    EXPECT_EQ(wait(portal().prepRequest(link))->jobId, next);
  }

  // No job id is passed: the answer goes to the visit currently asked about, and the question then
  // moves on to the one in 9 days.
  EXPECT_EQ(wait(portal().confirmPrep(link, true)), std::nullopt);
  EXPECT_EQ(prep(next), "confirmed/portal/true");
  EXPECT_EQ(wait(portal().prepRequest(link))->jobId, later);
  EXPECT_EQ(wait(portal().confirmPrep(link, false)), std::nullopt);
  // A "no" is stored as blocked, with the channel but without a confirmation time.
  EXPECT_EQ(prep(later), "blocked/portal/false");
  EXPECT_FALSE(wait(portal().prepRequest(link))) << "the past visit is not asked about";
  // With no visit left to ask about, an answer is refused and does not fall through to the past
  // one, which is checked next.
  EXPECT_EQ(wait(portal().confirmPrep(link, true)), "This visit no longer needs your answer.");
  EXPECT_EQ(prep(past), "awaiting/-/false");
}

}  // namespace
}  // namespace app
