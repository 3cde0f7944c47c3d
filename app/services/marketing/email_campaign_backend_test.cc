/*
 * Runs the campaign service against a real backend and checks the outcome with SQL of its own. The
 * fixture's helpers insert clients, jobs and services as rows, the tests then call the service,
 * and the results are compared with direct queries or with the mails recorded in the outbox table.
 * Automations are driven by calling the backend's hourly function with a shifted time, so no test
 * has to wait. Within a test the steps build on each other, since rows, opt-outs and the
 * organization context stay changed for what follows.
 */
#include <gtest/gtest.h>

#include "app/services/marketing/email_campaign_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "platform/http/http_client.h"
#include "platform/supabase/functions.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

class EmailCampaignBackendTest : public testing::OwnerBackendTest {
 protected:
  // The second organization supplies a client that must not be counted and an audience that must
  // be refused.
  EmailCampaignBackendTest()
      : OwnerBackendTest({.tag = "campaigns", .organization = "Campaign Co",
                          .otherOrganization = true}) {}

  EmailCampaignService& svc() { return EmailCampaignService::instance(); }

  // A client with the given columns set (as text; "" leaves one null).
  std::int64_t client(const std::string& first, const std::string& email,
                      const std::string& city = "", const std::string& state = "",
                      const std::string& org = "") {
    // The row has two identifiers: a random text client_id and the numeric id. The numeric one is
    // returned, because jobs and the filter's id lists refer to clients by it.
    return std::stoll(value(
        "insert into public.clients (organization_id, client_id, first_name, email, city, state) "
        "values ($1::uuid, gen_random_uuid()::text, nullif($2, ''), nullif($3, ''), "
        "nullif($4, ''), nullif($5, '')) returning id::text",
        {org.empty() ? org_ : org, first, email, city, state}));
  }
  // Both dates are set the same number of days back, so the job looks created and scheduled on one
  // day. An empty serviceId becomes null before the cast, as '' cannot be cast to bigint.
  void job(std::int64_t client, int daysAgo, const std::string& serviceId = "",
           const std::string& status = "completed") {
    sql("insert into public.jobs (organization_id, job_id, title, client_id, status, "
        "scheduled_date, created_at, service_id) values ($1::uuid, gen_random_uuid()::text, "
        "'Visit', $2::bigint, $3, now() - make_interval(days => $4::int), now() - "
        "make_interval(days => $4::int), nullif($5, '')::bigint)",
        {org_, std::to_string(client), status, std::to_string(daysAgo), serviceId});
  }
  std::string service(const std::string& name) {
    return value(
        "insert into public.services (organization_id, name) values ($1::uuid, $2) returning "
        "id::text",
        {org_, name});
  }
  // The recorded mails of the organization, oldest first.
  Json mails() {
    // The organization is matched inside the mail's JSON body, which keeps mails recorded for
    // other organizations out of the counts.
    Json out = Json::array();
    for (const auto& row : sql("select body::text as body from public.function_outbox where "
                               "function_name = 'send-marketing-campaign' and "
                               "body->>'organization_id' = $1 order by id",
                               {org_}))
      out.push_back(Json::parse(row["body"].get<std::string>()));
    return out;
  }
  // Goes through fromJson, so the JSON key names are tested along with the count. countSegment
  // turns a failure into 0, so a case expecting 0 could not tell the two apart.
  std::int64_t count(const Json& filter) {
    return wait(svc().countSegment(CampaignSegmentFilter::fromJson(filter)));
  }
  // The same filter's audience by plain SQL over the organization's clients.
  std::int64_t plainCount(const std::string& where) {
    // Opted-out clients are removed here, so no case has to repeat that condition. The given text
    // is appended as it stands and must be a condition on the alias c.
    return std::stoll(value("select count(*)::text from public.clients c where c.organization_id "
                            "= $1::uuid and not coalesce(c.marketing_email_opt_out, false) and " +
                                where,
                            {org_}));
  }
  http::Response open(const std::string& url) {
    http::Request request;
    request.url = url;
    return wait(http_.send(request));
  }

  http::HttpClient http_;
};

