/*
 * Checks how the marketing records are read from JSON rows, written back and put into words, using
 * literals and no backend. Most tests walk a table of cases and print the input or key with a
 * failure, so a new rule usually means one more case. Together they fix how each record treats
 * null, missing, blank and wrongly typed values, which differs by field: some fall back to a
 * default, some are skipped and some raise. The expected sentences are compared letter by letter,
 * so a change of wording has to be made here too.
 */
#include <gtest/gtest.h>

#include "app/services/marketing/automation_recipes_service.h"
#include "app/services/marketing/campaign_segment_filter.h"
#include "app/services/marketing/marketing_settings_service.h"
#include "app/services/marketing/service_catalog_service.h"

namespace app {
namespace {

using base::Json;

TEST(CampaignSegmentFilterTest, DescribesItsPhrasesInOrder) {
  struct Case {
    Json json;
    const char* sentence;
  };
  // One id is worded in the singular and more are counted: {9} gives "not on a service", {5, 6}
  // gives "not on 2 services". City and state share one phrase, and a blank city adds none. The
  // last case sets every phrase at once to fix their order.
  const Case cases[] = {
      {{{"city", "  Austin "}, {"state", "TX"}}, "Customers in Austin, TX."},
      {{{"client_ids", {4}}, {"not_service_ids", {9}}},
       "Customers 1 hand-picked customer, not on a service."},
      {{{"min_days_since_job", 90}}, "Customers not seen for 90 days."},
      {Json::object(), "Every customer you can email."},
      {{{"require_email", false}, {"city", "   "}}, "Every customer you can email."},
      {{{"client_ids", {1, 2}},
        {"subscribed_service_ids", {1}},
        {"has_service_ids", {1, 2, 3}},
        {"not_service_ids", {5, 6}},
        {"min_days_since_job", 30},
        {"max_days_since_job", 400},
        {"city", "Mesa"},
        {"state", "AZ"},
        {"exclude_client_ids", {7, 8, 9}}},
       "Customers 2 hand-picked customers, already on a service, have bought 3 services, not on "
       "2 services, not seen for 30 days, seen in the last 400 days, in Mesa, AZ, minus 3 "
       "excluded."}};
  for (const auto& c : cases)
    EXPECT_EQ(CampaignSegmentFilter::fromJson(c.json).describe(), c.sentence) << c.json.dump();
}

TEST(CampaignSegmentFilterTest, ReadsLenientlyAndWritesTheFixedKeys) {
  const auto empty = CampaignSegmentFilter::fromJson(Json::object());
  EXPECT_TRUE(empty.requireEmail);
  // These five keys are written even when unset, while empty id lists are left out altogether.
  EXPECT_EQ(empty.toJson(), (Json{{"min_days_since_job", nullptr},
                                  {"max_days_since_job", nullptr},
                                  {"city", nullptr},
                                  {"state", nullptr},
                                  {"require_email", true}}));
  // Null counts as not given, so the e-mail requirement stays on.
  EXPECT_TRUE(CampaignSegmentFilter::fromJson({{"require_email", nullptr}}).requireEmail);

  // Whole numbers and strings holding one are taken, spaces allowed. Null, "x", 7.5 and true are
  // skipped without an error, which leaves 12, 7, 3 in their first order. A value that isn't a
  // list, or an entry that is an object, yields no ids.
  const auto f = CampaignSegmentFilter::fromJson(
      {{"has_service_ids", {"12", nullptr, "x", 7, 7.5, " 3 ", true}},
       {"client_ids", "not a list"},
       {"exclude_client_ids", {{{"id", 1}}}}});
  EXPECT_EQ(f.hasServiceIds, (std::vector<std::int64_t>{12, 7, 3}));
  EXPECT_TRUE(f.clientIds.empty());
  EXPECT_TRUE(f.excludeClientIds.empty());

  // Lists are written only when they hold ids, and a copy for the postcards drops the e-mail need.
  const auto postcards = f.copyWith(false);
  EXPECT_FALSE(postcards.requireEmail);
  EXPECT_EQ(postcards.hasServiceIds, f.hasServiceIds);
  const Json written = postcards.toJson();
  EXPECT_EQ(written["has_service_ids"], (Json{12, 7, 3}));
  EXPECT_FALSE(written.contains("client_ids"));
  // Reading back what was written gives an equal filter, so the keys left out lose nothing.
  EXPECT_EQ(CampaignSegmentFilter::fromJson(written), postcards);
}

TEST(MarketingSettingsTest, ReadsANullRowAsTheDefaults) {
  const auto s = MarketingSettings::fromOrgRow({{"id", "org-1"},
                                                {"review_requests_enabled", nullptr},
                                                {"auto_send_review_after_signoff", nullptr},
                                                {"review_request_delay_hours", nullptr},
                                                {"auto_send_job_reminders", nullptr},
                                                {"job_reminder_hours_before", nullptr},
                                                {"portal_booking_enabled", nullptr},
                                                {"booking_services", nullptr}});
  // Comparing with a fresh struct ties the fallbacks in fromOrgRow to the member initializers. A
  // default changed in one place alone fails here.
  MarketingSettings expected;
  expected.organizationId = "org-1";
  EXPECT_EQ(s, expected);
  EXPECT_FALSE(s.reviewRequestsEnabled);
  EXPECT_TRUE(s.autoSendReviewAfterSignoff);
  EXPECT_EQ(s.reviewRequestDelayHours, 0);
  EXPECT_TRUE(s.autoSendJobReminders);
  EXPECT_EQ(s.jobReminderHoursBefore, 24);
  EXPECT_FALSE(s.primaryReviewUrl());
  // A number held in a string is not converted, and a 1 is not taken for true: both raise.
  EXPECT_THROW(MarketingSettings::fromOrgRow({{"review_request_delay_hours", "12"}}),
               std::exception);
  EXPECT_THROW(MarketingSettings::fromOrgRow({{"auto_send_job_reminders", 1}}), std::exception);
  // Only a true switch counts as on for the two without a default.
  EXPECT_FALSE(MarketingSettings::fromOrgRow({{"portal_booking_enabled", "true"}})
                   .portalBookingEnabled);
}

TEST(MarketingSettingsTest, SlugServicesLinksAndMessage) {
  struct SlugCase {
    Json slug, portalSlug;
    std::optional<std::string> expected;
  };
  // The first slug that isn't blank wins, and it is trimmed. Spaces alone count as unset, so the
  // first case falls through to the portal's slug.
  const SlugCase slugs[] = {{"   ", "acme-plumbing", "acme-plumbing"},
                            {" acme ", "other", "acme"},
                            {"", " ", std::nullopt},
                            {nullptr, nullptr, std::nullopt}};
  for (const auto& c : slugs)
    EXPECT_EQ(MarketingSettings::fromOrgRow({{"slug", c.slug}, {"quote_portal_slug", c.portalSlug}})
                  .bookingSlug,
              c.expected)
        << c.slug.dump();

  // A number in the list is kept as its text, "7", and an empty entry is dropped. A bare string in
  // place of a list gives no services.
  EXPECT_EQ(MarketingSettings::fromOrgRow({{"booking_services", {"  Tune-up ", "", 7}}})
                .bookingServices,
            (std::vector<std::string>{"Tune-up", "7"}));
  EXPECT_TRUE(
      MarketingSettings::fromOrgRow({{"booking_services", "Tune-up"}}).bookingServices.empty());

  MarketingSettings s;
  // The links are set from the lowest rank up, so each step shows a higher one taking over.
  s.facebookReviewUrl = "https://fb.test/r";
  EXPECT_EQ(s.primaryReviewUrl(), "https://fb.test/r");
  s.yelpReviewUrl = "https://yelp.test/r";
  s.googleReviewUrl = "https://g.test/r";
  EXPECT_EQ(s.primaryReviewUrl(), "https://g.test/r");
  // An empty link counts as unset, and the next in rank steps in.
  s.googleReviewUrl = "";
  EXPECT_EQ(s.primaryReviewUrl(), "https://yelp.test/r");

  // A blank message reads as no message: the standard text is used, and null is written to the
  // column.
  s.reviewRequestMessage = "   ";
  EXPECT_EQ(s.buildReviewMessage("Acme Plumbing"),
            "Thanks for choosing Acme Plumbing! If you had a great experience, we would "
            "appreciate a quick review:");
  EXPECT_EQ(s.toUpdatePayload()["review_request_message"], nullptr);
  s.reviewRequestMessage = "  Loved it? Tell others. ";
  // A custom message replaces the whole text, so the business name doesn't appear in it.
  EXPECT_EQ(s.buildReviewMessage("Acme"), "Loved it? Tell others.");
}

TEST(MarketingSettingsTest, TheUpdateBodyClampsTheDelayAndTrimsTexts) {
  // Each pair is the delay set and the delay written. Both limits, 0 and 168, pass unchanged, and
  // values outside move to the nearer one.
  for (const auto& [delay, written] : std::vector<std::pair<int, int>>{
           {200, 168}, {-5, 0}, {168, 168}, {0, 0}, {12, 12}}) {
    MarketingSettings s;
    s.reviewRequestDelayHours = delay;
    EXPECT_EQ(s.toUpdatePayload()["review_request_delay_hours"], written) << delay;
  }
  MarketingSettings s;
  s.organizationId = "org-1";
  s.googleReviewUrl = "  https://g.test/r ";
  s.portalBookingHeadline = " ";
  // Unlike the review delay, the reminder lead time has no limits in the update body, so 500 is
  // written as it is.
  s.jobReminderHoursBefore = 500;
  s.bookingServices = {" Tune-up ", " ", "Repair"};
  s.bookingSlug = "acme";
  const Json body = s.toUpdatePayload();
  // A column added to the update body needs this count raised. The id and the slug stay out
  // because saving settings must not change them.
  EXPECT_EQ(body.size(), 14u);
  EXPECT_FALSE(body.contains("id"));
  EXPECT_FALSE(body.contains("slug"));
  EXPECT_EQ(body["google_review_url"], "https://g.test/r");
  EXPECT_EQ(body["portal_booking_headline"], nullptr);
  EXPECT_EQ(body["job_reminder_hours_before"], 500);
  EXPECT_EQ(body["booking_services"], (Json{"Tune-up", "Repair"}));
  const std::string at = body["updated_at"];
  // The time is written with the UTC mark and a fraction of a second.
  EXPECT_EQ(at.back(), 'Z');
  EXPECT_NE(at.find('.'), std::string::npos) << at;
}

TEST(AutomationRecipesTest, ConfigSummaries) {
  struct Case {
    const char* key;
    Json config;
    std::optional<std::string> summary;
  };
  // A missing config value shows the recipe's default, such as 3 days for the estimate and 60 for
  // the seasonal text. A recipe whose summary is none ignores a delay it is given, and an unknown
  // key is no error.
  const Case cases[] = {
      {"estimate_followup", {{"delay_days", 5}}, "After 5 days"},
      {"estimate_followup", Json::object(), "After 3 days"},
      {"stale_lead_nudge", Json::object(), "After 7 days idle"},
      {"win_back_sms", {{"days_since_last_job", 120}}, "After 120 days"},
      {"seasonal_sms", {{"months", {11, 12}}, {"days_since_last_job", 45}},
       "Months 11,12 · 45d idle"},
      {"seasonal_sms", Json::object(), "Months 3,4,9,10 · 60d idle"},
      {"job_scheduled_sms", {{"delay_days", 2}}, std::nullopt},
      {"unknown", Json::object(), std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(AutomationRecipesService::configSummary(c.key, c.config), c.summary)
        << c.key << " " << c.config.dump();
  // Each default's own config reads as the summary of an empty one.
  for (const auto& d : AutomationRecipesService::defaults())
    EXPECT_EQ(AutomationRecipesService::configSummary(d.key, Json::parse(d.config)),
              AutomationRecipesService::configSummary(d.key, Json::object()))
        << d.key;
  EXPECT_EQ(AutomationRecipesService::labelOf("win_back_sms"), "Win-back SMS (90+ days)");
}

TEST(ServiceCatalogRecordsTest, RowsAndUptake) {
  const auto s = ServiceOffering::fromRow(
      {{"id", 4}, {"name", nullptr}, {"cadence", nullptr}, {"active", nullptr}});
  EXPECT_EQ(s.id, 4);
  EXPECT_EQ(s.name, "Untitled");
  EXPECT_EQ(s.cadence, "either");
  EXPECT_TRUE(s.active);
  EXPECT_FALSE(s.defaultPrice);
  EXPECT_THROW(ServiceOffering::fromRow({{"name", "Mowing"}}), std::exception);
  const auto priced = ServiceOffering::fromRow(
      {{"id", 5}, {"name", " Mowing "}, {"default_price", 45.5}, {"active", false}});
  EXPECT_EQ(priced.name, "Mowing");
  EXPECT_EQ(priced.defaultPrice, 45.5);
  // A stored false has to stay apart from null, which reads as active.
  EXPECT_FALSE(priced.active);

  struct Case {
    Json row;
    const char* words;
  };
  // Lapsed clients are mentioned only beside a count of clients not on the service, so 0 and 4
  // still read as everyone. The fraction of 2.9 is cut off, not rounded, and a null or missing
  // count is taken as 0.
  const Case cases[] = {{{{"not_on_it", 0}, {"lapsed", 4}}, "Everyone is on this."},
                        {{{"not_on_it", 3}, {"lapsed", 0}}, "3 not on it"},
                        {{{"not_on_it", 3}, {"lapsed", 2}}, "3 not on it, 2 lapsed"},
                        {{{"not_on_it", 2.9}, {"lapsed", nullptr}}, "2 not on it"},
                        {Json::object(), "Everyone is on this."}};
  for (const auto& c : cases)
    EXPECT_EQ(ServiceUptake::fromRow(c.row).opportunity(), c.words) << c.row.dump();
}

}  // namespace
}  // namespace app
