// The hub's Capacity and Quotes tabs and the RFQ detail screen, headless against the local
// backend: the slider's release evaluating again, the queued recommendation, the RFQ list, a
// missing RFQ, the quote dialog reading a pasted reply, and buttons that wait while they run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/plan/plan_hub_screen.h"
#include "app/plan/plan_rfq_detail_screen.h"
#include "app/services/plan/plan_quote_service.h"
#include "app/services/testing/proxied_owner_backend_test.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/slider.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;
using testing::FaultProxy;
using testing::ProxyRequest;

Finder keyed(const std::string& key) {
  return find::byKey(ValueKey(key));
}

// Every test drives the real screens through a WidgetTester, while value() and sql() prepare and
// check the rows behind them. The proxy between app and backend lets a test hold a request and
// look at the screen in the meantime.
class PlanHubTabsTest : public testing::ProxiedOwnerBackendTest {
 protected:
  PlanHubTabsTest() : ProxiedOwnerBackendTest({.tag = "plan-tabs", .organization = "Tabs Co"}) {}

  void SetUp() override {
    ProxiedOwnerBackendTest::SetUp();
    // A skipped or failed base set-up ends here, before anything further is prepared.
    if (IsSkipped() || HasFatalFailure()) return;
    // The settings service is a shared instance that outlives a single test, so it is told to
    // forget both before and after each one.
    PlanSettingsService::instance()._forget();
  }
  void TearDown() override {
    PlanSettingsService::instance()._forget();
    ProxiedOwnerBackendTest::TearDown();
  }

  // Makes a new router and pumps a new App on each call, so a test can open a second location
  // after changing the database. Both themes are given with ThemeMode::system, which lets
  // setBrightness() switch between them later.
  void open(const std::string& location, Brightness b = Brightness::light) {
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"BaltrunePlan", "/baltrune-plan",
                    [](BuildContext&, const RouterState& s) -> Widget {
                      // An absent parameter is passed on as nullopt, not as an empty text.
                      const auto tab = s.queryParameters.find("tab");
                      return make<PlanHubScreen>(tab == s.queryParameters.end()
                                                     ? std::nullopt
                                                     : std::optional<std::string>(tab->second));
                    }},
                   {"PlanRfq", "/baltrune-plan/rfq",
                    [](BuildContext&, const RouterState& s) -> Widget {
                      // Stays 0 when the location names no RFQ; the missing-RFQ test relies on
                      // that.
                      std::int64_t id = 0;
                      // As the app's route: the extra value, else the parameter.
                      if (s.extra.is_object() && s.extra.contains("rfqId"))
                        id = s.extra["rfqId"].get<std::int64_t>();
                      else if (auto p = s.queryParameters.find("rfqId");
                               p != s.queryParameters.end())
                        id = std::stoll(p->second);
                      return make<PlanRfqDetailScreen>(id);
                    }}},
        .initialLocation = location});
    t_.setWindowSize({900, 1000});
    t_.setBrightness(b);
    t_.pumpWidget(App(
        {.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
         .themeMode = ThemeMode::system,
         .navigatorBuilder = [this](BuildContext&) { return RouterView({.router = router_}); }}));
    t_.pumpAndSettle();
  }
  // Backend answers arrive at no fixed frame, so this pumps until the key exists and then lets the
  // screen settle. The key doubles as the description of what was awaited.
  void waitFor(const std::string& key) {
    t_.pumpUntil([&] { return t_.exists(keyed(key)); }, key);
    t_.pumpAndSettle();
  }
  bool shows(const std::string& text) { return t_.exists(find::text(text)); }
  // Reads the button's own properties, so the key must belong to a button that is on screen.
  bool enabled(const std::string& key) { return t_.props<ButtonProps>(keyed(key)).enabled; }
  std::string textOf(const std::string& key) { return t_.props<RawTextProps>(keyed(key)).text; }
  std::string fieldText(const std::string& key) {
    return t_.props<EditableTextProps>(keyed(key)).text;
  }
  // Writes to the folder in BALTRUNE_SHOTS_DIR, or to the test's temporary folder when that is
  // unset or empty. It checks that the file could be written and compares it with nothing.
  void picture(const std::string& name) {
    const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
    const std::string folder = dir && *dir ? dir : ::testing::TempDir();
    const std::string path = folder + "/" + name + ".png";
    EXPECT_TRUE(EngineLayout::of(t_.binding())->tree().writePng(path)) << path;
  }
  // Inserts directly and returns the new id; the query casts it to text because value() hands back
  // a string.
  std::int64_t supplier(const std::string& name, const std::string& email) {
    return std::stoll(
        value("insert into public.supplier (organization_id, supplier_name, supplier_email) values "
              "($1::uuid, $2, $3) returning id::text",
              {org_, name, email}));
  }
  // An RFQ of two lines asked of one supplier.
  std::int64_t rfq(std::int64_t supplierId) {
    // The values set here come back in the expectations: a quantity of 5 as "Qty 5.0", the
    // description as "BR-1 — Part".
    std::vector<PlanForecastLine> lines;
    for (const char* number : {"BR-1", "PL-2"}) {
      PlanForecastLine l;
      l.part.id = std::stoll(value(
          "insert into public.parts (organization_id, part_number, is_active) values ($1::uuid, "
          "$2, true) returning id::text",
          {org_, number}));
      l.part.partNumber = number;
      l.part.description = "Part";
      l.suggestedQty = 5;
      // March 7 of next year is always in the future, whenever the test runs, and the Quotes test
      // works out the same year for its text.
      l.needDate = base::DateTime::local(base::DateTime::now().year() + 1, 3, 7);
      lines.push_back(l);
    }
    // Created through the service instead of plain SQL, so the RFQ, its lines and its supplier are
    // written as the app writes them.
    return wait(PlanQuoteService::instance().createRfqFromForecast(lines, {supplierId}));
  }

  WidgetTester t_;
  // Kept in the fixture because the navigatorBuilder in open() reads it through this.
  std::shared_ptr<Router> router_;
};