// Follows two campaigns through create, read, pause, resume, update, list and delete. One has no
// trigger and starts as a draft; the other has one and starts active.
TEST_F(EmailCampaignBackendTest, CampaignsAreStoredListedAndPaused) {
  // The padded name shows the trimming: "  Spring " is read back as "Spring".
  const auto draft = wait(svc().createCampaign(
      "  Spring ", "Hello", "Hi {{first_name}}", CampaignSegmentFilter{.city = "Mesa"}));
  const auto automated = wait(svc().createCampaign("Win back", "Miss you", "Come back", {}, {},
                                                   "days_since_last_job", 90));
  ASSERT_TRUE(draft && automated);
  const auto first = wait(svc().getCampaign(*draft));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name(), "Spring");
  EXPECT_EQ(first->status(), "draft");
  // Unset trigger fields must come back as absent, not as an empty text or 0.
  EXPECT_FALSE(first->automationTrigger());
  EXPECT_FALSE(first->automationTriggerDays());
  EXPECT_EQ(first->segmentFilter().at("city"), "Mesa");
  const auto second = wait(svc().getCampaign(*automated));
  EXPECT_EQ(second->status(), "automated_active");
  EXPECT_EQ(second->automationTriggerDays(), 90);

  wait(svc().pauseAutomation(*automated));
  EXPECT_EQ(wait(svc().getCampaign(*automated))->status(), "automated_paused");
  wait(svc().resumeAutomation(*automated));
  // Just two fields are set, and the name is padded again because updates trim it too.
  wait(svc().updateCampaign(*draft, {.name = " Spring 2 ", .subject = "Hi again"}));
  const auto listed = wait(svc().listCampaigns());
  ASSERT_EQ(listed.size(), 2u);
  // The automated campaign was created second, so it leads the list even though the draft was
  // updated last.
  EXPECT_EQ(listed[0].id(), *automated) << "newest first";
  EXPECT_EQ(listed[0].status(), "automated_active");
  EXPECT_EQ(listed[1].name(), "Spring 2");
  EXPECT_EQ(listed[1].subject(), "Hi again");
  wait(svc().deleteCampaign(*draft));
  EXPECT_EQ(wait(svc().listCampaigns()).size(), 1u);

  // Comes last because it drops the organization the calls above depend on. Without one, creating
  // gives no id and listing gives an empty list, and neither throws.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_FALSE(wait(svc().createCampaign("x", "y", "z", {})));
  EXPECT_TRUE(wait(svc().listCampaigns()).empty());
}

