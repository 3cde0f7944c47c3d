// The plan area's forms against the local backend, each number field given "ten", "-1", "0" and
// nothing: what a field allows is stored as typed, anything else is refused under the field with
// the dialog open and nothing stored.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/plan/house_plan_screen.h"
#include "app/plan/plan_hub_screen.h"
#include "app/plan/plan_rfq_detail_screen.h"
#include "app/services/house_plan/house_plan_backend_fixture.h"
#include "app/services/plan/plan_forecast_service.h"
#include "app/services/plan/plan_quote_service.h"
#include "app/services/plan/plan_settings_service.h"
#include "app/services/testing/stored_number.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/form_sweep.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using ui::testing::SavedNumber;
using ui::testing::SweepScreen;

// Wraps a plain string as a widget key, so the helpers below can name a control by the same string
// they pass as the label of a wait.
Finder keyed(const std::string& key) {
  return find::byKey(ValueKey(key));
}

// One window tester serves every form in turn. open puts a fresh app into it, tap and tapText
// drive that app, press ends a case, and stored reads the outcome from the database rather than
// from the screen.
class PlanFormsSweepTest : public testing::HousePlanBackendTest {
 protected:
  PlanFormsSweepTest() : HousePlanBackendTest("plan-sweep") {}

  void SetUp() override {
    HousePlanBackendTest::SetUp();
    // The base set-up may skip the test or fail fatally, and neither leaves this function by
    // itself, so the check stands before any further work.
    if (IsSkipped() || HasFatalFailure()) return;
    // The settings service is a single instance for the whole process, so what it holds would
    // outlive a test. It is told to forget both before and after.
    PlanSettingsService::instance()._forget();
  }
  void TearDown() override {
    PlanSettingsService::instance()._forget();
    HousePlanBackendTest::TearDown();
  }

