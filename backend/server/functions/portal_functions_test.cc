// The client portal's backend through the server, as the customer's page calls it: signed out
// with the anonymous key, or signed in to another organization, the token alone decides.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "backend/server/auth/testing/own_server.h"

namespace backend::functions {
namespace {

using base::Json;

// Compared as a whole object, so a refusal with one more key or a different sentence fails too.
// The checkout answers without "ok", and the test that loops over the calls adds that key to its
// answer before comparing.
const Json kBadLink = {{"ok", false}, {"error", "This portal link is invalid or has expired."}};
// A host under the reserved .invalid domain does not resolve, so a checkout address built from
// this setting leads nowhere. Tests compare the text of the address and don't open it.
constexpr const char* kCheckoutOrigin = "https://pay.portal-test.invalid";
// The origin that return addresses must have. CheckoutTakesAnAmountUpToTheBalance spells the same
// origin out in its addresses, so changing it here alone turns those calls into 400 answers, which
// fn reports as failures.
constexpr const char* kPortalOrigin = "https://app.example";

// Records are written straight into the database through server_->sql, while the behaviour under
// test is reached over HTTP through post, rpc and fn. The server is started once for the suite and
// rows stay behind between tests, so a test makes its own organization and counts only within
// that.
class PortalFunctionsTest : public testing::OwnServerTest {
 protected:
  // The checkout origin is given with a slash at its end, while the tests expect "/c/pay/cs_"
  // right after the bare origin. A plain joining of the two parts would give a double slash and
  // fail them.
  static void SetUpTestSuite() {
    startServer({{"functions-checkout-origin", std::string(kCheckoutOrigin) + "/"},
                 {"functions-portal-origin", kPortalOrigin}});
  }

  // The field order matters, because newClient fills this by position. The id is the numeric key
  // of the clients row, not its 'pc-...' text in client_id, and it is what the other tables refer
  // to as client_id.
  struct Client {
    std::string org;
    long long id = 0;
    std::string token;
  };

  // A client of `org` (a new organization when empty) with a portal token that never expires.
  Client newClient(std::string org = "") {
    // With no argument a new organization is made; with the org of an earlier client the result is
    // a neighbour in the same organization. The new organizations share one name, so they can be
    // told apart only by id.
    if (org.empty())
      org = server_
                ->sql(
                    "insert into public.organizations (name) values ('Portal Shop') "
                    "returning to_json(id)")
                .get<std::string>();
    // Client and token are made in one statement. Parts of one statement don't see each other's
    // inserted rows in the tables, so the token's insert takes the client's id from what c returns
    // and not from public.clients. The insert gives neither a token nor an expiry; the database
    // fills in the token that is read back here.
    const Json made = server_->sql(
        "with c as (insert into public.clients (organization_id, client_id, first_name) values "
        "($1::uuid, 'pc-' || gen_random_uuid(), 'Ann') returning id), t as (insert into "
        "public.client_portal_tokens (organization_id, client_id) select $1::uuid, id from c "
        "returning client_id, access_token) select json_build_object('id', client_id, 'token', "
        "access_token) from t",
        {org});
    return {org, made["id"].get<long long>(), made["token"].get<std::string>()};
  }

  // Inserts one row of the given columns and gives its id.
  long long insert(const std::string& table, const Json& row) {
    // The column list comes from the keys of the row: {"amount": 10, "status": "sent"} gives
    // "amount, status". Naming just these columns lets the table's defaults fill the others;
    // selecting the whole populated record would write null into them. Names go into the statement
    // as text and must be plain column names, while the values travel in $1.
    std::string cols;
    for (const auto& [key, value] : row.items()) cols += (cols.empty() ? "" : ", ") + key;
    return server_
        ->sql("insert into public." + table + " (" + cols + ") select " + cols +
                  " from jsonb_populate_record(null::public." + table +
                  ", $1::jsonb) returning to_json(id)",
              {row.dump()})
        .get<long long>();
  }
  Json row(const std::string& table, long long id) {
    // Reads what is stored, so a test can check the effect of a call apart from its answer. It
    // fits tables with a numeric id column.
    return server_->sql("select to_json(t) from public." + table + " t where id = $1::bigint",
                        {std::to_string(id)});
  }
  long long invoice(const Client& c, const std::string& number, double amount,
                    const std::string& status, int ageDays = 0) {
    // A larger ageDays puts created_at further back, which fixes the order in lists sorted by
    // newest first: an invoice of age 3 comes after one of age 1. Two invoices with the default
    // age are told apart by little more than the moment of insertion.
    return insert("invoices",
                  {{"organization_id", c.org},
                   {"client_id", c.id},
                   {"invoice_number", number},
                   {"amount", amount},
                   {"status", status},
                   {"created_at", server_->sql("select to_json(now() - make_interval(days => "
                                               "$1::integer))",
                                               {std::to_string(ageDays)})}});
  }
  long long estimate(const Client& c, const std::string& status, Json extra = Json::object()) {
    // update overwrites keys that are already there, so the fixed values below win over the same
    // keys in extra; extra can add columns but can't change the status or the client. The stored
    // amount is 0, so a total other than 0 in a quote must come from its items.
    extra.update({{"organization_id", c.org},
                  {"client_id", c.id},
                  {"estimate_number", "EST-" + std::to_string(++serial_)},
                  {"amount", 0},
                  {"status", status}});
    return insert("estimates", extra);
  }
  long long item(const Client& c, long long est, const std::string& text, double qty, double price,
                 Json extra = Json::object()) {
    // As with estimate, the fixed values win over extra. Without further keys the item is an
    // ordinary line; tests make an add-on with "is_optional" and place a line in a package with
    // "sort_order". A new item counts as selected unless "is_selected" says otherwise.
    extra.update({{"organization_id", c.org},
                  {"estimate_id", est},
                  {"description", text},
                  {"quantity", qty},
                  {"unit_price", price}});
    return insert("estimate_items", extra);
  }
  long long job(const Client& c, const std::string& status) {
    // The text job_id carries eight characters of the client's token because serial_ starts again
    // in each test: two tests can both reach PJ-1, and the token part keeps their ids apart.
    return insert("jobs",
                  {{"organization_id", c.org},
                   {"client_id", c.id},
                   {"job_id", "PJ-" + std::to_string(++serial_) + "-" + c.token.substr(0, 8)},
                   {"title", "Boiler service"},
                   {"status", status},
                   {"created_at", server_->sql("select to_json(now())")}});
  }
  long long agreement(const Client& c, const std::string& status) {
    return insert("service_agreements", {{"organization_id", c.org},
                                         {"client_id", c.id},
                                         {"title", "Monthly care"},
                                         {"frequency", "monthly"},
                                         {"status", status}});
  }

  testing::HttpResult post(const std::string& path, const Json& body,
                           const std::optional<std::string>& bearer) {
    // Gives the raw answer and checks nothing, for tests that expect a status other than 200. An
    // empty bearer is the signed-out customer; a value is the access token of a signed-in user.
    return server_->request("POST", path, body.dump(), bearer);
  }
  Json rpc(const std::string& name, const Json& body,
           const std::optional<std::string>& bearer = std::nullopt) {
    // The portal's refusals also come with status 200 and are told by their body, so this check
    // holds for them as well. It is an EXPECT because the ASSERT macros return without a value and
    // can't be used in a function that returns one; after a wrong status the body is still parsed.
    auto answer = post("/rest/v1/rpc/" + name, body, bearer);
    EXPECT_EQ(answer.status, 200) << name << ": " << answer.body;
    return answer.json();
  }
  Json fn(const std::string& name, const Json& body,
          const std::optional<std::string>& bearer = std::nullopt) {
    // Works for the refusals that come back as a sentence with status 200. The checkout's refusal
    // of a return address is a 400, so the test of those addresses goes through post.
    auto answer = post("/functions/v1/" + name, body, bearer);
    EXPECT_EQ(answer.status, 200) << name << ": " << answer.body;
    return answer.json();
  }
  Json sign(const std::string& token, Json body) {
    // The body is taken by value, so the token is added to a copy and the tables of cases can be
    // used again.
    body["access_token"] = token;
    return fn("portal-sign", body);
  }

  // A signed-in member of another organization.
  std::string strangerToken() {
    // The address is unique because several tests sign a stranger up on the same server. newClient
    // is called just for the new organization it makes; the user then becomes its owner, so the
    // token belongs to someone with full standing somewhere, but not in the organization under
    // test.
    auto signup = server_->request(
        "POST", "/auth/v1/signup",
        Json{{"email", testing::uniqueEmail("portal-stranger")}, {"password", "pass-word-1"}}
            .dump());
    EXPECT_EQ(signup.status, 200) << signup.body;
    const std::string org = newClient().org;
    server_->sql(
        "insert into public.organization_members (organization_id, user_id, role) values "
        "($1::uuid, $2::uuid, 'owner') returning to_json(true)",
        {org, signup.json()["user"]["id"].get<std::string>()});
    return signup.json()["access_token"];
  }

  // Checkouts recorded for the organization; tests run side by side.
  long long outboxCount(const std::string& org) {
    // Counts by the organization inside the recorded body, so checkouts of other tests don't
    // disturb it. Tests take the number before and after a call to show that a refusal recorded
    // nothing.
    return server_
        ->sql(
            "select to_json(count(*)) from public.function_outbox where function_name = "
            "'stripe-portal-checkout' and body ->> 'organization_id' = $1",
            {org})
        .get<long long>();
  }

