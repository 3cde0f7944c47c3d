// The service catalog page headless against the local backend: first use, suggestions from the
// existing work and their adoption, a service's figures with its way into a campaign, and the
// editor's name rule. Pictures in light and dark go to the build folder.
#include "app/marketing/service_catalog_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "app/marketing/marketing_screen_test.h"
#include "app/services/marketing/service_catalog_service.h"
#include "app/services/marketing/testing/filed_job.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;
using testing::keyed;

// Fixture for the catalog page. The base fixture takes the tag and organization name and supplies
// the helpers the tests share, such as show, tap, type, said, value and picture; this class adds
// opening the page and filing past work for a client.
class ServiceCatalogScreenTest : public testing::MarketingScreenTest {
 protected:
  ServiceCatalogScreenTest()
      : MarketingScreenTest({.tag = "mk-services", .organization = "Services Co"}) {}

  void open(WidgetTester& t, Brightness b = Brightness::light) {
    show(t,
         {{"ServiceCatalog", "/services",
           [](BuildContext&, const RouterState&) { return make<ServiceCatalogScreen>(); }},
          standIn("CampaignComposer", "/campaigns/new", "composer page")},
         "/services", b);
    loaded(t);
  }
  // Also called after an action that makes the page read again, such as an adoption, not just on
  // opening.
  static void loaded(WidgetTester& t) {
    t.pump();
    gone(t, "services-loading");
  }
  // A job of a client, filed under a type, some days ago.
  void job(std::int64_t client, const std::string& type, int daysAgo,
           const std::string& status = "completed") {
    // Goes straight to the database and past the page, so call it before open() for the page's
    // first read to include the job.
    testing::insertFiledJob(*env_, org_, client, type, daysAgo, status);
  }
};

// Starts with an organization that has neither services nor jobs, then creates the first service
// through the sheet and tries the same name a second time.
TEST_F(ServiceCatalogScreenTest, FirstUseShowsTheIntroAndTheEmptyPanelOnly) {
  WidgetTester t({.size = {900, 900}});
  open(t);
  EXPECT_TRUE(t.exists(find::textContaining("Naming what you sell")));
  EXPECT_TRUE(t.exists(find::text("No services yet")));
  EXPECT_FALSE(t.exists(find::text("Your services")));
  EXPECT_FALSE(t.exists(find::text("Found in your existing work")));

  // The first service from the panel's button.
  tap(t, "services-add-first");
  EXPECT_TRUE(t.exists(find::text("Add a service")));
  // The active switch belongs to editing: a service being created has none, while the edit sheet
  // in the figures test does.
  EXPECT_FALSE(t.exists(keyed("service-active")));
  // Spaces alone do not count as a name, so saving stays disabled until a real one is typed.
  type(t, "service-name", "   ");
  EXPECT_FALSE(enabled(t, "service-save"));
  type(t, "service-name", " Snow Removal ");
  type(t, "service-price", "40");
  EXPECT_TRUE(enabled(t, "service-save"));
  tap(t, "service-save");
  t.pumpUntil([&] { return t.exists(find::text("Your services")); }, "the new service");
  // Joins three columns into one string to check them together: the name lost its outer spaces,
  // the price is 40, and the cadence nobody touched was stored as "either".
  EXPECT_EQ(value("select name || ' ' || default_price::text || ' ' || cadence from "
                  "public.services where organization_id = $1::uuid",
                  {org_}),
            "Snow Removal 40 either");

  // The same name again stays in the sheet with its sentence.
  tap(t, "services-add");
  // Differs from the stored "Snow Removal" in case alone, and is still refused as a duplicate.
  type(t, "service-name", "snow removal");
  t.tap(keyed("service-save"));
  EXPECT_EQ(said(t), "Could not save. Is that name already used?");
  EXPECT_TRUE(t.exists(keyed("service-save")));
}

// Filed jobs without any service must appear as suggestions only, and adopting one must link its
// existing jobs to the new service.
TEST_F(ServiceCatalogScreenTest, SuggestionsShowAloneAndAdoptionBringsTheirCustomers) {
  const auto ann = newClient(org_, "Ann");
  // Two visits by one client count as one customer, and the repeat makes the suggestion read "on a
  // schedule". The twelve chimney clients below have one visit each, so theirs reads plain "12
  // customers".
  job(ann, "Gutter cleaning", 10);
  job(ann, "Gutter cleaning", 200);
  for (int i = 0; i < 12; ++i) job(newClient(org_, "C" + std::to_string(i)), "Chimney sweep", 30);
  WidgetTester t({.size = {900, 900}});
  open(t);
  EXPECT_TRUE(t.exists(find::text("Found in your existing work")));
  EXPECT_TRUE(t.exists(find::text("1 customer on a schedule")));
  EXPECT_TRUE(t.exists(find::text("12 customers")));
  EXPECT_FALSE(t.exists(find::text("Your services")));
  EXPECT_FALSE(t.exists(find::text("No services yet")));
  picture(t, "services_suggestions_light");

  tap(t, "adopt-Gutter cleaning");
  EXPECT_EQ(said(t), "Added Gutter cleaning with its 1 existing customer.");
  loaded(t);
  EXPECT_TRUE(t.exists(find::text("Your services")));
  EXPECT_FALSE(t.exists(keyed("suggestion-Gutter cleaning")));
  // Counts jobs joined to a service of this organization. Ann's two gutter jobs are linked and the
  // twelve chimney jobs are not, so the answer is 2 and not 14.
  EXPECT_EQ(value("select count(*)::text from public.jobs j join public.services s on s.id = "
                  "j.service_id where s.organization_id = $1::uuid",
                  {org_}),
            "2");
}