// Counts the same audience twice, once through the service and once by a hand-written condition,
// for one filter key after another.
TEST_F(EmailCampaignBackendTest, EachFilterKeyCountsAsPlainSql) {
  const std::string mowing = service("Mowing");
  const std::string snow = service("Snow");
  const auto ann = client("Ann", "ann@mail.test", "Mesa", "AZ");
  // The spaces and lower case must not keep Bob out of the "MESA" and " az " cases.
  const auto bob = client("Bob", "bob@mail.test", " mesa ", "az");
  // Cy has no address, so he counts only where require_email is false.
  const auto cy = client("Cy", "", "Tempe", "AZ");
  // Both characters are wildcards in an SQL LIKE pattern. The filter "%_" must find Dee alone, not
  // everyone with a city.
  const auto dee = client("Dee", "dee@mail.test", "%_", "TX");
  const auto eve = client("Eve", "eve@mail.test", "Mesa", "AZ");
  // Eve has Ann's city and state and recent mowing jobs like hers, so a count that overlooked the
  // opt-out would come out one too high.
  sql("update public.clients set marketing_email_opt_out = true where id = $1::bigint",
      {std::to_string(eve)});
  client("Other", "o@mail.test", "Mesa", "AZ", otherOrg_);
  // Ann has two mowing jobs and Bob a single old one. Both are expected under has_service_ids, but
  // only Ann under subscribed_service_ids.
  job(ann, 10, mowing);
  job(ann, 40, mowing);
  job(bob, 200, mowing);
  job(cy, 120, snow);
  // Dee's only job is cancelled, so she is expected neither among those seen in the last 30 days
  // nor among those unseen for 100.
  job(dee, 5, "", "cancelled");
  job(eve, 10, mowing);
  job(eve, 20, mowing);

  struct Case {
    Json filter;
    std::string where;
  };
  const std::string id = "c.id";
  // The empty filter should count Ann, Bob and Dee, which is 3, and dropping the e-mail
  // requirement adds Cy for 4. For at least 100 days, Bob at 200 and Cy at 120 qualify, while
  // Ann's latest job is 10 days old. The not_service_ids case leaves out Ann but keeps Bob, who
  // bought mowing once: it excludes subscribers, not buyers. Of the three listed client_ids only
  // Ann remains, as Cy has no address and Eve opted out.
  const Case cases[] = {
      {Json::object(), "coalesce(c.email, '') <> ''"},
      {{{"require_email", false}}, "true"},
      {{{"city", "MESA"}, {"require_email", false}}, "lower(btrim(c.city)) = 'mesa'"},
      {{{"state", " az "}, {"require_email", false}}, "lower(c.state) = 'az'"},
      {{{"city", "%_"}}, id + " = " + std::to_string(dee)},
      {{{"min_days_since_job", 100}, {"require_email", false}},
       id + " in (" + std::to_string(bob) + ", " + std::to_string(cy) + ")"},
      {{{"max_days_since_job", 30}}, id + " = " + std::to_string(ann)},
      {{{"has_service_ids", {std::stoll(mowing)}}},
       id + " in (" + std::to_string(ann) + ", " + std::to_string(bob) + ")"},
      {{{"subscribed_service_ids", {std::stoll(mowing)}}}, id + " = " + std::to_string(ann)},
      {{{"not_service_ids", {std::stoll(mowing)}}, {"require_email", false}},
       id + " <> " + std::to_string(ann)},
      {{{"client_ids", {ann, cy, eve}}}, id + " = " + std::to_string(ann)},
      {{{"exclude_client_ids", {ann}}}, "coalesce(c.email, '') <> '' and " + id + " <> " +
                                            std::to_string(ann)}};
  for (const auto& c : cases)
    EXPECT_EQ(count(c.filter), plainCount(c.where)) << c.filter.dump();

  const auto preview =
      wait(svc().previewSegment(CampaignSegmentFilter::fromJson({{"require_email", false}})));
  // The four are Ann, Bob, Cy and Dee in the order they were inserted, so index 2 is Cy, whose
  // missing address must stay absent.
  ASSERT_EQ(preview.size(), 4u);
  EXPECT_EQ(preview[0].name, "Ann");
  EXPECT_EQ(preview[2].email, std::nullopt);

  // Another organization's audience is refused and counts nothing.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = otherOrg_, .role = "owner"});
  // The context set above claims the owner role, so the refusal has to come from the backend. The
  // service then reports it as 0 and as an empty list.
  EXPECT_EQ(count(Json::object()), 0);
  EXPECT_TRUE(wait(svc().previewSegment({})).empty());
}

