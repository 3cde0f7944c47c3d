/*
 * Runs the marketing services against a test backend and checks two things: what the calls answer,
 * and what the tables hold when read back with SQL. The services are singletons that work on the
 * organization in AuthService's context, so a test steers them by changing that shared context or
 * the signed-in account. Such changes come late in a test, after the steps that need the first
 * account's rights, and moving them up would change what the later lines prove. A second
 * organization serves as the control that rows stay apart.
 */
#include <gtest/gtest.h>

#include "app/services/marketing/automation_recipes_service.h"
#include "app/services/marketing/marketing_settings_service.h"
#include "app/services/marketing/service_catalog_service.h"
#include "app/services/marketing/testing/filed_job.h"
#include "app/services/testing/owner_backend_test.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

class MarketingBackendTest : public testing::OwnerBackendTest {
 protected:
  MarketingBackendTest()
      : OwnerBackendTest({.tag = "marketing", .organization = "Marketing Co",
                          .otherOrganization = true}) {}

  // Keeps the order of the rows, so a comparison with a fixed list checks the sorting as well as
  // the keys.
  std::vector<std::string> recipeKeys(const Json& rows) {
    std::vector<std::string> keys;
    for (const auto& row : rows) keys.push_back(row["recipe_key"]);
    return keys;
  }
  // The table name is joined into the SQL because a bound parameter can stand only for a value, so
  // callers pass fixed names. The count comes back as text and is compared with "8" or "0", not
  // with a number.
  std::string count(const std::string& table, const std::string& org) {
    return value("select count(*)::text from public." + table + " where organization_id = $1::uuid",
                 {org});
  }
  // A job of a client, filed under a type, on a day some days ago.
  void job(std::int64_t client, const std::string& type, int daysAgo,
           const std::string& status = "completed") {
    testing::insertFiledJob(*env_, org_, client, type, daysAgo, status);
  }
};

TEST_F(MarketingBackendTest, SettingsAreReadAndWrittenByAdminsOnly) {
  auto settings = wait(MarketingSettingsService::instance().getSettings());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->organizationId, org_);
  EXPECT_FALSE(settings->reviewRequestsEnabled);
  EXPECT_TRUE(settings->autoSendReviewAfterSignoff);

  settings->reviewRequestsEnabled = true;
  settings->googleReviewUrl = "  https://g.test/review  ";
  // 200 is above the limit of 168 hours, so the update body carries 168 and that is what the
  // second read finds. The blank service is dropped and the other loses its spaces on the same way
  // out.
  settings->reviewRequestDelayHours = 200;
  settings->bookingServices = {" Tune-up ", ""};
  wait(MarketingSettingsService::instance().updateSettings(*settings));
  const auto stored = wait(MarketingSettingsService::instance().getSettings());
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->reviewRequestsEnabled);
  EXPECT_EQ(stored->googleReviewUrl, "https://g.test/review");
  EXPECT_EQ(stored->reviewRequestDelayHours, 168);
  EXPECT_EQ(stored->bookingServices, (std::vector<std::string>{"Tune-up"}));

  signInMember();
  // Differs from the stored row in one switch only, so reading that single column later tells
  // whether a write got through.
  auto changed = *stored;
  changed.reviewRequestsEnabled = false;
  try {
    wait(MarketingSettingsService::instance().updateSettings(changed));
    // Reached only when nothing was raised. ADD_FAILURE records the failure and goes on, where an
    // ASSERT would leave the test before the role checks below.
    ADD_FAILURE() << "a member updated the settings";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Only admins can update marketing settings.");
  }
  // Past the app's check, the backend keeps the row as it was.
  actAs("admin");
  // With the role changed, the service's own check passes and the update is sent. The call returns
  // without raising even though nothing is written, so only the row itself can show the outcome.
  wait(MarketingSettingsService::instance().updateSettings(changed));
  EXPECT_EQ(value("select review_requests_enabled::text from public.organizations where id = "
                  "$1::uuid",
                  {org_}),
            "true");

  // Without an organization the answer is none, not an error.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_FALSE(wait(MarketingSettingsService::instance().getSettings()));
}