  // GoogleTest builds a new fixture object for each test, so this starts at 0 again and numbers
  // such as EST-1 come back in other tests, under other organizations.
  int serial_ = 0;
};

// Every call refuses a bad token the same way, and a record of another client exactly like a
// missing one; nothing of the other client changes.
TEST_F(PortalFunctionsTest, EveryCallRefusesBadTokensAndOtherClientsRecordsAlike) {
  // Three clients give two kinds of stranger: other shares the organization and would slip through
  // a check by organization alone, while elsewhere shares nothing.
  const Client mine = newClient();
  const Client other = newClient(mine.org);
  const Client elsewhere = newClient();
  // This quote and its add-on are the caller's own. The "selected item" call needs them, so that
  // its refusal comes from the foreign item and not from a missing quote.
  const long long myQuote = estimate(mine, "sent");
  item(mine, myQuote, "Extra filter", 1, 25, {{"is_optional", true}});

  struct Records {
    long long invoice, estimate, item, job, agreement;
  };
  auto recordsOf = [&](const Client& c) {
    // The quote is made first because the item needs its id. The records are in states their own
    // client could act on, such as a sent quote and a completed job, so a refusal can't be put
    // down to the state of the record.
    const long long est = estimate(c, "sent");
    return Records{invoice(c, "INV-" + std::to_string(++serial_), 80, "sent"), est,
                   item(c, est, "Descaling", 1, 40, {{"is_optional", true}}), job(c, "completed"),
                   agreement(c, "sent")};
  };
  const Records foreign = recordsOf(other), abroad = recordsOf(elsewhere);
  // Ids beyond the 32-bit range, far above those of rows made here. They also have to pass through
  // the calls as 64-bit numbers without an overflow error, which would give another answer than
  // "not found".
  const Records missing{9'000'000'001, 9'000'000'002, 9'000'000'003, 9'000'000'004, 9'000'000'005};

  // One portal call with its token, record ids and caller left open, so the loops below can
  // combine them freely. The name is more than a label: the loops compare it with "checkout",
  // "resolve", "payments" and "first answer", so renaming an entry changes what is checked.
  struct Call {
    const char* name;
    std::function<Json(const std::string& token, const Records& r,
                       const std::optional<std::string>& bearer)>
        run;
  };
  const std::string signer = "Ann";
  const std::vector<Call> calls = {
      {"resolve",
       [&](const std::string& t, const Records&, const auto& b) {
         return rpc("resolve_client_portal", {{"p_access_token", t}}, b);
       }},
      {"quote",
       [&](const std::string& t, const Records& r, const auto& b) {
         return rpc("get_portal_quote", {{"p_access_token", t}, {"p_estimate_id", r.estimate}}, b);
       }},
      {"selection",
       [&](const std::string& t, const Records& r, const auto& b) {
         return rpc("set_portal_quote_selection",
                    {{"p_access_token", t}, {"p_estimate_id", r.estimate}, {"p_tier", "good"}}, b);
       }},
      {"selected item",
       [&](const std::string& t, const Records& r, const auto& b) {
         // Here the quote stays the caller's own and just the add-on comes from r, which tests the
         // check of the item by itself.
         return rpc("set_portal_quote_selection",
                    {{"p_access_token", t},
                     {"p_estimate_id", myQuote},
                     {"p_selected_items", Json::array({r.item})}},
                    b);
       }},
      {"payments",
       [&](const std::string& t, const Records&, const auto& b) {
         return fn("portal-data", {{"access_token", t}, {"action", "list_payments"}}, b);
       }},
      {"first answer",
       [&](const std::string& t, const Records&, const auto& b) {
         return fn("portal-data", {{"access_token", t}, {"action", "first_answer"}}, b);
       }},
      {"accept",
       [&](const std::string& t, const Records& r, const auto& b) {
         return fn("portal-sign",
                   {{"access_token", t},
                    {"action", "accept_estimate"},
                    {"estimate_id", r.estimate},
                    {"signature_name", signer}},
                   b);
       }},
      {"decline",
       [&](const std::string& t, const Records& r, const auto& b) {
         return fn(
             "portal-sign",
             {{"access_token", t}, {"action", "decline_estimate"}, {"estimate_id", r.estimate}}, b);
       }},
      {"sign off",
       [&](const std::string& t, const Records& r, const auto& b) {
         return fn("portal-sign",
                   {{"access_token", t},
                    {"action", "complete_job"},
                    {"job_id", r.job},
                    {"signature_name", signer}},
                   b);
       }},
      {"agreement",
       [&](const std::string& t, const Records& r, const auto& b) {
         return fn("portal-sign",
                   {{"access_token", t},
                    {"action", "accept_service_agreement"},
                    {"agreement_id", r.agreement},
                    {"signature_name", signer}},
                   b);
       }},
      {"checkout",
       [&](const std::string& t, const Records& r, const auto& b) {
         // No return addresses are sent. The checkout looks at the token and the invoice before
         // the addresses, so both refusals tested here come back with 200; if a foreign invoice
         // got through, the answer would be a 400 about success_url and fn would fail.
         return fn("stripe-portal-checkout", {{"access_token", t}, {"invoice_id", r.invoice}}, b);
       }},
  };

  // A token that was good and has just run out. It belongs to the same organization as mine, so
  // nothing but its expiry sets it apart from a working one.
  const std::string expired = newClient(mine.org).token;
  server_->sql(
      "update public.client_portal_tokens set expires_at = now() - interval '1 second' "
      "where access_token = $1 returning to_json(id)",
      {expired});
  std::string upper = mine.token;
  // std::toupper is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char first.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The quote and the % follow the first 37 characters of a live token. A token pasted into the
  // statement would break on the quote, and one compared as a pattern would match through the %,
  // so both must be refused like an unknown one.
  const std::vector<std::pair<const char*, std::string>> badTokens = {
      {"expired", expired},
      {"unknown", std::string(38, '0')},
      {"37 characters", mine.token.substr(0, 37)},
      {"upper case", upper},
      {"with a quote", mine.token.substr(0, 37) + "'"},
      {"with %", mine.token.substr(0, 37) + "%"},
      {"empty", ""},
  };
  const std::vector<std::pair<const char*, std::optional<std::string>>> callers = {
      {"signed out", std::nullopt}, {"signed in elsewhere", strangerToken()}};
  // Two callers, eleven calls and seven bad tokens make 154 refusals with the same body. After
  // them, the eight calls that name a record are repeated with a good token and records that
  // aren't the caller's.
  for (const auto& [who, bearer] : callers) {
    for (const auto& call : calls) {
      for (const auto& [what, token] : badTokens) {
        Json answer = call.run(token, foreign, bearer);
        // The checkout answers only "error", as its payment page reads it.
        if (std::string(call.name) == "checkout") answer["ok"] = false;
        EXPECT_EQ(answer, kBadLink) << who << ", " << call.name << ", " << what;
      }
      // These three calls carry no record id, so with a good token they would rightly succeed and
      // there is nothing foreign to ask for.
      if (std::string(call.name) == "resolve" || std::string(call.name) == "payments" ||
          std::string(call.name) == "first answer")
        continue;
      // The answer for ids that don't exist is the yardstick. The answers for a neighbour's and
      // another organization's records must equal it in full, since a different sentence would
      // tell the caller that the record exists.
      const Json refusal = call.run(mine.token, missing, bearer);
      // Accepts both shapes of a refusal: "ok" set to false, or no "ok" at all, as the checkout
      // answers.
      EXPECT_TRUE(refusal.contains("error") && !refusal.value("ok", false))
          << who << ", " << call.name << ": " << refusal;
      EXPECT_EQ(call.run(mine.token, foreign, bearer), refusal) << who << ", " << call.name;
      EXPECT_EQ(call.run(mine.token, abroad, bearer), refusal) << who << ", " << call.name;
    }
  }

  // The neighbour's rows are read back because they share the organization, the case most easily
  // let through. Equal answers alone would not show that nothing was written before the refusal.
  EXPECT_EQ(row("estimates", foreign.estimate)["status"], "sent");
  EXPECT_EQ(row("estimate_items", foreign.item)["is_selected"], true);
  EXPECT_TRUE(row("jobs", foreign.job)["completion_signed_at"].is_null());
  EXPECT_TRUE(row("service_agreements", foreign.agreement)["signed_at"].is_null());
  // The count is by organization, so it covers both the caller's invoices and the neighbour's.
  EXPECT_EQ(outboxCount(mine.org), 0);
}

// The page's load: the client's own records only, newest first, without drafts, voided
// invoices, cancelled jobs or the jobs behind quotes; payments without legacy write-offs.
TEST_F(PortalFunctionsTest, ResolveShowsTheClientsOwnRecordsWithoutDrafts) {
  const Client c = newClient();
  server_->sql(
      "update public.organizations set name = 'Pipes & Co', payment_link_url = "
      "'https://pay.example/pipes', portal_white_label = true where id = $1::uuid returning "
      "to_json(id)",
      {c.org});
  const Client neighbour = newClient(c.org);
  const long long older = invoice(c, "INV-OLD", 100, "partial", 3);
  const long long newer = invoice(c, "INV-NEW", 40, "sent", 1);
  invoice(c, "INV-DRAFT", 10, "draft");
  invoice(c, "INV-VOID", 10, "void");
  const long long theirs = invoice(neighbour, "INV-THEIRS", 70, "sent");
  // The organization is the same for both clients' invoices, so payments are tied to a client only
  // through their invoice.
  auto pay = [&](long long inv, double amount, const std::string& method, const char* when) {
    insert("payments", {{"organization_id", c.org},
                        {"invoice_id", inv},
                        {"amount", amount},
                        {"method", method},
                        {"payment_date", when}});
  };
  pay(older, 30, "Card", "2026-03-01T10:00:00Z");
  // The method has capitals and spaces around it and must still be seen as a write-off. It lowers
  // the balance but is no payment: the invoice is left with 100 - 30 - 20 - 12.5 = 37.5, while
  // total_paid is 30 + 12.5 = 42.5.
  pay(older, 20, " Write Off ", "2026-03-02T10:00:00Z");
  pay(older, 12.5, "ACH", "2026-03-03T10:00:00Z");
  // A payment on the neighbour's invoice, later than the others. Were it let in, it would head the
  // list and raise the total by 70.
  pay(theirs, 70, "Card", "2026-03-04T10:00:00Z");
  const long long sent = estimate(c, "sent");
  estimate(c, "draft");
  // An estimate with an empty status must stay hidden like the draft, since the page is expected
  // to list one estimate.
  estimate(c, "");
  const long long working = job(c, "in_progress");
  job(c, "estimate");  // holds a quote's photos until it is accepted
  job(c, "Cancelled");
  // One task of four is done, which gives the expected 25 percent. Tasks point to the job by its
  // text job_id, while the photos below use its numeric id; mixing the two up would leave the job
  // without tasks or photos.
  for (int i = 0; i < 4; ++i)
    insert("job_tasks", {{"organization_id", c.org},
                         {"task_id", "pt-" + std::to_string(working) + "-" + std::to_string(i)},
                         {"local_job_id", row("jobs", working)["job_id"]},
                         {"title", "Step"},
                         {"is_done", i == 0}});
  // Three image rows, of which one has an address. The rows with an empty and a null file_url must
  // not show up as photos.
  for (const Json& url : {Json("https://photos.example/1.jpg"), Json(""), Json()})
    insert("job_images", {{"organization_id", c.org},
                          {"job_id", working},
                          {"file_url", url},
                          {"caption", "Before"}});
  const long long waiting = agreement(c, "sent");
  // Still has the status "sent" but carries a signature date, so status alone can't decide what is
  // pending. The active one below has the opposite mix: no signature date, but a status that no
  // longer waits.
  const long long signedOne = agreement(c, "sent");
  server_->sql(
      "update public.service_agreements set signed_at = now() where id = $1::bigint "
      "returning to_json(id)",
      {std::to_string(signedOne)});
  agreement(c, "active");

  const Json answer = rpc("resolve_client_portal", {{"p_access_token", c.token}});
  ASSERT_EQ(answer["ok"], true) << answer;
  // The whole answer must be the same for a signed-in user of another organization: being signed
  // in neither adds nor removes anything.
  EXPECT_EQ(rpc("resolve_client_portal", {{"p_access_token", c.token}}, strangerToken()), answer);

  const Json& session = answer["session"];
  EXPECT_EQ(session["client"]["id"], c.id);
  EXPECT_EQ(session["client"]["first_name"], "Ann");
  EXPECT_EQ(session["organization_name"], "Pipes & Co");
  EXPECT_EQ(session["payment_link_url"], "https://pay.example/pipes");
  EXPECT_EQ(session["portal_white_label"], true);
  EXPECT_EQ(session["organization_id"], c.org);
  EXPECT_EQ(session["client_id"], c.id);
  EXPECT_TRUE(session["token_id"].is_string());

  // Collected as pairs in the order of the answer, so one comparison checks which invoices are
  // shown, their order and their balances. Json compares numbers by value, so 40 also matches
  // 40.0.
  std::vector<std::pair<Json, Json>> invoices;
  for (const auto& i : answer["invoices"]) invoices.emplace_back(i["id"], i["balance"]);
  EXPECT_EQ(invoices, (std::vector<std::pair<Json, Json>>{{newer, 40}, {older, 37.5}}));
  ASSERT_EQ(answer["estimates"].size(), 1u) << answer["estimates"];
  EXPECT_EQ(answer["estimates"][0]["id"], sent);

  ASSERT_EQ(answer["jobs"].size(), 1u);
  const Json& work = answer["jobs"][0];
  EXPECT_EQ(work["id"], working);
  EXPECT_EQ(
      work["progress"],
      (Json{{"percent", 25}, {"phase", "In progress"}, {"tasks_total", 4}, {"tasks_done", 1}}));
  ASSERT_EQ(work["photos"].size(), 1u);
  EXPECT_EQ(work["photos"][0]["file_url"], "https://photos.example/1.jpg");
  EXPECT_EQ(work["photos"][0]["caption"], "Before");
  EXPECT_TRUE(work["photos"][0]["uploaded_at"].is_string());

  ASSERT_EQ(answer["agreements_pending"].size(), 1u);
  EXPECT_EQ(answer["agreements_pending"][0]["id"], waiting);
  EXPECT_EQ(answer["agreements_pending"][0]["title"], "Monthly care");

  const Json payments = fn("portal-data", {{"access_token", c.token}, {"action", "list_payments"}});
  ASSERT_EQ(payments["ok"], true) << payments;
  EXPECT_EQ(payments["total_paid"], 42.5);
  ASSERT_EQ(payments["payments"].size(), 2u) << payments;
  EXPECT_EQ(payments["payments"][0]["method"], "ACH");
  EXPECT_EQ(payments["payments"][0]["amount"], 12.5);
  EXPECT_EQ(payments["payments"][0]["invoice_id"], older);
  EXPECT_EQ(payments["payments"][0]["invoice_number"], "INV-OLD");
  EXPECT_TRUE(payments["payments"][0]["payment_date"].is_string());
  EXPECT_TRUE(payments["payments"][0]["created_at"].is_string());
  EXPECT_EQ(payments["payments"][1]["method"], "Card");

  // The page's first answer holds the same reads, each under its action's name.
  const Json first = fn("portal-data", {{"access_token", c.token}, {"action", "first_answer"}});
  ASSERT_EQ(first["ok"], true) << first;
  EXPECT_EQ(first["portal"], answer);
  EXPECT_EQ(first["list_payments"], payments);
  // Each part is compared with the answer of its own call, so the combined answer can't drift from
  // the single ones. "portal" and "availability" are checked against rpc calls, as they don't come
  // from a portal-data action.
  for (const char* action : {"get_intake_config", "get_booking_config", "list_addon_requests",
                             "get_prep_request", "list_roadside_calls"})
    EXPECT_EQ(first[action], fn("portal-data", {{"access_token", c.token}, {"action", action}}))
        << action;
  EXPECT_EQ(first["availability"],
            rpc("portal_booking_availability", {{"p_access_token", c.token}}));
}

// The office's own notes and figures stay off the page and the quote sheet: the job notes of
// the crew (older rows keep them in "notes"), the client's notes and the odds of winning a quote.
TEST_F(PortalFunctionsTest, TheOfficesNotesStayOffThePage) {
  const Client c = newClient();
  server_->sql(
      "update public.clients set notes = 'Slow payer' where id = $1::bigint "
      "returning to_json(id)",
      {std::to_string(c.id)});
  // The three estimate fields go different ways: the first two are the office's and must not
  // appear, while "notes" on a quote is meant for the customer. On a client or a job, "notes" is
  // internal.
  const long long quote = estimate(c, "sent",
                                   {{"dispatcher_notes", "Bid low to win"},
                                    {"win_percent", 80},
                                    {"notes", "Thanks for asking us"}});
  const long long work = job(c, "in_progress");
  server_->sql(
      "update public.jobs set notes = 'Dog bites', dispatcher_notes = 'Gate code 1234' "
      "where id = $1::bigint returning to_json(id)",
      {std::to_string(work)});

  const Json page = rpc("resolve_client_portal", {{"p_access_token", c.token}});
  ASSERT_EQ(page["ok"], true) << page;
  const Json sheet =
      rpc("get_portal_quote", {{"p_access_token", c.token}, {"p_estimate_id", quote}});
  ASSERT_EQ(sheet["ok"], true) << sheet;
  const std::vector<std::pair<const char*, Json>> records = {{"client", page["session"]["client"]},
                                                             {"estimate", page["estimates"][0]},
                                                             {"job", page["jobs"][0]},
                                                             {"quote", sheet["estimate"]}};
  for (const auto& [what, record] : records) {
    // contains gives false for anything that isn't an object, so without this check a missing
    // record would pass the loop below unnoticed.
    ASSERT_TRUE(record.is_object()) << what << ": " << page;
    for (const char* key : {"dispatcher_notes", "win_percent"})
      EXPECT_FALSE(record.contains(key)) << what << " has " << key;
  }
  EXPECT_FALSE(page["session"]["client"].contains("notes"));
  EXPECT_FALSE(page["jobs"][0].contains("notes")) << page["jobs"][0];
  // A quote's notes are written to the customer.
  EXPECT_EQ(sheet["estimate"]["notes"], "Thanks for asking us");
  EXPECT_EQ(page["estimates"][0]["notes"], "Thanks for asking us");
}

// The page and the quote sheet carry the fields the customer's screens show, named one by one:
// not the office's labour figures, its people, its notes or the crew's access notes, whatever
// else the rows hold. Two organizations, each answer alike signed out and signed in elsewhere.
TEST_F(PortalFunctionsTest, ThePortalAnswersOnlyTheFieldsItsScreensShow) {
  using Keys = std::set<std::string>;
  // Gives just the names at the top level of an object; nested objects are compared by their own
  // entries in the list further down.
  const auto keysOf = [](const Json& object) {
    Keys keys;
    for (const auto& [key, value] : object.items()) keys.insert(key);
    return keys;
  };
  // These sets are compared for equality, not inclusion. A field added to an answer fails the test
  // just as a lost one does, so a new field for the portal has to be entered here on purpose.
  const Keys kAnswer = {"ok", "session", "invoices", "estimates", "jobs", "agreements_pending"};
  const Keys kSession = {"client",   "organization_name", "payment_link_url", "portal_white_label",
                         "token_id", "organization_id",   "client_id"};
  const Keys kClient = {"id", "first_name", "last_name", "company_name", "phone"};
  const Keys kInvoice = {"id", "invoice_number", "amount", "status", "due_date", "balance"};
  const Keys kEstimate = {"id",          "estimate_number", "status",         "valid_until",
                          "amount",      "signed_at",       "signature_name", "signature_data",
                          "declined_at", "notes",           "host_vehicle"};
  const Keys kJob = {"id",
                     "title",
                     "description",
                     "status",
                     "scheduled_date",
                     "completion_signature_name",
                     "completion_signed_at",
                     "completion_signature_data",
                     "progress",
                     "photos"};
  const Keys kProgress = {"percent", "phase", "tasks_total", "tasks_done"};
  const Keys kPhoto = {"id", "file_url", "file_name", "caption", "uploaded_at"};
  const Keys kAgreement = {"id", "title", "frequency"};
  const Keys kQuote = {"ok", "estimate", "items", "totals"};
  const Keys kItem = {"id",          "description", "quantity",     "unit_price", "line_total",
                      "is_optional", "is_selected", "option_group", "tier_key"};
  const Keys kTotals = {
      "subtotal",           "tax",      "total", "deposit_due", "balance_after_deposit", "tier",
      "optional_available", "has_tiers"};
  // Looked for in the text of the whole answer, so they are found at whatever depth they appear.
  // The search includes the quotation marks, so a name that is merely part of a longer key doesn't
  // count.
  const Keys kPrivate = {"overtime_allowance", "quoted_labor_hours", "user_id",
                         "created_by",         "assigned_to",        "access_notes",
                         "dispatcher_notes",   "win_percent",        "qbo_customer_id"};

  auto signup = server_->request(
      "POST", "/auth/v1/signup",
      Json{{"email", testing::uniqueEmail("portal-staff")}, {"password", "pass-word-1"}}.dump());
  ASSERT_EQ(signup.status, 200) << signup.body;
  // The id of a real account, written into user_id of the invoice, the quote and the job below.
  // The test can then search the answers for the value itself, whatever key it might stand under.
  const std::string staff = signup.json()["user"]["id"];
  const std::string accessNote = "Key under the mat, code 4821";
  const std::string agreementNote = "Raise the price at renewal";
  const std::string stranger = strangerToken();

  for (const Client& c : {newClient(), newClient()}) {
    server_->sql(
        "update public.clients set notes = 'Slow payer', last_name = 'Reed', phone = '555-0100' "
        "where id = $1::bigint returning to_json(id)",
        {std::to_string(c.id)});
    const long long inv = invoice(c, "INV-" + std::to_string(++serial_), 120, "sent");
    // The private columns are given values on purpose: an answer that dropped empty fields would
    // otherwise hide a leak until a customer's row had them filled.
    const long long quote = estimate(c, "sent",
                                     {{"overtime_allowance", 7.5},
                                      {"quoted_labor_hours", 12.25},
                                      {"access_notes", accessNote},
                                      {"dispatcher_notes", "Bid low"},
                                      {"win_percent", 80},
                                      {"notes", "Thanks for asking us"}});
    item(c, quote, "Descaling", 1, 40);
    const long long work = job(c, "in_progress");
    insert("job_images", {{"organization_id", c.org},
                          {"job_id", work},
                          {"file_url", "https://photos.example/after.jpg"},
                          {"caption", "After"}});
    const long long care = agreement(c, "sent");
    // The first element spells out the pair's type; the loop's list is deduced from it, and the
    // shorter braces after it are converted to the same type.
    for (const auto& [table, id] :
         {std::pair<std::string, long long>{"invoices", inv}, {"estimates", quote}, {"jobs", work}})
      server_->sql("update public." + table +
                       " set user_id = $1::uuid where id = $2::bigint returning to_json(id)",
                   {staff, std::to_string(id)});
    server_->sql(
        "update public.jobs set access_notes = $1 where id = $2::bigint returning to_json(id)",
        {accessNote, std::to_string(work)});
    server_->sql(
        "update public.service_agreements set notes = $1 where id = $2::bigint "
        "returning to_json(id)",
        {agreementNote, std::to_string(care)});

    const Json page = rpc("resolve_client_portal", {{"p_access_token", c.token}});
    ASSERT_EQ(page["ok"], true) << page;
    const Json sheet =
        rpc("get_portal_quote", {{"p_access_token", c.token}, {"p_estimate_id", quote}});
    ASSERT_EQ(sheet["ok"], true) << sheet;
    EXPECT_EQ(rpc("resolve_client_portal", {{"p_access_token", c.token}}, stranger), page);
    EXPECT_EQ(
        rpc("get_portal_quote", {{"p_access_token", c.token}, {"p_estimate_id", quote}}, stranger),
        sheet);

    // The lists are checked for size before their first element is used below, because indexing an
    // empty constant array is undefined.
    ASSERT_EQ(page["invoices"].size(), 1u);
    ASSERT_EQ(page["estimates"].size(), 1u);
    ASSERT_EQ(page["jobs"].size(), 1u);
    ASSERT_EQ(page["jobs"][0]["photos"].size(), 1u);
    ASSERT_EQ(page["agreements_pending"].size(), 1u);
    ASSERT_EQ(sheet["items"].size(), 1u);
    const std::vector<std::tuple<const char*, Json, Keys>> objects = {
        {"page", page, kAnswer},
        {"session", page["session"], kSession},
        {"client", page["session"]["client"], kClient},
        {"invoice", page["invoices"][0], kInvoice},
        {"estimate", page["estimates"][0], kEstimate},
        {"job", page["jobs"][0], kJob},
        {"progress", page["jobs"][0]["progress"], kProgress},
        {"photo", page["jobs"][0]["photos"][0], kPhoto},
        {"agreement", page["agreements_pending"][0], kAgreement},
        {"quote", sheet, kQuote},
        {"quote estimate", sheet["estimate"], kEstimate},
        {"item", sheet["items"][0], kItem},
        {"totals", sheet["totals"], kTotals},
    };
    for (const auto& [what, object, keys] : objects) EXPECT_EQ(keysOf(object), keys) << what;

    EXPECT_EQ(page["session"]["client"]["last_name"], "Reed");
    EXPECT_EQ(page["session"]["client"]["phone"], "555-0100");
    EXPECT_EQ(page["invoices"][0]["invoice_number"], row("invoices", inv)["invoice_number"]);
    EXPECT_EQ(page["invoices"][0]["balance"], 120);
    EXPECT_EQ(sheet["estimate"]["notes"], "Thanks for asking us");
    EXPECT_EQ(page["jobs"][0]["title"], "Boiler service");
    EXPECT_EQ(page["agreements_pending"][0]["frequency"], "monthly");

    // The sets above look at keys. This search of the whole text also catches a private value
    // copied into a field that is allowed, such as an access note inside a description.
    for (const Json* answer : {&page, &sheet}) {
      const std::string text = answer->dump();
      for (const std::string& secret :
           {staff, accessNote, agreementNote, std::string("Slow payer")})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
      for (const std::string& key : kPrivate)
        EXPECT_EQ(text.find("\"" + key + "\""), std::string::npos) << key;
    }
  }
}

// A tiered quote's package marker is the office's; the customer reads the notes under it, on the
// page, in the quote and in its document.
TEST_F(PortalFunctionsTest, ATieredQuotesMarkerStaysOffThePage) {
  const Client c = newClient();
  const std::string marker = R"(__TIERS__:{"names":{"good":"Good"},"selected":null})";
  // What is stored and what the customer may read. A marker in front is cut off together with its
  // line break, and the line breaks inside the remaining text stay. When nothing is left the
  // answer is null, not an empty text. A marker that isn't at the start is ordinary text and is
  // kept.
  struct Case {
    std::string notes;
    Json shown;
  } cases[] = {
      {marker + "\nThanks for asking us\nSee you soon", "Thanks for asking us\nSee you soon"},
      {marker, nullptr},
      {marker + "\n", nullptr},
      {"Plain notes, __TIERS__: not first", "Plain notes, __TIERS__: not first"},
  };
  for (const auto& k : cases) {
    const long long quote = estimate(c, "sent", {{"notes", k.notes}});
    const Json sheet =
        rpc("get_portal_quote", {{"p_access_token", c.token}, {"p_estimate_id", quote}});
    EXPECT_EQ(sheet["estimate"]["notes"], k.shown) << k.notes;
    const Json document =
        fn("portal-document",
           {{"access_token", c.token}, {"document_type", "estimate"}, {"document_id", quote}});
    ASSERT_EQ(document["ok"], true) << document;
    // The search includes the opening brace, because the last case rightly shows "__TIERS__:"
    // within its plain notes.
    EXPECT_EQ(document.dump().find("__TIERS__:{"), std::string::npos) << k.notes;
  }
  const Json page = rpc("resolve_client_portal", {{"p_access_token", c.token}});
  ASSERT_EQ(page["ok"], true) << page;
  // The page now holds the quotes of the four cases. dump turns a null note into the text "null",
  // so the search works for quotes without notes too.
  for (const auto& e : page["estimates"])
    EXPECT_EQ(e["notes"].dump().find("__TIERS__:{"), std::string::npos) << e["notes"];
}

// A burst from one link stops at the hour's limit with the sentence and stores nothing more;
// another client's link, in the same organization or another, still goes through.
TEST_F(PortalFunctionsTest, ALinksIntakeAnswersAndCheckoutsAreHeldToAnHourlyLimit) {
  // Links the two halves of the checkout case: prepare stores the invoice it makes for a client,
  // and send pays that same one. prepare must therefore have run for a client before send is
  // called for it.
  std::map<long long, long long> invoices;  // by client
  const auto stored = [&](const char* sql, const Client& c) {
    return server_->sql(sql, {std::to_string(c.id)}).get<long long>();
  };
  // The limit is the number of calls that go through, not the number of the first refused one:
  // with 5, the sixth call gets the sentence and five rows are stored.
  struct Case {
    const char* name;
    long long limit;
    const char* refusal;
    std::function<void(const Client&)> prepare;
    std::function<Json(const Client&)> send;
    std::function<long long(const Client&)> stored;
  } cases[] = {
      {"intake", 10, "Too many requests were sent in the last hour. Please try again later.",
       [&](const Client& c) {
         server_->sql(
             "update public.organizations set portal_intake_enabled = true, "
             "portal_intake_fields = '[{\"key\": \"notes\", \"label\": \"Notes\"}]' "
             "where id = $1::uuid returning to_json(true)",
             {c.org});
       },
       [&](const Client& c) {
         return fn("portal-data", {{"access_token", c.token},
                                   {"action", "submit_intake"},
                                   {"responses", {{"notes", "Gate code 12"}}}});
       },
       [&](const Client& c) {
         return stored(
             "select to_json(count(*)) from public.portal_intake_submissions where client_id = "
             "$1::bigint",
             c);
       }},
      {"checkout", 5,
       "Too many payment attempts were made in the last hour. Please try again later.",
       [&](const Client& c) {
         // One invoice serves the whole burst. Opening a session records no payment, so the
         // balance stays at 80 and a repeated call can be refused for its frequency alone.
         invoices[c.id] = invoice(c, "INV-" + c.token.substr(0, 6), 80, "sent");
       },
       [&](const Client& c) {
         const std::string page = std::string(kPortalOrigin) + "/portal/" + c.token;
         return fn("stripe-portal-checkout", {{"access_token", c.token},
                                              {"invoice_id", invoices[c.id]},
                                              {"success_url", page + "?paid=1"},
                                              {"cancel_url", page + "?cancelled=1"}});
       },
       [&](const Client& c) {
         // Counted by client and not with outboxCount, since the neighbour shares the organization
         // and opens a checkout as well.
         return stored(
             "select to_json(count(*)) from public.function_outbox where function_name = "
             "'stripe-portal-checkout' and (body ->> 'client_id')::bigint = $1::bigint",
             c);
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const Client mine = newClient();
    const Client neighbour = newClient(mine.org);
    const Client elsewhere = newClient();
    // The three clients are prepared before the burst, so the later calls of the neighbour and the
    // other organization differ from the refused one only in whose link they use.
    for (const Client* c : {&mine, &neighbour, &elsewhere}) k.prepare(*c);
    for (long long i = 0; i < k.limit; ++i) EXPECT_FALSE(k.send(mine).contains("error")) << i;
    EXPECT_EQ(k.send(mine).value("error", ""), k.refusal);
    // Checked after the refused call: a number above the limit would mean that the call was stored
    // although it was answered with a refusal.
    EXPECT_EQ(k.stored(mine), k.limit);
    EXPECT_FALSE(k.send(neighbour).contains("error")) << "another client's link";
    EXPECT_FALSE(k.send(elsewhere).contains("error")) << "another organization's link";
  }
}

// The link of a client the office removed stops working, like an expired one.
TEST_F(PortalFunctionsTest, ARemovedClientsLinkIsRefused) {
  const Client c = newClient();
  // Shows that the link works before the client is removed. Without this, the refusals below would
  // also be met by a link that had never worked.
  ASSERT_EQ(rpc("resolve_client_portal", {{"p_access_token", c.token}})["ok"], true);
  server_->sql(
      "update public.clients set deleted_at = '2026-12-01T00:00:00Z' where id = $1::bigint "
      "returning to_json(id)",
      {std::to_string(c.id)});
  const Json refusal = {{"ok", false}, {"error", "This portal link is invalid or has expired."}};
  EXPECT_EQ(rpc("resolve_client_portal", {{"p_access_token", c.token}}), refusal);
  EXPECT_EQ(fn("portal-data", {{"access_token", c.token}, {"action", "list_payments"}}), refusal);
}

// A good/better/best quote written by the tiered editor (bands of sort order under the notes'
// marker) with two add-ons of one group and a deposit of a quarter.
TEST_F(PortalFunctionsTest, QuoteTotalsFollowThePackageAndTheChosenAddOns) {
  const Client c = newClient();
  // The package chosen is null in the marker, so the first answer shows which package is priced
  // when the customer hasn't picked one.
  const long long quote =
      estimate(c, "sent",
               {{"notes",
                 "__TIERS__:{\"names\":{\"good\":\"Good\",\"better\":\"Better\",\"best\":"
                 "\"Best\"},\"selected\":null}\nThanks!"},
                {"deposit_type", "percent"},
                {"deposit_percent", 25}});
  item(c, quote, "Basic tune-up", 1, 100, {{"sort_order", 0}});
  item(c, quote, "Full service", 2, 90, {{"sort_order", 100}});
  // The half cent in this price tests rounding: with the filter's 30 the sum is 330.005, which
  // must show as 330.01.
  item(c, quote, "Full service and parts", 1, 300.005, {{"sort_order", 200}});
  const long long filter =
      item(c, quote, "Filter", 3, 10, {{"is_optional", true}, {"option_group", "extras"}});
  // Starts unselected, in contrast to the filter. Its sort order lies above the three package
  // lines, yet as an add-on it must belong to no package.
  const long long premium = item(c, quote, "Premium filter", 1, 45.5,
                                 {{"is_optional", true},
                                  {"option_group", "extras"},
                                  {"is_selected", false},
                                  {"sort_order", 300}});

  const Json quoted =
      rpc("get_portal_quote", {{"p_access_token", c.token}, {"p_estimate_id", quote}});
  ASSERT_EQ(quoted["ok"], true) << quoted;
  EXPECT_EQ(quoted["estimate"]["id"], quote);
  std::vector<std::string> tiers;
  for (const auto& i : quoted["items"])
    tiers.push_back(i["tier_key"].is_null() ? "-" : i["tier_key"]);
  // The filter has no sort order of its own and is expected first, before the package lines at 0,
  // 100 and 200. The indexes used further down rest on this order: 0 is the filter, 2 the full
  // service and 4 the premium filter.
  EXPECT_EQ(tiers, (std::vector<std::string>{"-", "good", "better", "best", "-"}));
  const Json& full = quoted["items"][2];
  EXPECT_EQ(full, (Json{{"id", full["id"]},
                        {"description", "Full service"},
                        {"quantity", 2},
                        {"unit_price", 90},
                        {"line_total", 180},
                        {"is_optional", false},
                        {"is_selected", true},
                        {"option_group", nullptr},
                        {"tier_key", "better"}}));
  // No package has been picked, so the first one counts: 100 plus the filter's 3 x 10 makes 130. A
  // quarter of that is 32.5, which leaves 97.5. optional_available adds up both add-ons, chosen or
  // not: 30 + 45.5 = 75.5.
  EXPECT_EQ(quoted["totals"], (Json{{"subtotal", 130},
                                    {"tax", 0},
                                    {"total", 130},
                                    {"deposit_due", 32.5},
                                    {"balance_after_deposit", 97.5},
                                    {"tier", "good"},
                                    {"optional_available", 75.5},
                                    {"has_tiers", true}}));

  // The steps run in order on one quote and build on the stored choice. Null means that the key is
  // left out and that half stays as it was; an empty array means no add-ons. So the second step
  // keeps the best package: 300.005 + 45.5 gives 345.51, with a deposit of 86.38. The third is 2 x
  // 90 = 180.
  struct Step {
    const char* name;
    Json selection, tier;
    Json totals;  // subtotal, deposit, tier; or the refusal
  } steps[] = {
      {"best package", nullptr, "best", {330.01, 82.5, "best"}},
      {"the other add-on", Json::array({premium}), nullptr, {345.51, 86.38, "best"}},
      {"no add-ons, better", Json::array(), "better", {180, 45, "better"}},
      {"a line that is not an add-on", Json::array({full["id"]}), nullptr,
       "Only the add-ons of this quote can be chosen."},
      {"an unknown package", nullptr, "premium", "Choose one of the packages of this quote."},
      {"a package in capitals", Json::array({filter}), "Best",
       "Choose one of the packages of this quote."},
  };
  for (const auto& s : steps) {
    Json body = {{"p_access_token", c.token}, {"p_estimate_id", quote}};
    if (!s.selection.is_null()) body["p_selected_items"] = s.selection;
    if (!s.tier.is_null()) body["p_tier"] = s.tier;
    const Json answer = rpc("set_portal_quote_selection", body);
    // A text in place of the three figures marks a step that must be refused. The answer is then
    // compared in full, so it may not carry totals as well.
    if (s.totals.is_string()) {
      EXPECT_EQ(answer, (Json{{"ok", false}, {"error", s.totals}})) << s.name;
      continue;
    }
    ASSERT_EQ(answer["ok"], true) << s.name << ": " << answer;
    EXPECT_EQ(answer["totals"]["subtotal"], s.totals[0]) << s.name;
    EXPECT_EQ(answer["totals"]["deposit_due"], s.totals[1]) << s.name;
    EXPECT_EQ(answer["totals"]["tier"], s.totals[2]) << s.name;
  }
  // A refused call stores nothing of its other half, and the stored choice is what reloads.
  const Json again =
      rpc("get_portal_quote", {{"p_access_token", c.token}, {"p_estimate_id", quote}});
  EXPECT_EQ(again["totals"]["tier"], "better");
  // The last step sent the filter, a valid choice, along with a package that is refused. If the
  // add-on half had been stored anyway, the filter would be selected again here.
  EXPECT_EQ(again["items"][0]["is_selected"], false);
  EXPECT_EQ(again["items"][4]["is_selected"], false);

  // A fixed deposit above the total is the total; a quote without packages prices no tier.
  const long long plain =
      estimate(c, "sent", {{"deposit_type", "amount"}, {"deposit_amount", 500}});
  item(c, plain, "Call-out", 1, 80);
  EXPECT_EQ(
      rpc("get_portal_quote", {{"p_access_token", c.token}, {"p_estimate_id", plain}})["totals"],
      (Json{{"subtotal", 80},
            {"tax", 0},
            {"total", 80},
            {"deposit_due", 80},
            {"balance_after_deposit", 0},
            {"tier", nullptr},
            {"optional_available", 0},
            {"has_tiers", false}}));
  // An empty selection is valid by itself, as the third step showed, so the refusal can only come
  // from the status of the quote.
  const Json closed = rpc("set_portal_quote_selection", {{"p_access_token", c.token},
                                                         {"p_estimate_id", estimate(c, "accepted")},
                                                         {"p_selected_items", Json::array()}});
  EXPECT_EQ(closed["error"], "This quote can no longer be changed.");
}

// A quote is open until its last valid day ends in the organization's zone; signatures keep the
// name as typed and the drawing, once.
TEST_F(PortalFunctionsTest, SigningAcceptsOnlyWhatWaitsForTheCustomer) {
  const Client c = newClient();
  // In these zone names the sign is reversed: Etc/GMT-14 is 14 hours ahead of UTC and Etc/GMT+12
  // is 12 hours behind. They lie 26 hours apart, so their dates differ at any moment and at least
  // one of them differs from the date in UTC. A check by the server's own day would fail some row
  // at any hour.
  struct Expiry {
    const char* zone;
    int daysFromLocalToday;
    bool open;
  } expiries[] = {
      {"Etc/GMT-14", 0, true}, {"Etc/GMT-14", -1, false},
      {"Etc/GMT+12", 0, true}, {"Etc/GMT+12", -1, false},
      {"", 0, true},           {"Not/A_Zone", -1, false},
  };
  for (const auto& e : expiries) {
    server_->sql(
        "update public.organizations set booking_timezone = $2 where id = $1::uuid "
        "returning to_json(id)",
        {c.org, e.zone});
    // Works out today's date in the zone and adds the offset. PostgreSQL raises an error for an
    // unknown zone name, so the made-up one is turned into null and then into UTC here; an empty
    // zone becomes UTC as well. The portal is expected to count both in UTC too.
    const Json validUntil = server_->sql(
        "select to_json((now() at time zone coalesce(nullif($1, 'Not/A_Zone'), 'UTC'))::date + "
        "$2::integer)",
        {std::string(*e.zone ? e.zone : "UTC"), std::to_string(e.daysFromLocalToday)});
    // A new quote for each row, since accepting or declining one closes it for the next.
    const long long quote = estimate(c, "sent", {{"valid_until", validUntil}});
    const Json answer =
        sign(c.token,
             {{"action", "accept_estimate"}, {"estimate_id", quote}, {"signature_name", "Ann"}});
    const Json expected =
        e.open ? Json{{"ok", true}} : Json{{"ok", false}, {"error", "This quote has expired."}};
    EXPECT_EQ(answer, expected) << e.zone << " " << e.daysFromLocalToday;
    // An expired quote can still be declined.
    if (!e.open)
      EXPECT_EQ(sign(c.token, {{"action", "decline_estimate"}, {"estimate_id", quote}}),
                (Json{{"ok", true}}));
  }

  // Both kinds of quotation mark and a character outside the basic plane, to show that the name is
  // stored exactly as typed through JSON and SQL.
  const std::string name = "Ann O'Brien \"Annie\" 🙂";
  const std::string drawing = "data:image/png;base64,iVBORw0KGgo=";
  const long long quote = estimate(c, "sent");
  // The capital letter is deliberate input: a job with the status "Completed" must count as
  // finished, just like "completed" elsewhere.
  const long long work = job(c, "Completed");
  const long long contract = agreement(c, "sent");
  const long long unfinished = job(c, "scheduled");
  // A null answer means success, a text is the sentence of the refusal. The order of the rows
  // matters: the first two must leave the quote open so that the third can sign it, and the
  // "again" rows and the decline rest on a signing before them.
  struct Signing {
    const char* name;
    Json body;
    Json answer;
  } signings[] = {
      {"blank name",
       {{"action", "accept_estimate"}, {"estimate_id", quote}, {"signature_name", " "}},
       "Type your full name to sign."},
      {"not a drawing",
       {{"action", "accept_estimate"},
        {"estimate_id", quote},
        {"signature_name", name},
        {"signature_data", "javascript:alert(1)"}},
       "The signature could not be read."},
      {"quote",
       {{"action", "accept_estimate"},
        {"estimate_id", quote},
        {"signature_name", name},
        {"signature_data", drawing}},
       nullptr},
      {"quote again",
       {{"action", "accept_estimate"}, {"estimate_id", quote}, {"signature_name", name}},
       "This quote can no longer be accepted."},
      {"decline accepted",
       {{"action", "decline_estimate"}, {"estimate_id", quote}},
       "This quote can no longer be declined."},
      {"unfinished work",
       {{"action", "complete_job"}, {"job_id", unfinished}, {"signature_name", name}},
       "This work is not finished yet."},
      {"work", {{"action", "complete_job"}, {"job_id", work}, {"signature_name", name}}, nullptr},
      {"work again",
       {{"action", "complete_job"}, {"job_id", work}, {"signature_name", name}},
       "This work is already signed off."},
      {"agreement",
       {{"action", "accept_service_agreement"},
        {"agreement_id", contract},
        {"signature_name", name},
        {"signature_data", drawing}},
       nullptr},
      {"agreement again",
       {{"action", "accept_service_agreement"},
        {"agreement_id", contract},
        {"signature_name", name}},
       "This agreement is not waiting for a signature."},
      {"id as text",
       {{"action", "complete_job"}, {"job_id", std::to_string(work)}, {"signature_name", name}},
       "This job was not found."},
  };
  // By the time the last row runs, the job is signed off. Its id sent as text must still give "not
  // found" and not "already signed off", which shows that a text id isn't turned into a number.
  for (const auto& s : signings) {
    const Json answer = sign(c.token, s.body);
    if (s.answer.is_null())
      EXPECT_EQ(answer, (Json{{"ok", true}})) << s.name;
    else
      EXPECT_EQ(answer, (Json{{"ok", false}, {"error", s.answer}})) << s.name;
  }
  const Json accepted = row("estimates", quote);
  EXPECT_EQ(accepted["status"], "accepted");
  EXPECT_EQ(accepted["signature_name"], name);
  EXPECT_EQ(accepted["signature_data"], drawing);
  EXPECT_FALSE(accepted["signed_at"].is_null());
  const Json done = row("jobs", work);
  EXPECT_EQ(done["completion_signature_name"], name);
  // The job was signed with a name and no drawing. The drawing stays null and doesn't stop the
  // signing, since the date below is set.
  EXPECT_TRUE(done["completion_signature_data"].is_null());
  EXPECT_FALSE(done["completion_signed_at"].is_null());
  const Json contracted = row("service_agreements", contract);
  EXPECT_EQ(contracted["signature_name"], name);
  EXPECT_EQ(contracted["signature_data"], drawing);
  // Signing does more than store the name: it moves the agreement from "sent" to "active", which
  // is why a second signing finds nothing waiting.
  EXPECT_EQ(contracted["status"], "active");
  // Three quotes accepted and three expired ones declined in the first loop, then the quote, the
  // job and the agreement make 9. The refused attempts must add none, so a new successful row in
  // either table changes this number.
  EXPECT_EQ(server_->sql("select to_json(count(*)) from public.notification_events where "
                         "organization_id = $1::uuid and payload ->> 'via' = 'portal'",
                         {c.org}),
            9);
}

// A card checkout of an open balance, whole or from 1.00 up to half a cent over the balance.
// What the client signs reaches the feeds of owners and admins whose switches allow it; members
// and those with the switch off get nothing.
TEST_F(PortalFunctionsTest, SigningTellsTheOwnersAndAdminsWhoAskedForIt) {
  const Client c = newClient();
  // The three booleans say which notices the person must get. prefs is a single column to switch
  // off; with no row at all, an owner still gets the notices and a member still doesn't, so the
  // role decides first and the switches only take away.
  struct Person {
    const char* name;
    const char* role;
    const char* prefs;  // columns set to false, or empty for no row
    bool accepted, declined, signedOff;
    std::string id;
  } people[] = {
      {"owner", "owner", "", true, true, true, ""},
      {"admin off for acceptances", "admin", "quote_accepted", false, true, true, ""},
      {"admin with the master switch off", "admin", "notifications_enabled", false, false, false,
       ""},
      {"admin off for sign-offs", "admin", "job_signoff", true, true, false, ""},
      {"member", "member", "", false, false, false, ""},
  };
  // Taken by reference because the new user's id is kept in the entry for the second loop.
  for (auto& p : people) {
    p.id = server_
               ->sql("insert into auth.users (id, email) values (gen_random_uuid(), $1) "
                     "returning to_json(id)",
                     {testing::uniqueEmail("portal-feed")})
               .get<std::string>();
    server_->sql(
        "insert into public.organization_members (organization_id, user_id, role) values "
        "($1::uuid, $2::uuid, $3) returning to_json(true)",
        {c.org, p.id, p.role});
    // Writes one column as false and leaves the other switches to their defaults. The column's
    // name is joined into the statement because a parameter can carry a value but not a name.
    if (*p.prefs)
      server_->sql(std::string("insert into public.user_notification_preferences (user_id, ") +
                       p.prefs + ") values ($1::uuid, false) returning to_json(true)",
                   {p.id});
  }
  // Two quotes are needed, as one that has been accepted can no longer be declined.
  const long long accepted = estimate(c, "sent");
  const long long declined = estimate(c, "sent");
  const long long work = job(c, "Completed");
  EXPECT_EQ(sign(c.token, {{"action", "accept_estimate"},
                           {"estimate_id", accepted},
                           {"signature_name", "Ann"}}),
            (Json{{"ok", true}}));
  EXPECT_EQ(sign(c.token, {{"action", "decline_estimate"}, {"estimate_id", declined}}),
            (Json{{"ok", true}}));
  EXPECT_EQ(sign(c.token,
                 {{"action", "complete_job"}, {"job_id", work}, {"signature_name", "Ann"}}),
            (Json{{"ok", true}}));
  for (const auto& p : people) {
    SCOPED_TRACE(p.name);
    // json_agg gives null when there are no rows, so coalesce turns that into an empty array,
    // which is what the member must have.
    const Json rows = server_->sql(
        "select coalesce(json_agg(json_build_object('type', notification_type, 'data', data) "
        "order by notification_type), '[]') from public.in_app_notifications where user_id = "
        "$1::uuid",
        {p.id});
    Json expected = Json::array();
    // The entries are added in alphabetical order of their type, because the query sorts by type
    // and arrays are compared in order. A notice added here has to take its place in that order.
    if (p.signedOff) expected.push_back({{"type", "job_signoff"}, {"data", nullptr}});
    if (p.accepted)
      expected.push_back({{"type", "quote_accepted"}, {"data", {{"estimate_id", accepted}}}});
    if (p.declined)
      expected.push_back({{"type", "quote_declined"}, {"data", {{"estimate_id", declined}}}});
    EXPECT_EQ(rows, expected);
  }
}

TEST_F(PortalFunctionsTest, CheckoutTakesAnAmountUpToTheBalance) {
  // The invoice of 100 with 49.5 paid leaves a balance of 50.5, the figure the amounts below are
  // set around.
  const Client c = newClient();
  const long long inv = invoice(c, "INV-PAY", 100, "partial");
  insert("payments",
         {{"organization_id", c.org}, {"invoice_id", inv}, {"amount", 49.5}, {"method", "Card"}});
  const long long paid = invoice(c, "INV-PAID", 10, "paid");
  insert("payments",
         {{"organization_id", c.org}, {"invoice_id", paid}, {"amount", 10}, {"method", "Card"}});
  const long long draft = invoice(c, "INV-DRAFT", 10, "draft");

  // A number in charged is what must reach the provider, a text the sentence of the refusal. Up to
  // half a cent over is accepted but cut to the balance: 50.505 is charged as 50.5, while 50.506
  // is refused. The amount goes to the database as its decimal text, so this border isn't blurred
  // by binary fractions. The text "20" is refused before the database is asked.
  struct Case {
    const char* name;
    long long invoice;
    Json amount;   // absent when null
    Json charged;  // the amount sent to the provider, or the refusal
  } cases[] = {
      {"whole balance", inv, nullptr, 50.5},
      {"0.99", inv, 0.99, "The amount must be at least $1.00."},
      {"1.00", inv, 1.0, 1.0},
      {"balance + 0.006", inv, 50.506, "The amount is more than the balance owing."},
      {"balance + 0.005", inv, 50.505, 50.5},
      {"as text", inv, "20", "The amount must be a number."},
      {"paid invoice", paid, nullptr, "This invoice has nothing left to pay."},
      {"draft invoice", draft, nullptr, "This invoice was not found."},
  };
  // Several rows use the same invoice, and checkouts of one invoice are held to five in an hour.
  // Another amount for it can meet that limit instead of the expected answer.
  for (const auto& k : cases) {
    Json body = {{"access_token", c.token},
                 {"invoice_id", k.invoice},
                 {"success_url", "https://app.example/portal/" + c.token + "?paid=1"},
                 {"cancel_url", "https://app.example/portal/" + c.token + "?cancelled=1"}};
    if (!k.amount.is_null()) body["amount"] = k.amount;
    // Taken anew for each row, because the successful ones raise the count.
    const long long before = outboxCount(c.org);
    const Json answer = fn("stripe-portal-checkout", body);
    if (k.charged.is_string()) {
      EXPECT_EQ(answer, (Json{{"error", k.charged}})) << k.name;
      EXPECT_EQ(outboxCount(c.org), before) << k.name;
      continue;
    }
    ASSERT_TRUE(answer.contains("url")) << k.name << ": " << answer;
    const std::string url = answer["url"];
    EXPECT_TRUE(url.starts_with(std::string(kCheckoutOrigin) + "/c/pay/cs_")) << url;
    // The highest id is the row of the call just made. The amount is read from there, since the
    // customer's answer holds nothing but the address of the payment page.
    const Json sent = server_->sql(
        "select body from public.function_outbox where function_name = "
        "'stripe-portal-checkout' and body ->> 'organization_id' = $1 order by id desc limit 1",
        {c.org});
    EXPECT_EQ(sent["url"], url);
    EXPECT_EQ(sent["invoice_id"], inv);
    EXPECT_EQ(sent["amount"], k.charged) << k.name;
    EXPECT_EQ(sent["success_url"], body["success_url"]);
  }
}

// The provider sends the customer back to the two return addresses, so only addresses on the
// portal's own site are taken; any other is refused before a session is opened, whoever calls.
TEST_F(PortalFunctionsTest, CheckoutReturnsOnlyToThePortalsOwnSite) {
  const Client c = newClient();
  const std::string page = std::string(kPortalOrigin) + "/portal/" + c.token;
  const std::string good = page + "?paid=1";
  // The checkout looks at success_url first and names the first address it refuses. Apart from the
  // first row, one of the two is therefore good and the other bad, so the field named in the
  // refusal is certain. The look-alike host and the user info both begin with the text of the
  // allowed origin, so comparing by prefix would let them through.
  struct Case {
    const char* name;
    Json success, cancel;
    const char* refused;  // the field refused, or none
  } cases[] = {
      {"both on the portal", good, page + "?cancelled=1", nullptr},
      {"another site", "https://evil.example/portal/" + c.token + "?paid=1", good, "success_url"},
      {"a cancel elsewhere", good, "https://evil.example/", "cancel_url"},
      {"plain http", "http://app.example/portal/" + c.token, good, "success_url"},
      {"a look-alike host", "https://app.example.evil.example/", good, "success_url"},
      {"user info", "https://app.example@evil.example/", good, "success_url"},
      {"no scheme", "//evil.example/", good, "success_url"},
      {"script", "javascript:alert(1)//app.example", good, "success_url"},
      {"relative", "/portal/" + c.token, good, "success_url"},
      {"missing", nullptr, good, "success_url"},
      {"not text", 7, good, "success_url"},
  };
  const std::vector<std::pair<const char*, std::optional<std::string>>> callers = {
      {"signed out", std::nullopt}, {"signed in elsewhere", strangerToken()}};
  // Numbers the invoices across both callers: eleven cases for two callers end at INV-BACK-22.
  int invoices = 0;
  for (const auto& [who, bearer] : callers) {
    for (const auto& k : cases) {
      // An invoice of its own for each call: every checkout that passes the link's check counts
      // toward the invoice's hourly limit, a refused address too.
      const long long inv = invoice(c, "INV-BACK-" + std::to_string(++invoices), 100, "sent");
      Json body = {{"access_token", c.token}, {"invoice_id", inv}};
      // A null stands for a key that is left out. The missing address must be refused like a wrong
      // one, not replaced by some default.
      if (!k.success.is_null()) body["success_url"] = k.success;
      if (!k.cancel.is_null()) body["cancel_url"] = k.cancel;
      const long long before = outboxCount(c.org);
      // Uses post because a refused address is answered with status 400, which fn would report as
      // a failure.
      const auto answer = post("/functions/v1/stripe-portal-checkout", body, bearer);
      if (!k.refused) {
        EXPECT_EQ(answer.status, 200) << who << ", " << k.name << ": " << answer.body;
        EXPECT_TRUE(answer.json().contains("url")) << who << ", " << k.name << ": " << answer.body;
        EXPECT_EQ(outboxCount(c.org), before + 1) << who << ", " << k.name;
        continue;
      }
      EXPECT_EQ(answer.status, 400) << who << ", " << k.name << ": " << answer.body;
      EXPECT_EQ(answer.json(),
                (Json{{"error", std::string(k.refused) +
                                    " must be an address on the client portal's site."}}))
          << who << ", " << k.name;
      // The addresses are checked after the invoice but before the session is opened, so a refusal
      // leaves no row.
      EXPECT_EQ(outboxCount(c.org), before) << who << ", " << k.name;
    }
  }
}

// Without an outside checkout the server's own page takes the card: its Pay records the payment
// once, as the provider's confirmation would, and goes back to the success address; Cancel goes
// back to the cancel address and records nothing. A finished or unknown session is refused.
class OwnCheckoutPageTest : public PortalFunctionsTest {
 protected:
  // Hides the function of the same name in the base fixture, and GoogleTest runs this one for the
  // tests of this class. Leaving out the checkout origin is what makes the server offer its own
  // page.
  static void SetUpTestSuite() { startServer({{"functions-portal-origin", kPortalOrigin}}); }

  // Opens a checkout of `inv` from the portal; the path of its page on this server.
  std::string open(const Client& c, long long inv, const Json& amount) {
    // A null amount asks for the whole balance. The result has the server's address cut off,
    // because request takes a path. If the checkout was refused, the url is empty, and after the
    // failed check substr throws and ends the test.
    const std::string back = std::string(kPortalOrigin) + "/portal/" + c.token;
    Json body = {{"access_token", c.token},
                 {"invoice_id", inv},
                 {"success_url", back + "?paid=1"},
                 {"cancel_url", back + "?cancelled=1"}};
    if (!amount.is_null()) body["amount"] = amount;
    const Json answer = fn("stripe-portal-checkout", body);
    const std::string url = answer.value("url", "");
    const std::string page = server_->url() + "/functions/v1/checkout-page?session=cs_";
    EXPECT_TRUE(url.starts_with(page)) << answer;
    // The recorded address must be the one given to the customer, as both have to lead to the same
    // session.
    EXPECT_EQ(server_->sql("select to_json(body ->> 'url') from public.function_outbox where "
                           "function_name = 'stripe-portal-checkout' and body ->> "
                           "'organization_id' = $1 order by id desc limit 1",
                           {c.org}),
              url);
    return url.substr(server_->url().size());
  }
  // The browser's press of a button on the page, without the API key a browser does not have.
  testing::HttpResult press(const std::string& page, const std::string& form) {
    // The page must work with nothing but the session in its address and the form's choice, since
    // a browser sends neither the portal's key nor a user's token.
    return server_->request(
        "POST", page, form, std::nullopt,
        {{"Content-Type", "application/x-www-form-urlencoded"}, {"apikey", ""}});
  }
  testing::HttpResult look(const std::string& page) {
    return server_->request("GET", page, "", std::nullopt, {{"apikey", ""}});
  }
  Json paymentsOf(long long inv) {
    // Ordered by id so that the last element is the payment recorded most recently. An invoice
    // without payments gives an empty array and not null, so it can be compared and looped over.
    return server_->sql(
        "select coalesce(json_agg(json_build_object('amount', amount, 'method', method, "
        "'session', stripe_checkout_session_id) order by id), '[]') from public.payments where "
        "invoice_id = $1::bigint",
        {std::to_string(inv)});
  }
};

// The rows share one invoice of 100 and run in order, so paid lists what has been recorded up to
// that point. The first two leave it untouched; then 40 is paid, and the last row, which asks for
// the whole balance, must show 60.
TEST_F(OwnCheckoutPageTest, PayRecordsThePaymentOnceAndCancelRecordsNothing) {
  const Client c = newClient();
  const std::string back = std::string(kPortalOrigin) + "/portal/" + c.token;
  const long long inv = invoice(c, "INV-OWN", 100, "sent");
  struct Case {
    const char* name;
    Json amount;          // null: the whole balance
    const char* form;     // what the pressed button sends
    const char* shown;    // the amount the page shows
    const char* landing;  // where the browser is sent, or none when refused
    Json paid;            // the payments of the invoice afterwards
    const char* status;   // the invoice's status afterwards
  } cases[] = {
      {"cancel", nullptr, "choice=cancel", "$100.00", "?cancelled=1", Json::array(), "sent"},
      {"no choice", nullptr, "choice=steal", "$100.00", nullptr, Json::array(), "sent"},
      {"part", 40.0, "choice=pay", "$40.00", "?paid=1", Json::array({40.0}), "partial"},
      {"the rest", nullptr, "choice=pay", "$60.00", "?paid=1", Json::array({40.0, 60.0}), "paid"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string page = open(c, inv, k.amount);
    // Takes the session id from the end of the page's address, to compare it later with the one
    // stored on the payment.
    const std::string session = page.substr(page.find("cs_"));
    const auto shown = look(page);
    EXPECT_EQ(shown.status, 200) << shown.body;
    EXPECT_NE(shown.body.find(k.shown), std::string::npos) << shown.body;
    EXPECT_NE(shown.body.find("INV-OWN"), std::string::npos) << shown.body;
    const auto pressed = press(page, k.form);
    Json amounts = Json::array();
    for (const auto& p : paymentsOf(inv)) {
      amounts.push_back(p["amount"]);
      EXPECT_EQ(p["method"], "Stripe");
    }
    EXPECT_EQ(amounts, k.paid);
    EXPECT_EQ(row("invoices", inv)["status"], k.status);
    // A choice the page doesn't know is answered with 400. The payments and the status were
    // checked above this line, so they are covered for that row too.
    if (!k.landing) {
      EXPECT_EQ(pressed.status, 400) << pressed.body;
      continue;
    }
    // After a 303 the browser fetches the new address with GET, so reloading the landing page
    // doesn't send the form again.
    EXPECT_EQ(pressed.status, 303) << pressed.body;
    EXPECT_EQ(pressed.header("location"), back + k.landing);
    // A cancelled checkout has left no payment, and back below needs an array that isn't empty.
    if (k.paid.empty()) continue;
    EXPECT_EQ(paymentsOf(inv).back()["session"], session);
  }

  // A finished session, pressed again from the browser's history, and sessions never opened.
  const std::string paid = open(c, invoice(c, "INV-ONCE", 30, "sent"), nullptr);
  ASSERT_EQ(press(paid, "choice=pay").status, 303);
  const std::string cancelled = open(c, invoice(c, "INV-GONE", 30, "sent"), nullptr);
  ASSERT_EQ(press(cancelled, "choice=cancel").status, 303);
  // Counted after the first payment of INV-ONCE, so the number already includes it. It covers the
  // whole organization, so a second payment is noticed whichever invoice it is put on.
  const long long before =
      server_
          ->sql(
              "select to_json(count(*)) from public.payments where organization_id = "
              "$1::uuid",
              {c.org})
          .get<long long>();
  // A paid session, a cancelled one, an id that was never given out and an address with no session
  // at all must answer alike. Both buttons are tried, because a paid session must not be cancelled
  // later and a cancelled one must not be paid.
  for (const std::string& page :
       {paid, cancelled, std::string("/functions/v1/checkout-page?session=cs_made_up"),
        std::string("/functions/v1/checkout-page")}) {
    SCOPED_TRACE(page);
    for (const char* form : {"choice=pay", "choice=cancel"}) {
      const auto pressed = press(page, form);
      EXPECT_EQ(pressed.status, 404) << pressed.body;
      // No address to go on to: a press on a finished session doesn't repeat the redirect to the
      // portal.
      EXPECT_EQ(pressed.header("location"), "");
    }
    EXPECT_EQ(look(page).status, 404);
  }
  EXPECT_EQ(server_->sql("select to_json(count(*)) from public.payments where organization_id = "
                         "$1::uuid",
                         {c.org}),
            before);
}

// An outside checkout configured: its address is answered and the own page takes none of it.
TEST_F(PortalFunctionsTest, AnOutsideCheckoutIsNotTakenByTheOwnPage) {
  const Client c = newClient();
  const std::string back = std::string(kPortalOrigin) + "/portal/" + c.token;
  const Json answer =
      fn("stripe-portal-checkout", {{"access_token", c.token},
                                    {"invoice_id", invoice(c, "INV-OUT", 20, "sent")},
                                    {"success_url", back + "?paid=1"},
                                    {"cancel_url", back + "?cancelled=1"}});
  const std::string url = answer.value("url", "");
  ASSERT_TRUE(url.starts_with(std::string(kCheckoutOrigin) + "/c/pay/cs_")) << answer;
  // Takes the real session id from the outside address and offers it to the server's own page. The
  // id exists in the records, so the 404 shows that the page tells outside sessions from its own.
  const std::string page = "/functions/v1/checkout-page?session=" + url.substr(url.find("cs_"));
  EXPECT_EQ(server_
                ->request("POST", page, "choice=pay", std::nullopt,
                          {{"Content-Type", "application/x-www-form-urlencoded"}})
                .status,
            404);
  // Counted through the invoices of this organization, so a payment would be found by the invoice
  // it belongs to, even without an organization on its own row.
  EXPECT_EQ(server_->sql("select to_json(count(*)) from public.payments p join public.invoices i "
                         "on i.id = p.invoice_id where i.organization_id = $1::uuid",
                         {c.org}),
            0);
}

}  // namespace
}  // namespace backend::functions
