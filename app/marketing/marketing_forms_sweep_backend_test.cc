// The marketing area's forms against the local backend, each number field given "ten", "-1", "0"
// and nothing: what a field allows is stored as typed, anything else is refused under the field
// with nothing stored.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/marketing/campaign_composer_widget.h"
#include "app/marketing/marketing_screen_test.h"
#include "app/marketing/service_catalog_screen.h"
#include "app/services/marketing/service_catalog_service.h"
#include "app/services/testing/stored_number.h"
#include "engine/testing/form_sweep.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;
using testing::keyed;
using ui::testing::SavedNumber;
using ui::testing::SweepScreen;

class MarketingFormsSweepTest : public testing::MarketingScreenTest {
 protected:
  MarketingFormsSweepTest()
      : MarketingScreenTest({.tag = "mk-sweep", .organization = "Sweep Co"}) {}

  // The composer pushed over a start page, as the hub opens it; the catalog as its own page.
  void open(WidgetTester& t, const std::string& location) {
    // A refused composer is still open: closed first, so that its push is not left waiting.
    if (router_ && router_->canPop()) {
      router_->pop();
      t.pumpAndSettle();
    }
    show(t,
         {standIn("Start", "/start", "start page"),
          {"CampaignComposer", "/campaigns/new",
           [](BuildContext&, const RouterState&) { return make<CampaignComposerWidget>(); }},
          {"ServiceCatalog", "/services",
           [](BuildContext&, const RouterState&) { return make<ServiceCatalogScreen>(); }}},
         location == "/services" ? location : "/start");
    if (location != "/services") base::unawaited(router_->push(location));
    t.pumpAndSettle();
  }
  // Presses the save and waits for its refusal or for the page a save leads to.
  static std::function<void(WidgetTester&)> saving(std::string save, std::string after) {
    return [save, after](WidgetTester& t) {
      tap(t, save);
      t.pumpUntil(
          [&] {
            for (const char* text :
                 {"Enter a number.", "Enter a whole number.", "Negative numbers are not allowed.",
                  "This field is required."})
              if (t.exists(find::text(text))) return true;
            return t.exists(find::text(after));
          },
          "the save or its refusal");
      t.pumpAndSettle();
    };
  }
  std::optional<SavedNumber> storedNumber(const std::string& query) {
    return testing::storedNumber(sql(query, {org_}));
  }
};

TEST_F(MarketingFormsSweepTest, TheMarketingFormsStoreANumberAsTypedOrRefuseItUnderItsField) {
  const auto mowing =
      wait(ServiceCatalogService::instance().create("Mowing", "recurring", {}, {}, "Fresh cuts."));
  ASSERT_TRUE(mowing);
  WidgetTester t({.size = {900, 1800}});

  // The campaign composer, filled in once the services are in so that no load is left behind.
  const auto composer = [&](bool automated) {
    return SweepScreen{
        .name = automated ? "automated campaign" : "one-time campaign",
        .fields = automated ? std::vector<std::string>{"Min days since last job"}
                            : std::vector<std::string>{"Min days since last job",
                                                       "Max days since last job"},
        .open = [&, automated]() -> WidgetTester& {
          sql("delete from public.marketing_campaigns where organization_id = $1::uuid", {org_});
          open(t, "/campaigns/new");
          t.pumpUntil(
              [&] { return t.exists(keyed("composer-service-" + std::to_string(*mowing))); },
              "the services");
          type(t, "composer-name", "Spring");
          type(t, "composer-subject", "Hi {{first_name}}");
          type(t, "composer-message", "Hello {{first_name}}");
          if (automated) tap(t, "composer-automated");
          return t;
        },
        .save = saving("composer-save", "start page"),
        .saved =
            [&](const std::string& label) {
              return storedNumber(
                  std::string("select (segment_filter ->> '") +
                  (label == "Min days since last job" ? "min_days_since_job"
                                                      : "max_days_since_job") +
                  "') as v from public.marketing_campaigns where organization_id = $1::uuid");
            }};
  };

  // The service sheet of the catalog, opened on a catalog with no service yet.
  const SweepScreen serviceSheet{
      .name = "service sheet",
      .fields = {"Usual price"},
      .open = [&]() -> WidgetTester& {
        sql("delete from public.services where organization_id = $1::uuid", {org_});
        open(t, "/services");
        t.pump();
        gone(t, "services-loading");
        tap(t, "services-add-first");
        type(t, "service-name", "Snow Removal");
        return t;
      },
      .save = saving("service-save", "Your services"),
      .saved =
          [&](const std::string&) {
            return storedNumber(
                "select default_price::text as v from public.services where organization_id = "
                "$1::uuid");
          }};

  for (const SweepScreen& form : {composer(false), composer(true), serviceSheet})
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(form)),
              std::vector<std::string>{})
        << form.name;
}

}  // namespace
}  // namespace app