TEST_F(MarketingBackendTest, TheFirstListingsMakeTheEightRecipesOnce) {
  auto& recipes = AutomationRecipesService::instance();
  // Two first listings at once: each may find every recipe missing.
  auto first = recipes.listRecipes();
  // Started before the first one is waited for, so the two can overlap. Waiting in between would
  // only test a repeated listing.
  auto second = recipes.listRecipes();
  const Json rows = wait(first);
  wait(second);
  EXPECT_EQ(count("automation_recipes", org_), "8");
  // The keys run in descending alphabetical order. The indexes used below rest on it: 0 is
  // win_back_sms, 1 stale_lead_nudge, 2 seasonal_sms and 7 estimate_followup.
  EXPECT_EQ(recipeKeys(rows),
            (std::vector<std::string>{"win_back_sms", "stale_lead_nudge", "seasonal_sms",
                                      "review_after_complete", "job_scheduled_sms",
                                      "job_completed_sms", "invoice_overdue_sms",
                                      "estimate_followup"}));
  // The comparison yields the expected switch: false for seasonal_sms, true for the other seven.
  for (const auto& row : rows)
    EXPECT_EQ(row["enabled"], row["recipe_key"] != "seasonal_sms") << row["recipe_key"];
  EXPECT_EQ(rows[2]["config"], (Json{{"months", {3, 4, 9, 10}}, {"days_since_last_job", 60}}));

  // Stored switches and configs stay; a deleted recipe comes back with its default.
  wait(recipes.setEnabled("win_back_sms", false));
  wait(recipes.updateConfig("estimate_followup", {{"delay_days", 5}}));
  sql("delete from public.automation_recipes where organization_id = $1::uuid and "
      "recipe_key = 'stale_lead_nudge'",
      {org_});
  // Seven rows are left at this point, and the listing itself has to put the eighth back. It
  // returns to index 1 with its default of 7 days, while the changed rows keep false and 5.
  const Json again = wait(recipes.listRecipes());
  ASSERT_EQ(again.size(), 8u);
  EXPECT_EQ(again[0]["enabled"], false);
  EXPECT_EQ(again[7]["config"], (Json{{"delay_days", 5}}));
  EXPECT_EQ(again[1]["config"], (Json{{"delay_days", 7}}));
  EXPECT_EQ(count("automation_recipes", otherOrg_), "0");

  AuthService::instance().setOrganizationContext(std::nullopt);
  // With no organization the listing is empty and the switch call does nothing, without raising.
  // The recipe still reads "true" because only its config was changed earlier.
  EXPECT_TRUE(wait(recipes.listRecipes()).empty());
  wait(recipes.setEnabled("estimate_followup", false));
  EXPECT_EQ(value("select enabled::text from public.automation_recipes where organization_id = "
                  "$1::uuid and recipe_key = 'estimate_followup'",
                  {org_}),
            "true");
}

TEST_F(MarketingBackendTest, TheCatalogCreatesListsAndUpdatesItsServices) {
  auto& catalog = ServiceCatalogService::instance();
  EXPECT_FALSE(wait(catalog.create("   ", "recurring")));
  const auto mowing = wait(catalog.create("  Mowing ", "recurring", "Summer", 45.0, "Fresh cut."));
  ASSERT_TRUE(mowing);
  EXPECT_EQ(value("select name from public.services where id = $1::bigint",
                  {std::to_string(*mowing)}),
            "Mowing");
  // Names are compared without regard to case, and a refused creation answers with no id instead
  // of raising.
  EXPECT_FALSE(wait(catalog.create("MOWING", "one_time"))) << "one service per name";
  const auto snow = wait(catalog.create("Snow removal", "recurring", "Winter"));
  const auto gutters = wait(catalog.create("Gutters", "one_time"));
  ASSERT_TRUE(snow && gutters);

  // A missing price keeps the stored one; 0 is a price.
  EXPECT_EQ(wait(catalog.update(*mowing, {.name = " Mowing ", .category = "Summer",
                                          .cadence = "recurring"})),
            std::nullopt);
  EXPECT_EQ(value("select default_price::text from public.services where id = $1::bigint",
                  {std::to_string(*mowing)}),
            "45");
  // Besides the zero price, this switches Gutters off, which the two listings below depend on.
  EXPECT_EQ(wait(catalog.update(*gutters, {.name = "Gutters", .defaultPrice = 0.0,
                                           .cadence = "one_time", .active = false})),
            std::nullopt);
  EXPECT_EQ(value("select default_price::text from public.services where id = $1::bigint",
                  {std::to_string(*gutters)}),
            "0");
  // An update answers nothing on success and a message on failure. The clash leaves the service
  // under its old name, as the listings show.
  EXPECT_EQ(wait(catalog.update(*snow, {.name = "Mowing", .cadence = "recurring"})),
            "Could not save that service.");

  auto names = [](const std::vector<ServiceOffering>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.name);
    return out;
  };
  EXPECT_EQ(names(wait(catalog.list())), (std::vector<std::string>{"Snow removal", "Mowing"}));
  // A sort_order of 5 moves Mowing ahead of Snow removal. The listing with false also brings in
  // the inactive Gutters.
  sql("update public.services set sort_order = 5 where id = $1::bigint",
      {std::to_string(*mowing)});
  EXPECT_EQ(names(wait(catalog.list(false))),
            (std::vector<std::string>{"Mowing", "Snow removal", "Gutters"}));

  // Another organization's services are never listed.
  sql("insert into public.services (organization_id, name) values ($1::uuid, 'Theirs')",
      {otherOrg_});
  EXPECT_EQ(wait(catalog.list(false)).size(), 3u);
}