TEST_F(PlanHubTabsTest, CapacityReevaluatesOnReleaseAndQueuesTheRecommendation) {
  open("/baltrune-plan?tab=capacity");
  waitFor("plan-capacity-headline");
  // Nothing has been planned for this organization, so no hours are needed. The 160h is the
  // starting point for the change of weeks below.
  EXPECT_EQ(textOf("plan-capacity-headline"), "0h needed \xC2\xB7 160h capacity \xC2\xB7 0h over");
  EXPECT_EQ(textOf("plan-capacity-recommended"), "Recommended: straightTime");
  for (const char* lever : {"straightTime", "overtime", "hire", "slip"})
    EXPECT_TRUE(t_.exists(keyed(std::string("plan-scenario-") + lever))) << lever;
  EXPECT_TRUE(shows(
      "Load fits straight time.\nShop cost $0.00 \xC2\xB7 margin left $0.00 \xC2\xB7 hits date"));
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    t_.setBrightness(b);
    t_.pumpAndSettle();
    picture(std::string("plan-capacity-") + (b == Brightness::dark ? "dark" : "light"));
  }
  // Back to light, so the rest of the test does not depend on which picture came last.
  t_.setBrightness(Brightness::light);

  // Dragging only moves the value; the release evaluates.
  const auto& slider = t_.props<SliderProps>(keyed("plan-capacity-weeks"));
  // Calls the slider's callback directly instead of simulating a drag, which separates the move
  // from the release.
  slider.onChanged(2);
  t_.pump();
  // The old 160h together with the new "2 weeks" label shows that the value moved and no
  // evaluation ran.
  EXPECT_EQ(textOf("plan-capacity-headline"), "0h needed \xC2\xB7 160h capacity \xC2\xB7 0h over");
  EXPECT_EQ(t_.props<SliderProps>(keyed("plan-capacity-weeks")).label, "2 weeks");
  // The properties are looked up again because the pump may have rebuilt the slider with new
  // callbacks.
  t_.props<SliderProps>(keyed("plan-capacity-weeks")).onChangeEnd(2);
  t_.pumpUntil(
      [&] {
        // The existence check comes first, so the text is not read while the headline is off the
        // screen. Two weeks give 80h, which is 40h a week.
        return t_.exists(keyed("plan-capacity-headline")) &&
               textOf("plan-capacity-headline") ==
                   "0h needed \xC2\xB7 80h capacity \xC2\xB7 0h over";
      },
      "the evaluation over two weeks");

  t_.tap(keyed("plan-capacity-queue"));
  t_.pumpUntil([&] { return shows("Review"); }, "the queue's snack bar");
  t_.pumpAndSettle();
  // The stored row is checked before the screen, so a failure tells a missing insert from a tab
  // that did not reload.
  EXPECT_EQ(
      value("select title from public.plan_confirmations where organization_id = $1::uuid", {org_}),
      "Capacity: recommend straightTime");
  // The hub moves to Confirm, where the item waits.
  t_.pumpUntil([&] { return shows("Capacity: recommend straightTime"); }, "the Confirm tab");
}

