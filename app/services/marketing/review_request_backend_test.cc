/*
 * Drives review requests through a test backend: by hand with sendForJob, automatically with
 * _maybeAutoSchedule, and through the database's hourly pass for the delayed ones. The fixture
 * writes settings, clients and jobs with SQL, then reads the outcome from review_requests and from
 * function_outbox, where calls to the text and mail functions can be seen. The share step is
 * replaced by a recorder, so no mail program is opened. Tests change the organization's settings
 * as they go, and a request follows the settings in force when it is made.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/services/marketing/review_request_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "platform/supabase/functions.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

constexpr const char* kLink = "https://g.page/r/review-us";
constexpr const char* kMessage =
    "Thanks for choosing Review Co! If you had a great experience, we would appreciate a quick "
    "review:";

class ReviewRequestBackendTest : public testing::OwnerBackendTest {
 protected:
  ReviewRequestBackendTest()
      : OwnerBackendTest({.tag = "reviews", .organization = "Review Co",
                          .otherOrganization = true}) {}

  // The base has to run first, as it provides org_ for the settings. When it skips the test there
  // is nothing to write to, so the rest is left out.
  void SetUp() override {
    OwnerBackendTest::SetUp();
    if (IsSkipped()) return;
    settings({.enabled = true, .autoSend = true, .delayHours = 0, .sms = true});
    svc().setShareText([this](std::string text, std::string subject) -> base::Future<void> {
      // Recorded before the possible throw, so shared_ counts attempts and not successful
      // hand-offs.
      shared_.push_back({text, subject});
      if (shareFails_) throw std::runtime_error("Could not launch mailto: no mail program");
      co_return;
    });
  }
  void TearDown() override {
    // The service is a singleton that outlives the fixture, while the recorder holds this. An
    // empty function puts the default back, so no later call reaches a destroyed fixture.
    svc().setShareText({});
    OwnerBackendTest::TearDown();
  }

  // The link defaults to kLink; "" is stored as null, which leaves the organization without a
  // review link.
  struct Settings {
    bool enabled;
    bool autoSend;
    int delayHours;
    bool sms;
    std::string link = kLink;
  };
  void settings(const Settings& s) {
    sql("update public.organizations set review_requests_enabled = $2::boolean, "
        "auto_send_review_after_signoff = $3::boolean, review_request_delay_hours = $4::int, "
        "sms_enabled = $5::boolean, google_review_url = nullif($6, '') where id = $1::uuid",
        {org_, s.enabled ? "true" : "false", s.autoSend ? "true" : "false",
         std::to_string(s.delayHours), s.sms ? "true" : "false", s.link});
  }
  // A client reached as `preference` says, with a job of theirs; the job's id.
  std::int64_t jobFor(const std::string& preference, const std::string& phone,
                      const std::string& email, bool optedOut = false,
                      const std::string& org = "") {
    // An empty org means the fixture's own. Tests pass otherOrg_ to get a job that the caller must
    // not reach.
    const std::string owner = org.empty() ? org_ : org;
    const std::string client = value(
        "insert into public.clients (organization_id, client_id, first_name, last_name, phone, "
        "email, preferred_contact_method, marketing_email_opt_out) values ($1::uuid, "
        "gen_random_uuid()::text, 'Dana', 'Reyes', nullif($2, ''), nullif($3, ''), $4, "
        "$5::boolean) returning id::text",
        {owner, phone, email, preference, optedOut ? "true" : "false"});
    // The job is tied to the client just inserted, so two calls give two clients, and an earlier
    // request cannot count for a later job.
    return std::stoll(value(
        "insert into public.jobs (organization_id, job_id, title, client_id, status) values "
        "($1::uuid, gen_random_uuid()::text, 'Visit', $2::bigint, 'completed') returning id::text",
        {owner, client}));
  }
  // Oldest request first. wait is the number of seconds until send_after, or -1 when the request
  // has none; via is "" while no route is stored.
  Json requests(std::int64_t job) {
    return sql("select status, coalesce(sent_via, '') as via, review_url, "
               "coalesce(extract(epoch from send_after - now())::bigint, -1)::text as wait "
               "from public.review_requests where job_id = $1::bigint order by id",
               {std::to_string(job)});
  }
  // The outbox is filtered by organization, so rows left by other tests or organizations do not
  // change the counts.
  Json texts() {
    return sql("select body->>'body' as body, body->>'message_type' as type from "
               "public.function_outbox where function_name = 'send-sms' and "
               "body->>'organization_id' = $1 order by id",
               {org_});
  }
  Json mails() {
    return sql("select body->>'to' as to, body->>'body' as body from public.function_outbox "
               "where function_name = 'send-review-request-email' and body->>'organization_id' "
               "= $1 order by id",
               {org_});
  }
  ReviewRequestService& svc() { return ReviewRequestService::instance(); }
  std::optional<std::string> manual(std::int64_t job) { return wait(svc().sendForJob(job)); }
  // Returns no answer: the outcome of an automatic request shows only in the stored rows and the
  // outbox.
  void automatic(std::int64_t job) { wait(svc()._maybeAutoSchedule(job)); }

  struct Shared {
    std::string text, subject;
  };
  std::vector<Shared> shared_;
  bool shareFails_ = false;
};

// A delay of 0 delivers inside the call, while a delay of 3 hours only stores a pending row. The
// client has both a phone and an e-mail address, so the empty mail list proves that a text that
// went out ends the search for a route.
TEST_F(ReviewRequestBackendTest, AutomaticRequestsGoByTextAtOnceOrWaitForTheirDelay) {
  const auto now = jobFor("any", " 555-0100 ", "dana@example.com");
  automatic(now);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0]["body"], std::string(kMessage) + " " + kLink);
  EXPECT_EQ(texts()[0]["type"], "review_request");
  ASSERT_EQ(requests(now).size(), 1u);
  EXPECT_EQ(requests(now)[0]["status"], "sent");
  EXPECT_EQ(requests(now)[0]["via"], "sms");
  EXPECT_TRUE(mails().empty());

  settings({.enabled = true, .autoSend = true, .delayHours = 3, .sms = true});
  const auto later = jobFor("any", "555-0101", "");
  automatic(later);
  automatic(later);  // the second finds the first and adds nothing
  ASSERT_EQ(requests(later).size(), 1u);
  EXPECT_EQ(requests(later)[0]["status"], "pending");
  // This variable hides the function wait for the rest of the body, so no future can be awaited by
  // that name below it.
  const long long wait = std::stoll(requests(later)[0]["wait"].get<std::string>());
  // 3 hours are 10800 seconds; the 120 either way allow for the time between storing the row and
  // reading it.
  EXPECT_NEAR(wait, 3 * 3600, 120);
  // Still the one text from the first job: the delayed request has sent nothing.
  EXPECT_EQ(texts().size(), 1u);
}

// Each case is run twice, on a fresh client and job: automatically, where having no route leaves
// nothing behind, and by hand, where the share sheet takes over.
TEST_F(ReviewRequestBackendTest, PreferencesAndOptOutsDecideTheRoute) {
  struct Case {
    const char* name;
    std::string preference, phone, email;
    bool optedOut, sms;
    const char* automaticVia;  // "" when the automatic request sends and stores nothing
    const char* manualVia;
  };
  // The cases block the routes one by one. "12" is a phone number that sendSms refuses, so that
  // case shows a failed text falling through to the next route. The last client has an e-mail
  // address, but a preference for texts keeps mail from being used.
  const std::vector<Case> cases = {
      {"prefers phone", "phone", "555-0102", "p@example.com", false, true, "", "share_sheet"},
      {"e-mail but opted out", "email", "", "o@example.com", true, true, "", "share_sheet"},
      {"texts off, e-mail works", "any", "555-0103", "e@example.com", false, false, "email",
       "email"},
      {"text fails, no e-mail", "any", "12", "", false, true, "", "share_sheet"},
      {"prefers texts, has only e-mail", "sms", "", "s@example.com", false, true, "",
       "share_sheet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings({.enabled = true, .autoSend = true, .delayHours = 0, .sms = c.sms});
    const auto first = jobFor(c.preference, c.phone, c.email, c.optedOut);
    automatic(first);
    const Json stored = requests(first);
    // Looks at the first character, which is the terminator for "", so the branch means that a
    // route is expected.
    if (*c.automaticVia) {
      ASSERT_EQ(stored.size(), 1u);
      EXPECT_EQ(stored[0]["via"], c.automaticVia);
    } else {
      EXPECT_TRUE(stored.empty());
    }
    const auto second = jobFor(c.preference, c.phone, c.email, c.optedOut);
    // Earlier cases may have used the recorder, so it is emptied before the manual request is
    // counted.
    shared_.clear();
    EXPECT_EQ(manual(second), std::nullopt);
    // Also guards against double records: for mail the service adds no row of its own, so the
    // single row has to come from the mail function.
    ASSERT_EQ(requests(second).size(), 1u);
    EXPECT_EQ(requests(second)[0]["via"], c.manualVia);
    EXPECT_EQ(requests(second)[0]["status"], "sent");
    if (std::string(c.manualVia) == "share_sheet") {
      ASSERT_EQ(shared_.size(), 1u);
      EXPECT_EQ(shared_[0].text, std::string(kMessage) + " " + kLink);
      EXPECT_EQ(shared_[0].subject, "Thank you for your business");
    } else {
      EXPECT_TRUE(shared_.empty());
    }
  }
  // The e-mail went with the message and the link apart, to the address trimmed.
  const Json sent = mails();
  // Both come from the case with texts off, once automatic and once by hand. The other cases send
  // no mail.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["to"], "e@example.com");
  EXPECT_EQ(sent[0]["body"], std::string(kMessage) + "\n\n" + kLink);
}

// Walks through the answers of sendForJob. None means the request went out; otherwise the text is
// the reason, and no request is stored.
TEST_F(ReviewRequestBackendTest, ManualRequestsSayWhyTheyCouldNotGo) {
  // Preferring the phone and having neither number nor address rules out text and mail, so the
  // failing share step is reached at once.
  const auto job = jobFor("phone", "", "");
  shareFails_ = true;
  const auto answer = manual(job);
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->find("no mail program"), std::string::npos) << *answer;
  EXPECT_TRUE(requests(job).empty()) << "a failed hand-off is not a sent request";
  shareFails_ = false;

  const std::string orphan = value(
      "insert into public.jobs (organization_id, job_id, title, status) values ($1::uuid, "
      "gen_random_uuid()::text, 'No client', 'completed') returning id::text",
      {org_});
  EXPECT_EQ(manual(std::stoll(orphan)), "Job has no client.");
  EXPECT_EQ(manual(999999999), "Job not found.");
  // Another organization's job gets the same answer as a number that does not exist, so the answer
  // does not reveal that the job is there.
  EXPECT_EQ(manual(jobFor("any", "555-0104", "", false, otherOrg_)), "Job not found.");

  // Off for automatic requests, still there by hand; no link at all stops both.
  settings({.enabled = false, .autoSend = true, .delayHours = 0, .sms = true});
  const auto off = jobFor("any", "555-0105", "");
  automatic(off);
  EXPECT_TRUE(requests(off).empty());
  // sendForJob does not look at the enabled switch, so the request goes out by text although
  // automatic ones are off.
  EXPECT_EQ(manual(off), std::nullopt);
  EXPECT_EQ(requests(off).size(), 1u);
  settings({.enabled = true, .autoSend = true, .delayHours = 0, .sms = true, .link = ""});
  // The link is checked before the job is looked up, so this answer comes first whatever the job.
  EXPECT_EQ(manual(off), "Add a Google, Yelp, or Facebook review link in Marketing settings.");
}

TEST_F(ReviewRequestBackendTest, TheListShowsTheNewestWithNames) {
  const auto named = jobFor("any", "555-0106", "");
  automatic(named);
  // Neither company nor personal names, so the list has to report no name rather than a blank one.
  const std::string nameless = value(
      "insert into public.clients (organization_id, client_id) values ($1::uuid, "
      "gen_random_uuid()::text) returning id::text",
      {org_});
  // Dated one minute ahead, which makes it the newest row for certain; the expected order does not
  // hang on how fast the inserts ran.
  sql("insert into public.review_requests (organization_id, client_id, status, review_url, "
      "error_message, created_at) values ($1::uuid, $2::bigint, 'failed', 'https://x.test', "
      "'Invalid number', now() + interval '1 minute')",
      {org_, nameless});
  const std::string company = value(
      "insert into public.clients (organization_id, client_id, company_name, first_name) values "
      "($1::uuid, gen_random_uuid()::text, 'Acme Roofing', 'Lee') returning id::text",
      {otherOrg_});
  sql("insert into public.review_requests (organization_id, client_id, review_url) values "
      "($1::uuid, $2::bigint, 'https://x.test')",
      {otherOrg_, company});

  const auto rows = wait(svc().listRecent());
  ASSERT_EQ(rows.size(), 2u) << "another organization's requests are not listed";
  EXPECT_EQ(rows[0].status, "failed");
  // Row 0 is the nameless client's, row 1 the one texted by automatic.
  EXPECT_EQ(rows[0].clientName, std::nullopt);
  EXPECT_EQ(rows[0].errorMessage, "Invalid number");
  EXPECT_EQ(rows[1].clientName, "Dana Reyes");
  EXPECT_EQ(rows[1].channel, "sms");

  // Feeds rowOf a row with gaps: the null status falls back to "sent", the unreadable created_at
  // does not throw, and the company name wins over "Lee". A missing client_id is the one gap that
  // throws.
  const auto row = ReviewRequestService::rowOf(
      Json{{"client_id", 7}, {"status", nullptr}, {"created_at", "not a time"},
           {"send_after", "2026-01-06T09:00:00Z"},
           {"clients", {{"company_name", "Acme Roofing"}, {"first_name", "Lee"}}}});
  EXPECT_EQ(row.status, "sent");
  EXPECT_EQ(row.clientName, "Acme Roofing");
  ASSERT_TRUE(row.sendAfter);
  EXPECT_THROW(ReviewRequestService::rowOf(Json{{"status", "sent"}}), std::exception);
}

// Plays the queue from storing to sending, with the clock moved by an offset instead of waiting.
TEST_F(ReviewRequestBackendTest, TheHourlyPassSendsQueuedRequestsOnceTheirTimeComes) {
  settings({.enabled = true, .autoSend = true, .delayHours = 3, .sms = true});
  const auto texted = jobFor("any", "555-0107", "t@example.com");
  const auto mailed = jobFor("email", "555-0108", " m@example.com ");
  const auto byPhone = jobFor("phone", "555-0109", "p@example.com");
  const auto unreachable = jobFor("any", "", "");
  // All four are queued, even the client who prefers the phone and the one without any address:
  // with a delay the route is not looked at until the pass runs.
  for (auto job : {texted, mailed, byPhone, unreachable}) automatic(job);
  // Hands the pass a time of now plus the offset, and limits it to this organization. Against a
  // delay of 3 hours, "2 hours" is too early and "4 hours" is late enough.
  auto pass = [&](const std::string& offset) {
    sql("select app_private.marketing_hourly_pass(now() + $2::interval, "
        "'http://localhost/unsubscribe?token=', $1::uuid)",
        {org_, offset});
  };
  pass("2 hours");
  for (auto job : {texted, mailed, byPhone, unreachable})
    EXPECT_EQ(requests(job)[0]["status"], "pending");

  pass("4 hours");
  pass("5 hours");  // nothing is sent twice
  EXPECT_EQ(requests(texted)[0]["via"], "sms");
  EXPECT_EQ(requests(mailed)[0]["via"], "email");
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0]["body"], std::string(kMessage) + " " + kLink);
  ASSERT_EQ(mails().size(), 1u);
  EXPECT_EQ(mails()[0]["to"], "m@example.com");
  // The pass composes its own texts, so these checks hold it to the wording and layout the service
  // uses when it sends at once.
  EXPECT_EQ(mails()[0]["body"], std::string(kMessage) + "\n\n" + kLink);
  const auto rows = wait(svc().listRecent());
  // Keyed by client id, because the listed rows carry the client and not the job; the loop below
  // looks up each job's client to match them.
  std::map<std::string, std::string> failures;
  for (const auto& row : rows)
    if (row.status == "failed") failures[std::to_string(row.clientId)] = row.errorMessage.value_or("");
  // Has to come before the loop: operator[] there would add an entry for a missing client and so
  // change the size.
  EXPECT_EQ(failures.size(), 2u);
  for (const auto& [job, why] : std::vector<std::pair<std::int64_t, std::string>>{
           {byPhone, "Client prefers phone contact."},
           {unreachable, "Could not reach client by SMS or email."}}) {
    const std::string client = value("select client_id::text from public.jobs where id = $1::bigint",
                                     {std::to_string(job)});
    EXPECT_EQ(failures[client], why);
  }
  // A second invoiced mark after the request went out sends nothing more.
  automatic(mailed);
  // The existing row stops the new request although it is already sent and no longer pending.
  EXPECT_EQ(requests(mailed).size(), 1u);
}

// Calls the mail function directly, past the service's own lookups, to show that the function
// itself checks both the client and the caller's membership.
TEST_F(ReviewRequestBackendTest, TheMailFunctionKeepsToTheCallersOrganization) {
  const auto theirs = jobFor("any", "", "t@example.com", false, otherOrg_);
  const std::string theirClient =
      value("select client_id::text from public.jobs where id = $1::bigint",
            {std::to_string(theirs)});
  auto call = [&](const std::string& org, const std::string& client) {
    return wait(SupaLoom::client()->functions().invoke(
        "send-review-request-email", Json{{"organization_id", org},
                                          {"client_id", std::stoll(client)},
                                          {"job_id", nullptr},
                                          {"message", "Thanks"},
                                          {"review_url", kLink}}));
  };
  // The call itself succeeds and the refusal sits in the body under "error", which is why
  // _deliverNow inspects the answer instead of relying on exceptions alone.
  EXPECT_EQ(call(org_, theirClient).data["error"], "Client not found.");
  EXPECT_ANY_THROW(call(otherOrg_, theirClient)) << "not a member there";
  EXPECT_TRUE(mails().empty());
  // A refused call must leave no trace as a request either, beside the empty outbox.
  EXPECT_EQ(value("select count(*)::text from public.review_requests where client_id = "
                  "$1::bigint",
                  {theirClient}),
            "0");
}

}  // namespace
}  // namespace app