TEST_F(MarketingBackendTest, SuggestionsAdoptionAndUptakeComeFromTheWork) {
  auto& catalog = ServiceCatalogService::instance();
  const auto ann = newClient(org_, "Ann");
  const auto bob = newClient(org_, "Bob");
  const auto cy = newClient(org_, "Cy");
  newClient(org_, "Dee");
  // Four jobs carry one service name in different case and spacing, spread over three clients. Dee
  // has no job at all and matters only for the uptake.
  job(ann, "Gutter cleaning", 10);
  job(ann, " gutter cleaning ", 200);
  job(bob, "Gutter cleaning", 30);
  job(cy, "Gutter cleaning", 3, "cancelled");
  job(bob, "Chimney sweep", 40);
  job(cy, "", 5);  // filed under its title, "Visit"

  const auto suggested = wait(catalog.suggestions());
  ASSERT_GE(suggested.size(), 3u);
  EXPECT_EQ(suggested[0].name, "Gutter cleaning");
  // Clients are counted, not jobs: Ann's two jobs count once, and Cy counts although the job was
  // cancelled.
  EXPECT_EQ(suggested[0].clients, 3);
  EXPECT_TRUE(suggested[0].recurring);

  EXPECT_EQ(wait(catalog.adoptSuggestion(suggested[0])), std::nullopt);
  const std::string serviceId =
      value("select id::text from public.services where organization_id = $1::uuid and "
            "name = 'Gutter cleaning'",
            {org_});
  EXPECT_EQ(value("select cadence from public.services where id = $1::bigint", {serviceId}),
            "recurring");
  // Adoption links the existing jobs too, including the one spelled differently and the cancelled
  // one.
  EXPECT_EQ(value("select count(*)::text from public.jobs where service_id = $1::bigint",
                  {serviceId}),
            "4");
  const auto after = wait(catalog.suggestions());
  for (const auto& s : after)
    EXPECT_NE(s.name, "Gutter cleaning") << "an adopted service is no longer suggested";

  // The same name again: the service is refused and nothing is linked.
  EXPECT_EQ(wait(catalog.adoptSuggestion({.name = "GUTTER CLEANING", .clients = 1})),
            "Could not create that service.");

  const auto figures = wait(catalog.uptake());
  // The four clients fall into one group each, so the figures add up to 1 + 1 + 1 + 1. Nobody has
  // lapsed, which is why the wording below has no second part.
  ASSERT_EQ(figures.size(), 1u);
  EXPECT_EQ(std::to_string(figures[0].serviceId), serviceId);
  EXPECT_EQ(figures[0].subscribed, 1);  // Ann, twice this year
  EXPECT_EQ(figures[0].oneTime, 1);     // Bob
  EXPECT_EQ(figures[0].declined, 1);    // Cy cancelled
  EXPECT_EQ(figures[0].notOnIt, 1);     // Dee
  EXPECT_EQ(figures[0].opportunity(), "1 not on it");

  // Another organization's procedures are refused, and answer nothing here.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = otherOrg_, .role = "owner"});
  // Only the context names the other organization; the signed-in account is the same as before.
  // The refusals come out as empty lists and the usual message, so a caller can't tell them from
  // having no data.
  EXPECT_TRUE(wait(catalog.uptake()).empty());
  EXPECT_TRUE(wait(catalog.suggestions()).empty());
  EXPECT_EQ(wait(catalog.adoptSuggestion({.name = "Chimney sweep"})),
            "Could not create that service.");
  EXPECT_EQ(count("services", otherOrg_), "0");
}

}  // namespace
}  // namespace app