// Sees the empty list first, then creates an RFQ and opens the tab again to find it listed.
TEST_F(PlanHubTabsTest, QuotesTabListsRfqsAndOpensOne) {
  open("/baltrune-plan?tab=quotes");
  waitFor("plan-quotes-empty");
  EXPECT_TRUE(shows("No RFQs yet."));
  EXPECT_TRUE(shows("Select parts on Forecast, then tap RFQ to ask suppliers."));

  const auto id = rfq(supplier("Steel One", "sales@steel.example"));
  open("/baltrune-plan?tab=quotes");
  waitFor("plan-quotes-list");
  // The number is read from the database, as it is assigned when the RFQ is created and not chosen
  // by the test.
  const std::string number =
      value("select rfq_number from public.plan_rfqs where id = $1::bigint", {std::to_string(id)});
  EXPECT_TRUE(shows(number));
  EXPECT_TRUE(
      shows("Draft \xC2\xB7 need Mar 7, " + std::to_string(base::DateTime::now().year() + 1)));
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    t_.setBrightness(b);
    t_.pumpAndSettle();
    picture(std::string("plan-quotes-") + (b == Brightness::dark ? "dark" : "light"));
  }
  // Goes through the hub's openRfq(), so the id reaches the detail screen as the extra value. The
  // later test that opens the location directly covers the query parameter.
  t_.tap(keyed("plan-rfq-" + std::to_string(id)));
  waitFor("plan-rfq-queue");
  EXPECT_TRUE(shows("No controlled documents on this RFQ."));
  EXPECT_TRUE(shows("BR-1 \xE2\x80\x94 Part"));
  EXPECT_TRUE(shows("Qty 5.0"));
  EXPECT_TRUE(shows("No pick"));
  EXPECT_TRUE(shows("No quotes yet."));
}