// Takes one campaign from a refused send through the real one to a recipient's unsubscribe,
// checking the outbox and the stored rows on the way.
TEST_F(EmailCampaignBackendTest, OnlyAdminsSendAndEachClientGetsOneMailWithItsOwnLink) {
  const auto ann = client("Ann", "ann@mail.test");
  // With no first name, the placeholder must be replaced by nothing, which gives the subject "Hi "
  // checked below.
  client("", "noname@mail.test");
  const auto eve = client("Eve", "eve@mail.test");
  sql("update public.clients set marketing_email_opt_out = true where id = $1::bigint",
      {std::to_string(eve)});
  const auto id = wait(svc().createCampaign("Spring", "Hi {{first_name}}",
                                            "Hello {{first_name}}, <script>x</script>", {}));
  ASSERT_TRUE(id);

  signInMember();
  // The service answers this itself before any call, hence the empty outbox. The direct invoke
  // that follows is what tests the function's own check.
  EXPECT_EQ(wait(svc().sendNow(*id)), "Only admins can send campaigns.");
  EXPECT_TRUE(mails().empty()) << "nothing was called";
  EXPECT_THROW(wait(SupaLoom::client()->functions().invoke("send-marketing-campaign",
                                                           {{"campaign_id", *id}})),
               std::exception)
      << "the function refuses a member called directly";

  signInOwner();
  EXPECT_EQ(wait(svc().sendNow(*id)), std::nullopt);
  const Json sent = mails();
  // Three clients exist and Eve opted out, leaving Ann and the nameless client, in that order.
  ASSERT_EQ(sent.size(), 2u) << "the opted-out client is never mailed";
  const Json& first = sent[0];
  EXPECT_EQ(first["to"], "ann@mail.test");
  EXPECT_EQ(first["subject"], "Hi Ann");
  const std::string body = first["body"];
  // The body text must arrive exactly as written apart from the placeholder, with the link
  // somewhere after it.
  EXPECT_EQ(body.rfind("Hello Ann, <script>x</script>", 0), 0u) << body;
  const auto link = body.find("http://");
  ASSERT_NE(link, std::string::npos) << body;
  EXPECT_EQ(sent[1]["subject"], "Hi ");
  EXPECT_NE(std::string(sent[1]["body"]).substr(link), body.substr(link))
      << "each recipient has a link of its own";

  const auto campaign = wait(svc().getCampaign(*id));
  EXPECT_EQ(campaign->status(), "sent");
  // The campaign's own counter and the recipient rows queried below must agree on 2.
  EXPECT_EQ(campaign->sentCount(), 2);
  EXPECT_EQ(campaign->failedCount(), 0);
  EXPECT_TRUE(campaign->sentAt());
  EXPECT_EQ(value("select count(*)::text from public.marketing_campaign_recipients where "
                  "campaign_id = $1::bigint and status = 'sent'",
                  {std::to_string(*id)}),
            "2");
  // This text is not one of the service's constants: it comes from the function's "error" answer,
  // which sendNow hands through. The outbox staying at two shows that nothing was mailed again.
  EXPECT_EQ(wait(svc().sendNow(*id)), "This campaign was already sent.");
  EXPECT_EQ(mails().size(), 2u);

  // A wrong token changes nothing; the recipient's own sets the opt-out.
  const std::string url = body.substr(link);
  // The link ends with its token, so replacing the last four characters keeps the length but no
  // longer names a recipient.
  EXPECT_EQ(open(url.substr(0, url.size() - 4) + "0000").status, 404);
  EXPECT_EQ(open(env_->url + "/functions/v1/marketing-unsubscribe?token=x' or '1'='1").status,
            404);
  // The one opt-out is Eve's, set by SQL above. Had either wrong token taken effect, the count
  // would be higher.
  EXPECT_EQ(value("select count(*)::text from public.clients where organization_id = $1::uuid "
                  "and marketing_email_opt_out",
                  {org_}),
            "1");
  EXPECT_EQ(open(url).status, 200);
  EXPECT_EQ(value("select coalesce(marketing_email_opt_out, false)::text from public.clients "
                  "where id = $1::bigint",
                  {std::to_string(ann)}),
            "true");
  // Of three clients, Eve and now Ann have opted out, so the default filter reaches only the
  // nameless one.
  EXPECT_EQ(wait(svc().countSegment({})), 1);

  // Nobody lives in that city, so the send reports an empty audience as an error text instead of
  // counting as sent.
  const auto empty = wait(svc().createCampaign("Nobody", "s", "b",
                                               CampaignSegmentFilter{.city = "Nowhere"}));
  EXPECT_EQ(wait(svc().sendNow(*empty)), "No recipients");
}

// Checks which jobs count as booked after a send and which campaigns fall inside the thirty-day
// window.
TEST_F(EmailCampaignBackendTest, HubInsightsCountTheLastThirtyDaysOfEmail) {
  const auto ann = client("Ann", "ann@mail.test");
  const auto bob = client("Bob", "bob@mail.test");
  client("Cy", "cy@mail.test");
  const auto id = wait(svc().createCampaign("Spring", "s", "b", {}));
  wait(svc().sendNow(*id));
  // The stored send time is read back so that jobs can be placed exactly at it or seconds after
  // it; using now() could not hit the same instant.
  const std::string sentAt = value(
      "select sent_at::text from public.marketing_campaigns where id = $1::bigint",
      {std::to_string(*id)});
  auto jobAt = [&](std::int64_t client, int secondsAfter) {
    // Only created_at is placed relative to the send, because a booking is judged by when the job
    // was opened.
    sql("insert into public.jobs (organization_id, job_id, title, client_id, created_at) values "
        "($1::uuid, gen_random_uuid()::text, 'Visit', $2::bigint, $3::timestamptz + "
        "make_interval(secs => $4::int))",
        {org_, std::to_string(client), sentAt, std::to_string(secondsAfter)});
  };
  jobAt(ann, 0);  // at the send, not after it
  jobAt(bob, 1);  // two jobs of one client count once
  jobAt(bob, 2);

  const auto campaign = wait(svc().getCampaign(*id));
  // Bob is the one client counted: Ann's job falls on the instant of the send, and Cy has none.
  // All three were mailed, hence sent30d is 3.
  EXPECT_EQ(wait(svc().jobsBookedSince(*campaign)), 1);
  EXPECT_EQ(wait(svc().hubInsights()), (CampaignHubInsights{.clientsBooked = 1, .failed30d = 0,
                                                            .sent30d = 3}));

  // Exactly thirty days ago is outside; a postcard export never counts.
  sql("update public.marketing_campaigns set sent_at = now() - interval '30 days' where id = "
      "$1::bigint",
      {std::to_string(*id)});
  // Were the channel ignored, these 40 would show up in sent30d, as the row is sent just now.
  sql("insert into public.marketing_campaigns (organization_id, name, channel, status, sent_at, "
      "sent_count) values ($1::uuid, 'Cards', 'postcard', 'exported', now(), 40)",
      {org_});
  EXPECT_EQ(wait(svc().hubInsights()), CampaignHubInsights{});
}