  // Builds a new router that starts at the given location and shows the app through it. The three
  // routes are the screens that hold the swept forms: the house, the plan hub and the RFQ.
  void open(const std::string& location) {
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"HousePlan", "/plan/house/:houseId",
                    [](BuildContext&, const RouterState& s) -> Widget {
                      return make<HousePlanScreen>(s.pathParameters.at("houseId"));
                    }},
                   {"BaltrunePlan", "/baltrune-plan",
                    [](BuildContext&, const RouterState&) -> Widget {
                      return make<PlanHubScreen>(std::nullopt);
                    }},
                   {"PlanRfq", "/baltrune-plan/rfq",
                    [](BuildContext&, const RouterState& s) -> Widget {
                      // The id is read strictly: at throws when rfqId is not in the location, and
                      // stoll throws when it does not start with a number.
                      return make<PlanRfqDetailScreen>(
                          std::stoll(s.queryParameters.at("rfqId")));
                    }}},
        .initialLocation = location});
    t_.setWindowSize({1000, 1400});
    // The key changes with every call (case-1, case-2 and so on), so the new app is not matched
    // with the one before it and no dialog or typed text carries over.
    t_.pumpWidget(App(
        {.key = ValueKey("case-" + std::to_string(++shown_)),
         .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .localizationsDelegates = AppLocalizations::delegates(),
         .navigatorBuilder = [this](BuildContext&) { return RouterView({.router = router_}); }}));
    t_.pumpAndSettle();
  }
  void openHouse(const std::string& houseId, const std::string& tab) {
    open(HousePlanScreen::pathFor(houseId));
    // This waits for loading to end, not for it to succeed. If the house failed to load, the wait
    // for the tab inside tap is the one that reports it.
    t_.pumpUntil([&] { return !t_.exists(keyed("house-loading")); }, "the house");
    t_.pumpAndSettle();
    tap(tab);
  }
  // Waits for the control first, because it may appear only after a backend read, then scrolls to
  // it, since a tap needs it on screen. The key doubles as the label of the wait.
  void tap(const std::string& key) {
    t_.pumpUntil([&] { return t_.exists(keyed(key)); }, key);
    t_.ensureVisible(keyed(key));
    t_.tap(keyed(key));
    t_.pumpAndSettle();
  }
  // For controls found by their caption. A caption with a count, such as "Selections · 1", also
  // makes the wait hold until the seeded rows have been read.
  void tapText(const std::string& text) {
    t_.pumpUntil([&] { return t_.exists(find::text(text)); }, text);
    t_.ensureVisible(find::text(text));
    t_.tap(find::text(text));
    t_.pumpAndSettle();
  }
  // Looks at every text field in the tree, not just those of one dialog, so a single field with an
  // error text is enough to count as a refusal.
  bool anyError() {
    for (Element* e : t_.findAll(find::byKind("EditableText")))
      if (static_cast<RenderElement*>(e)->propsAs<EditableTextProps>()->decoration.errorText)
        return true;
    return false;
  }
  // Presses a dialog's save and waits for a refusal, or for the dialog to close and `done`.
  void press(const std::string& key, std::function<bool()> done) {
    tap(key);
    // The save button's absence stands for a closed dialog. While the button is there, done is not
    // called, so its query runs only after the dialog has gone. A save that neither shows an error
    // nor meets done leaves the wait unmet.
    t_.pumpUntil([&] { return anyError() || (!t_.exists(keyed(key)) && done()); }, key);
    t_.pumpAndSettle();
  }
  // The column the query reads, when it finds a row.
  std::optional<SavedNumber> stored(const std::string& query,
                                    const std::vector<std::string>& params) {
    return testing::storedNumber(sql(query, params));
  }
  // Sends a one-line request to one supplier and gives back its id as text, ready for SQL
  // parameters and for the location. It also leaves part SW-1 in the organization, which the
  // product line set up later looks up by number.
  std::string requestFor(std::int64_t supplierId) {
    PlanForecastLine l;
    // The forecast line is built by hand, but its part must be a real row, so the part is inserted
    // first and its new id is used.
    l.part.id = std::stoll(value(
        "insert into public.parts (organization_id, part_number, is_active) values ($1::uuid, "
        "'SW-1', true) returning id::text",
        {org_}));
    l.part.partNumber = "SW-1";
    l.part.description = "Part";
    l.suggestedQty = 5;
    // A date in next year's March is still ahead on whatever day the test runs.
    l.needDate = base::DateTime::local(base::DateTime::now().year() + 1, 3, 7);
    std::vector<PlanForecastLine> lines{l};
    return std::to_string(
        supabase::testing::wait(PlanQuoteService::instance().createRfqFromForecast(lines, {supplierId})));
  }

  int shown_ = 0;
  // Declared before the tester, so it is destroyed after it: the app inside the tester reads this
  // member through a captured pointer.
  std::shared_ptr<Router> router_;
  WidgetTester t_;
};