// Sets up one client for each figure on the card, then edits the service and follows its pitch
// button.
TEST_F(ServiceCatalogScreenTest, FiguresPitchAndEditingKeepTheStoredPrice) {
  auto& catalog = ServiceCatalogService::instance();
  const auto mowing = wait(catalog.create("Mowing", "recurring", "Summer", 25.0, "Fresh cut."));
  const auto quiet = wait(catalog.create("Quiet", "one_time"));
  // Must be an ASSERT: both results are dereferenced below to build keys and queries.
  ASSERT_TRUE(mowing && quiet);
  const auto ann = newClient(org_, "Ann");
  const auto bob = newClient(org_, "Bob");
  const auto cy = newClient(org_, "Cy");
  // Dee gets no job at all, which makes her the one client counted as "not on it".
  newClient(org_, "Dee");
  // Ann's two completed visits make her subscribed, Bob's single one is bought once, and Cy's
  // cancelled one is a no. With Dee that gives 1, 1, 1 and 1 on the card.
  for (const auto& [client, days, status] : {std::tuple{ann, 10, "completed"},
                                             {ann, 200, "completed"},
                                             {bob, 30, "completed"},
                                             {cy, 3, "cancelled"}}) {
    // Inserted by hand because these jobs must carry the service's id from the start; the job()
    // helper files work under a type name instead.
    sql("insert into public.jobs (organization_id, job_id, title, client_id, status, "
        "scheduled_date, service_id) values ($1::uuid, gen_random_uuid()::text, 'Visit', "
        "$2::bigint, $3, now() - make_interval(days => $4::int), $5::bigint)",
        {org_, std::to_string(client), status, std::to_string(days), std::to_string(*mowing)});
  }
  WidgetTester t({.size = {900, 1000}});
  open(t);
  const Finder card = keyed("service-" + std::to_string(*mowing));
  EXPECT_TRUE(t.exists(find::descendant(card, find::text("1 subscribed"))));
  EXPECT_TRUE(t.exists(find::descendant(card, find::text("1 bought once"))));
  EXPECT_TRUE(t.exists(find::descendant(card, find::text("1 said no"))));
  // A lapsed count of nobody is left off the card, whereas the subscribed count is shown even at
  // zero, as the quiet service checks.
  EXPECT_FALSE(t.exists(find::descendant(card, find::textContaining("lapsed"))));
  EXPECT_TRUE(t.exists(find::descendant(card, find::text("1 not on it"))));
  // A service without work has figures too: everyone is someone to pitch to.
  const Finder other = keyed("service-" + std::to_string(*quiet));
  EXPECT_TRUE(t.exists(find::descendant(other, find::text("0 subscribed"))));
  EXPECT_FALSE(t.exists(find::descendant(other, find::textContaining("bought once"))));
  EXPECT_TRUE(t.exists(find::descendant(other, find::text("4 not on it"))));
  EXPECT_TRUE(t.exists(keyed("service-pitch-" + std::to_string(*quiet))));
  picture(t, "services_light");

  tap(t, "service-edit-" + std::to_string(*mowing));
  EXPECT_TRUE(t.exists(find::text("Edit service")));
  EXPECT_EQ(text(t, "service-price"), "25.00");
  EXPECT_TRUE(t.exists(keyed("service-active")));
  // An emptied price leaves the stored one alone: the query after saving still finds 25, while the
  // switch tapped next turns active to false.
  type(t, "service-price", "");
  tap(t, "service-active");
  tap(t, "service-save");
  t.pumpUntil([&] { return t.exists(find::text("Inactive")); }, "the saved service");
  EXPECT_EQ(value("select default_price::text || ' ' || active::text from public.services where "
                  "id = $1::bigint",
                  {std::to_string(*mowing)}),
            "25 false");

  // The service is inactive by now and can still be pitched.
  tap(t, "service-pitch-" + std::to_string(*mowing));
  EXPECT_TRUE(t.exists(find::text("composer page")));
}

// One active service is enough here; the test checks nothing beyond reaching the picture.
TEST_F(ServiceCatalogScreenTest, DarkPicture) {
  wait(ServiceCatalogService::instance().create("Mowing", "recurring", "Summer", 25.0));
  WidgetTester t({.size = {900, 900}});
  open(t, Brightness::dark);
  picture(t, "services_dark");
}

}  // namespace
}  // namespace app