// Moves a win-back automation through time by passing an offset to the backend's hourly function,
// and checks who is mailed at each stop.
TEST_F(EmailCampaignBackendTest, TheHourlyPassMailsClientsNewlyPastAWinBacksDays) {
  const auto winBack = wait(svc().createCampaign("Win back", "We miss you, {{first_name}}",
                                                 "Hi {{first_name}}, come back", {}, {},
                                                 "days_since_last_job", 90));
  ASSERT_TRUE(winBack);
  // At the start only Ana is due, 100 days after her job against a limit of 90. Ben is at 30, Cy
  // has opted out, and Di's only job was cancelled, so it starts no lapse.
  const auto lapsed = client("Ana", "ana@example.com");
  job(lapsed, 100);
  const auto recent = client("Ben", "ben@example.com");
  job(recent, 30);
  const auto optedOut = client("Cy", "cy@example.com");
  job(optedOut, 200);
  sql("update public.clients set marketing_email_opt_out = true where id = $1::bigint",
      {std::to_string(optedOut)});
  const auto cancelledOnly = client("Di", "di@example.com");
  job(cancelledOnly, 200, "", "cancelled");
  // The offset shifts the time the function works with, and the last argument confines the pass to
  // this organization. Each recipient's token is appended to the given link, as the body check
  // below shows.
  auto pass = [&](const std::string& offset) {
    sql("select app_private.marketing_hourly_pass(now() + $2::interval, "
        "'http://localhost/u?token=', $1::uuid)",
        {org_, offset});
  };
  // Rows are ordered by id, so whoever a pass adds appears at the end.
  auto recipients = [&] {
    return sql("select r.client_id::text as client, r.unsubscribe_token as token from "
               "public.marketing_campaign_recipients r where r.campaign_id = $1::bigint order by "
               "r.id",
               {std::to_string(*winBack)});
  };

  pass("0 hours");
  pass("1 hour");  // once per lapse
  ASSERT_EQ(recipients().size(), 1u);
  EXPECT_EQ(recipients()[0]["client"], std::to_string(lapsed));
  ASSERT_EQ(mails().size(), 1u);
  EXPECT_EQ(mails()[0]["to"], "ana@example.com");
  EXPECT_EQ(mails()[0]["subject"], "We miss you, Ana");
  EXPECT_EQ(mails()[0]["body"], "Hi Ana, come back\n\nUnsubscribe: http://localhost/u?token=" +
                                    recipients()[0]["token"].get<std::string>());

  // Sixty-one days on, the recent client is past the days too; a paused campaign sends nothing.
  pass("61 days");
  // Ben is now at 30 + 61 = 91 days and is added. Ana is further past the limit, but this lapse
  // was already mailed.
  ASSERT_EQ(recipients().size(), 2u);
  EXPECT_EQ(recipients()[1]["client"], std::to_string(recent));
  wait(svc().pauseAutomation(*winBack));
  // Ana's new job ends her old lapse. By the pass 200 days ahead she is due again, so only the
  // pause can keep the count at 2.
  job(lapsed, 0);
  pass("200 days");
  EXPECT_EQ(recipients().size(), 2u);
  // Resumed, the client who came back and lapsed again is reached again.
  wait(svc().resumeAutomation(*winBack));
  pass("200 days");
  // The third row is for Ana's second lapse. Ben has had no job since his mail and is not reached
  // twice.
  EXPECT_EQ(recipients().size(), 3u);
  // The counter adds up over the passes: Ana, Ben, then Ana again.
  EXPECT_EQ(value("select sent_count::text from public.marketing_campaigns where id = $1::bigint",
                  {std::to_string(*winBack)}),
            "3");
}

}  // namespace
}  // namespace app