// Each form is described by how to open it on a reset row, how to save it and how to read one
// field back. An empty result from saved means nothing was stored, while a SavedNumber without a
// number means a blank was stored. The lambdas refer to locals of this body, so the sweep has to
// run before it ends.
TEST_F(PlanFormsSweepTest, ThePlanFormsStoreANumberAsTypedOrRefuseItUnderItsField) {
  const auto h = house("Sweep house");
  const std::string& id = h.id;
  sql("update public.houses set job_kind = 'new_build' where id = $1::uuid", {id});

  // Ops: a selection's allowance and actual cost; the save marks it chosen.
  const std::string selection = value(
      "insert into public.house_selections (organization_id, house_id, title) values ($1::uuid, "
      "$2::uuid, 'Cabinets') returning id::text",
      {org_, id});
  // The choice text marks a completed save. open clears it and types "Shaker", so a refused "ten"
  // leaves no matching row and gives an empty result, while a saved blank finds the row with a
  // null in the column.
  const auto chosen = [&](const char* column) {
    return stored(std::string("select ") + column +
                      "::text as v from public.house_selections where id = $1::uuid and "
                      "choice = 'Shaker'",
                  {selection});
  };
  const SweepScreen selectionForm{
      .name = "selection",
      .fields = {"Allowance", "Actual"},
      .open =
          [&]() -> WidgetTester& {
            // The row is reset for every case, or the choice and amounts of the previous one would
            // pass for a new save.
            sql("update public.house_selections set choice = null, allowance = null, "
                "actual_cost = null, status = 'pending' where id = $1::uuid",
                {selection});
            openHouse(id, "house-open-ops");
            tapText("Selections · 1");
            tap("house-selection-" + selection);
            t_.enterText(keyed("house-sel-choice"), "Shaker");
            return t_;
          },
      .save = [&](WidgetTester&) { press("house-sel-save", [&] { return chosen("allowance").has_value(); }); },
      .saved = [&](const std::string& label) {
        return chosen(label == "Allowance" ? "allowance" : "actual_cost");
      }};

  // Ops: the lot's contract price; the save writes the plan name too.
  const SweepScreen lot{
      .name = "lot and contract",
      .fields = {"Contract price"},
      .open =
          [&]() -> WidgetTester& {
            sql("update public.houses set plan_name = null, contract_price = null where id = "
                "$1::uuid",
                {id});
            openHouse(id, "house-open-ops");
            tap("house-lot");
            t_.enterText(keyed("house-lot-plan"), "Aspen");
            return t_;
          },
      .save = [&](WidgetTester&) {
        // Waits on the plan name and not on the price, because a price left blank is a valid save
        // that leaves its column null. The coalesce turns the reset null into an empty text to
        // compare with.
        press("house-lot-save", [&] {
          return value("select coalesce(plan_name, '') from public.houses where id = $1::uuid",
                       {id}) == "Aspen";
        });
      },
      .saved = [&](const std::string&) {
        return stored("select contract_price::text as v from public.houses where id = $1::uuid "
                      "and plan_name = 'Aspen'",
                      {id});
      }};

  // Ops: a change order's amount, a credit taken.
  const auto order = [&] {
    return stored("select amount::text as v from public.house_change_orders where house_id = "
                  "$1::uuid",
                  {id});
  };
  const SweepScreen changeOrder{
      .name = "change order",
      .fields = {"Amount"},
      .open =
          [&]() -> WidgetTester& {
            // Deleting the orders keeps the query above down to the one just added, and keeps the
            // caption at "Change orders · 0", which the next steps wait for.
            sql("delete from public.house_change_orders where house_id = $1::uuid", {id});
            openHouse(id, "house-open-ops");
            tapText("Change orders · 0");
            tap("house-change-add");
            t_.enterText(keyed("house-change-title"), "Upgrade tile");
            return t_;
          },
      .save = [&](WidgetTester&) { press("house-change-save", [&] { return order().has_value(); }); },
      .saved = [&](const std::string&) { return order(); }};

  // Phases: the days slipped, read from how far the phase moved once the dialog closed.
  const std::string phase = value(
      "insert into public.house_phases (house_id, organization_id, title, sort_order, status, "
      "start_date) values ($1::uuid, $2::uuid, 'Demo', 1, 'planned', '2026-06-10') returning "
      "id::text",
      {id, org_});
  const std::string slipLabel = "Days to slip from Demo";
  // Subtracting two dates gives whole days in PostgreSQL: a start moved from 2026-06-10 to
  // 2026-06-13 reads as 3.
  const auto moved = [&] {
    return std::stod(value("select (start_date - date '2026-06-10')::text from "
                           "public.house_phases where id = $1::uuid",
                           {phase}));
  };
  const SweepScreen slip{
      .name = "slip remaining",
      .fields = {slipLabel},
      .open =
          [&]() -> WidgetTester& {
            // Puts the phase back on its first date, since moved measures from that date and slips
            // would otherwise add up over the cases.
            sql("update public.house_phases set start_date = '2026-06-10' where id = $1::uuid",
                {phase});
            openHouse(id, "house-open-phases");
            tap("house-slip");
            return t_;
          },
      .save = [&](WidgetTester&) {
        // The field is read before the press, because it goes away with the dialog. A slip of 0
        // moves no date, so for "0" the dialog's closing has to be enough; other accepted values
        // wait until the date has changed.
        const bool none =
            t_.props<EditableTextProps>(find::descendant(keyed("house-slip-days"),
                                                         find::byKind("EditableText")))
                .text == "0";
        press("house-slip-save", [&] { return none || moved() != 0; });
      },
      .saved = [&](const std::string&) -> std::optional<SavedNumber> {
        // An unmoved date could mean a refusal or a slip of 0. The dialog tells them apart: still
        // open is nothing stored, closed with the same date is a stored 0.
        if (t_.exists(keyed("house-slip-save"))) return std::nullopt;
        return SavedNumber{moved()};
      }};

  // The RFQ's supplier quote: the quote's lead time and freight, its line's quantity and price.
  const std::int64_t steel = std::stoll(
      value("insert into public.supplier (organization_id, supplier_name, supplier_email) values "
            "($1::uuid, 'Steel One', 'sales@steel.example') returning id::text",
            {org_}));
  // Made once and kept for all the quote cases, which delete only its quotes. It must come before
  // the product line below, whose part it creates.
  const std::string rfq = requestFor(steel);
  // The plan hub: a product line's goal; nothing stored is the old goal of 999 kept, a blank
  // removes it.
  const std::string bom = value(
      "insert into public.assembly_boms (organization_id, name) values ($1::uuid, 'Trailer') "
      "returning id::text",
      {org_});
  // The part is found by its number within the organization. The subquery must give one row, so a
  // second SW-1 there would make the insert fail.
  sql("insert into public.assembly_bom_lines (bom_id, part_id, part_number, quantity) values "
      "($1::bigint, (select id from public.parts where part_number = 'SW-1' and "
      "organization_id = $2::uuid), 'SW-1', 2)",
      {bom, org_});
  // 999 is not among the swept values, so finding it again can only mean the old goal was left
  // alone. A refused "ten" leaves 999 and gives an empty result; a saved blank leaves no row and
  // gives a SavedNumber without a number.
  const auto goal = [&]() -> std::optional<SavedNumber> {
    const auto kept = stored("select target_units::text as v from public.plan_product_goals "
                             "where bom_id = $1::bigint",
                             {bom});
    if (!kept) return SavedNumber{};
    if (kept->value == 999) return std::nullopt;
    return kept;
  };
  const SweepScreen goals{
      .name = "product line goal",
      .fields = {"Units to build"},
      .open =
          [&]() -> WidgetTester& {
            // The query in goal names no year, so the line's goals for every year go first,
            // leaving the 999 saved for the current year as the one row it can find.
            sql("delete from public.plan_product_goals where bom_id = $1::bigint", {bom});
            supabase::testing::wait(PlanForecastService::instance().saveProductGoal(std::stoll(bom), 999,
                                                                base::DateTime::now().year()));
            open("/baltrune-plan");
            tap("plan-line-" + bom);
            return t_;
          },
      .save = [&](WidgetTester&) { press("plan-goal-save", [&] { return goal().has_value(); }); },
      .saved = [&](const std::string&) { return goal(); }};

  // The plan hub: the settings, each stored in its column.
  const std::vector<std::pair<std::string, std::string>> columns{
      {"Default win % on open estimates", "default_win_percent"},
      {"Safety days", "safety_days"},
      {"Crew count", "crew_count"},
      {"Hours per person per week", "weekly_capacity_hours"},
      {"Margin floor %", "margin_floor_percent"},
      {"Months before an availability quote", "quote_quiet_months"}};
  // The column name is joined into the query because SQL parameters carry values, not names. It
  // comes from the table above, never from typed text.
  const auto setting = [&](const std::string& label) -> std::optional<SavedNumber> {
    for (const auto& [l, column] : columns)
      if (l == label)
        return stored("select " + column +
                          "::text as v from public.plan_settings where organization_id = $1::uuid",
                      {org_});
    return std::nullopt;
  };
  SweepScreen settings{
      .name = "plan settings",
      .open =
          [&]() -> WidgetTester& {
            // The row is deleted straight in the database, past the service, so the service has to
            // forget its settings before the hub opens and asks for them.
            sql("delete from public.plan_settings where organization_id = $1::uuid", {org_});
            PlanSettingsService::instance()._forget();
            open("/baltrune-plan");
            tap("plan-forecast-settings");
            return t_;
          },
      .save = [&](WidgetTester&) {
        // Any of the columns would do here: the row was deleted on opening, so its presence alone
        // shows that the save went through.
        press("plan-settings-save", [&] { return setting("Crew count").has_value(); });
      },
      .saved = setting};
  // Filled from the table so the two lists cannot drift apart, which is why this form, unlike the
  // others, is not const.
  for (const auto& c : columns) settings.fields.push_back(c.first);

  const auto quote = [&](const std::string& label) -> std::optional<SavedNumber> {
    const std::string q = "(select id from public.plan_quotes where rfq_id = $1::bigint)";
    // With no quote at all the save was refused. This check comes first, so that a quote without
    // lines, handled at the end, is not mistaken for a refusal.
    if (value("select count(*)::text from public.plan_quotes where rfq_id = $1::bigint", {rfq}) ==
        "0")
      return std::nullopt;
    if (label == "Lead time (days)" || label == "Freight")
      return stored(std::string("select ") +
                        (label == "Freight" ? "freight_amount" : "lead_time_days") +
                        "::text as v from public.plan_quotes where rfq_id = $1::bigint",
                    {rfq});
    // An unpriced line is not quoted.
    const auto line = stored(std::string("select ") +
                                 (label == "Quantity" ? "quantity" : "unit_price") +
                                 "::text as v from public.plan_quote_lines where quote_id = " + q,
                             {rfq});
    // A quote with no line counts as a blank that was stored, not as a refusal.
    return line ? line : SavedNumber{};
  };
  const SweepScreen supplierQuote{
      .name = "supplier quote",
      .fields = {"Quantity", "Unit price", "Lead time (days)", "Freight"},
      .open =
          [&]() -> WidgetTester& {
            sql("delete from public.plan_quotes where rfq_id = $1::bigint", {rfq});
            open("/baltrune-plan/rfq?rfqId=" + rfq);
            // The save is taken as done when this text disappears, so it must have been on screen
            // before the dialog opens.
            t_.pumpUntil([&] { return t_.exists(find::text("No quotes yet.")); }, "the RFQ");
            tap("plan-rfq-add-quote");
            // Gives the line a price, so that a case for the quantity has a quoted line to read
            // back.
            t_.enterText(keyed("plan-quote-price-0"), "12.5");
            return t_;
          },
      .save = [&](WidgetTester&) {
        // Its lines are written after the quote: done once the screen lists it.
        press("plan-quote-save", [&] { return !t_.exists(find::text("No quotes yet.")); });
      },
      .saved = quote};

  // EXPECT lets the sweep go on after a form with problems, and the form's name is added to the
  // message. An empty list of problems is a pass.
  for (const SweepScreen* form : std::vector<const SweepScreen*>{&selectionForm, &lot, &changeOrder, &slip, &goals, &settings,
                           &supplierQuote})
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(*form)),
              std::vector<std::string>{})
        << form->name;
}

}  // namespace
}  // namespace app