TEST_F(PlanHubTabsTest, RfqDetailReadsPastedQuotesAndHoldsButtonsWhileTheyRun) {
  // No rfqId in the location, so the route builds the screen with id 0.
  open("/baltrune-plan/rfq");
  waitFor("plan-rfq-missing");
  EXPECT_TRUE(shows("RFQ not found."));

  const auto steel = supplier("Steel One", "sales@steel.example");
  const auto id = rfq(steel);
  open("/baltrune-plan/rfq?rfqId=" + std::to_string(id));
  waitFor("plan-rfq-queue");

  // The quote dialog fills the first line from a pasted reply.
  t_.tap(keyed("plan-rfq-add-quote"));
  t_.pumpAndSettle();
  // Before anything is pasted, the quantity comes from the RFQ line's 5, and the lead time already
  // stands at 14.
  EXPECT_EQ(fieldText("plan-quote-qty-0"), "5.0");
  EXPECT_EQ(fieldText("plan-quote-lead"), "14");
  // Gives quantity 10 and price 12.5. Its 14 days equal the value already in the field, so this
  // paste alone would not prove that the lead time is read; the next one, with 21 days, does.
  t_.enterText(keyed("plan-quote-paste"), "10 @ 12.50, 14 days");
  t_.pump();
  EXPECT_EQ(fieldText("plan-quote-qty-0"), "10.0");
  EXPECT_EQ(fieldText("plan-quote-price-0"), "12.5");
  // The comma in "1,000" groups digits while the one after the price separates the parts, so the
  // quantity has to become 1000 and not 1.
  t_.enterText(keyed("plan-quote-paste"), "1,000 @ 5, 21 days");
  t_.pump();
  EXPECT_EQ(fieldText("plan-quote-qty-0"), "1000.0");
  EXPECT_EQ(fieldText("plan-quote-lead"), "21");
  // Pasting filled the first line, so the second gets its price by hand and keeps its quantity of
  // 5.
  t_.enterText(keyed("plan-quote-price-1"), "3");
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    t_.setBrightness(b);
    t_.pumpAndSettle();
    picture(std::string("plan-quote-dialog-") + (b == Brightness::dark ? "dark" : "light"));
  }
  t_.setBrightness(Brightness::light);
  t_.tap(keyed("plan-quote-save"));
  // Waiting for the loading key first makes sure the next wait sees the reloaded screen and not
  // the one from before the save.
  waitFor("plan-rfq-loading");
  waitFor("plan-rfq-queue");
  // Both lines in order of insertion: 1000 at 5 from the paste, and 5 at 3 from the field typed by
  // hand.
  EXPECT_EQ(value("select string_agg(quantity || '@' || unit_price, ',' order by id) from "
                  "public.plan_quote_lines where organization_id = $1::uuid",
                  {org_}),
            "1000@5,5@3");
  // The price is weighted by quantity: 1000 × 5 + 5 × 3 = 5015, divided by 1005 units, is about
  // 4.99. A plain mean of 5 and 3 would show $4.00.
  EXPECT_TRUE(shows("Steel One \xC2\xB7 $4.99")) << "5,015 over 1,005";
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    t_.setBrightness(b);
    t_.pumpAndSettle();
    picture(std::string("plan-rfq-detail-") + (b == Brightness::dark ? "dark" : "light"));
  }
  t_.setBrightness(Brightness::light);

  // While the queue's insert is held, Queue RFQ emails waits; a second tap queues nothing more.
  proxy_->policy = [](const ProxyRequest& r) {
    // Holds nothing but the insert into the queue; all other requests pass, so the screen keeps
    // working around it.
    return r.method == "POST" && r.target.starts_with("/rest/v1/plan_confirmations")
               ? FaultProxy::Step::kHold
               : FaultProxy::Step::kForward;
  };
  t_.tap(keyed("plan-rfq-queue"));
  // A held request proves that the work has begun and cannot end yet, so the button is checked in
  // the middle of its run.
  t_.pumpUntil([&] { return proxy_->heldCount() == 1; }, "the queue insert");
  t_.pump();
  EXPECT_FALSE(enabled("plan-rfq-queue"));
  t_.tap(keyed("plan-rfq-queue"));
  t_.pump();
  // The policy is removed before the release, so requests that follow are forwarded and the action
  // can finish.
  proxy_->policy = nullptr;
  proxy_->releaseHeld();
  t_.pumpUntil([&] { return enabled("plan-rfq-queue"); }, "the queue to end");
  t_.pumpAndSettle();
  // One supplier was asked, so one e-mail is expected; a second row would mean that the tap on the
  // waiting button got through.
  EXPECT_EQ(value("select count(*)::text from public.plan_confirmations where organization_id = "
                  "$1::uuid and kind = 'rfq'",
                  {org_}),
            "1");

  // Queue NDA and Draft PO wait the same way.
  const std::string nda = "plan-rfq-nda-" + std::to_string(steel);
  proxy_->policy = [](const ProxyRequest& r) {
    return r.method == "POST" && r.target.starts_with("/rest/v1/supplier_ndas")
               ? FaultProxy::Step::kHold
               : FaultProxy::Step::kForward;
  };
  t_.tap(keyed(nda));
  t_.pumpUntil([&] { return proxy_->heldCount() == 1; }, "the NDA insert");
  t_.pump();
  EXPECT_FALSE(enabled(nda));
  proxy_->policy = nullptr;
  proxy_->releaseHeld();
  t_.pumpUntil([&] { return enabled(nda); }, "the NDA to end");
  t_.pumpAndSettle();

  // Relies on the single quote saved earlier in this test, so the query needs no further filter.
  const std::string quote =
      value("select id::text from public.plan_quotes where organization_id = $1::uuid", {org_});
  const std::string po = "plan-rfq-po-" + quote;
  // Matches any database function call by its path prefix, so more than one may be held; the wait
  // below therefore accepts one or more.
  proxy_->policy = [](const ProxyRequest& r) {
    return r.method == "POST" && r.target.starts_with("/rest/v1/rpc/") ? FaultProxy::Step::kHold
                                                                       : FaultProxy::Step::kForward;
  };
  t_.tap(keyed(po));
  t_.pumpUntil([&] { return proxy_->heldCount() >= 1; }, "the order's write");
  t_.pump();
  EXPECT_FALSE(enabled(po));
  proxy_->policy = nullptr;
  proxy_->releaseHeld();
  t_.pumpUntil([&] { return enabled(po); }, "the draft to end");
  t_.pumpAndSettle();
  // One tap leads to two records: the purchase order here and its queued e-mail in the next check.
  EXPECT_EQ(value("select count(*)::text from public.purchase_orders where organization_id = "
                  "$1::uuid",
                  {org_}),
            "1");
  EXPECT_EQ(value("select count(*)::text from public.plan_confirmations where organization_id = "
                  "$1::uuid and kind = 'po'",
                  {org_}),
            "1")
      << "the order's e-mail is queued";
}

// Starts from one assembly that takes two BR-1 each and a stored margin of 12.5. Both numbers are
// picked up below, in the amount to buy and in the rounding of the settings.
TEST_F(PlanHubTabsTest, ForecastShowsProductLinesEditsGoalsAndSettings) {
  const std::string part = value(
      "insert into public.parts (organization_id, part_number, is_active, is_controlled) values "
      "($1::uuid, 'BR-1', true, true) returning id::text",
      {org_});
  const std::string bom = value(
      "insert into public.assembly_boms (organization_id, name) values ($1::uuid, 'Trailer') "
      "returning id::text",
      {org_});
  sql("insert into public.assembly_bom_lines (bom_id, part_id, part_number, quantity) values "
      "($1::bigint, $2::bigint, 'BR-1', 2)",
      {bom, part});
  sql("insert into public.plan_settings (organization_id, margin_floor_percent) values ($1::uuid, "
      "12.5)",
      {org_});
  open("/baltrune-plan");
  waitFor("plan-forecast-buy-only");
  // With neither a goal nor history there is nothing to build, so the part is offered for a quote
  // without a quantity.
  EXPECT_TRUE(shows("Production estimate 0"));
  EXPECT_TRUE(shows("BR-1 \xC2\xB7 quote for availability"));
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    t_.setBrightness(b);
    t_.pumpAndSettle();
    picture(std::string("plan-forecast-") + (b == Brightness::dark ? "dark" : "light"));
  }
  t_.setBrightness(Brightness::light);

  // The card opens the goal editor on its line; text that is no number, or a goal below zero,
  // keeps it open with the reason under the field.
  t_.tap(keyed("plan-line-" + bom));
  t_.pumpAndSettle();
  // After each refused text the field must still hold what was typed, so it can be corrected
  // instead of entered again.
  for (const auto& [typed, reason] :
       std::vector<std::pair<std::string, std::string>>{{"lots", "Enter a number."},
                                                        {"-4", "Negative numbers are not allowed."}}) {
    t_.enterText(keyed("plan-goal-units"), typed);
    t_.tap(keyed("plan-goal-save"));
    t_.pumpAndSettle();
    EXPECT_TRUE(t_.exists(keyed("plan-goal-units"))) << typed;
    EXPECT_TRUE(shows(reason)) << typed;
    EXPECT_EQ(fieldText("plan-goal-units"), typed);
  }
  t_.enterText(keyed("plan-goal-units"), "12.5");
  t_.tap(keyed("plan-goal-save"));
  // The card rounds 12.5 to 13 for display, while the query below shows that the exact value was
  // stored.
  t_.pumpUntil([&] { return shows("Goal 13 \xC2\xB7 history 0"); }, "the reload");
  t_.pumpAndSettle();
  EXPECT_EQ(value("select target_units::text from public.plan_product_goals where bom_id = "
                  "$1::bigint",
                  {bom}),
            "12.5");
  // Worked out from the exact goal: 12.5 units × 2 parts = 25. The rounded 13 would give 26.
  EXPECT_TRUE(shows("BR-1 \xC2\xB7 buy 25"));

  // Settings: 12.5 shows as 13 and is saved so; a win % that is no number, or days that are no
  // whole number, keep the dialog open with the reasons and save nothing.
  t_.tap(keyed("plan-forecast-settings"));
  t_.pumpAndSettle();
  EXPECT_EQ(fieldText("plan-settings-margin"), "13");
  // Two fields are wrong at once, so both reasons have to appear together and not one after the
  // other.
  t_.enterText(keyed("plan-settings-win"), "many");
  t_.enterText(keyed("plan-settings-safety"), "2.5");
  t_.tap(keyed("plan-settings-save"));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(keyed("plan-settings-save")));
  EXPECT_TRUE(shows("Enter a number."));
  EXPECT_TRUE(shows("Enter a whole number."));
  EXPECT_EQ(fieldText("plan-settings-win"), "many");
  // The margin field already reads 13, so a row with 13 would show that part of the refused form
  // had been saved.
  EXPECT_EQ(value("select count(*)::text from public.plan_settings where organization_id = "
                  "$1::uuid and margin_floor_percent = 13",
                  {org_}),
            "0");
  t_.enterText(keyed("plan-settings-win"), "35");
  t_.enterText(keyed("plan-settings-safety"), "7");
  t_.tap(keyed("plan-settings-save"));
  t_.pumpUntil([&] { return !t_.exists(keyed("plan-settings-save")); }, "the dialog to close");
  waitFor("plan-forecast-buy-only");
  // The dialog closing does not prove that the write has arrived, so the table itself is polled
  // for the new values.
  t_.pumpUntil(
      [&] {
        return value(
                   "select count(*)::text from public.plan_settings where organization_id = "
                   "$1::uuid and safety_days = 7 and margin_floor_percent = 13",
                   {org_}) == "1";
      },
      "the save");
  waitFor("plan-forecast-buy-only");
  // The margin was never typed: its 13 is the rounded 12.5 the dialog opened with, saved along
  // with the two edited fields.
  EXPECT_EQ(value("select margin_floor_percent || ' ' || default_win_percent || ' ' || safety_days "
                  "from public.plan_settings where organization_id = $1::uuid",
                  {org_}),
            "13 35 7");

  // No supplier yet: the RFQ stops with a message.
  t_.tap(keyed("plan-part-" + part));
  t_.pump();
  // The button counts the selected parts, so "RFQ 1" confirms that the tap selected BR-1 before
  // the RFQ is asked for.
  EXPECT_TRUE(shows("RFQ 1"));
  t_.tap(keyed("plan-forecast-rfq"));
  t_.pumpUntil([&] { return shows("Add a supplier first."); }, "the snack bar");
}

}  // namespace
}  // namespace app
