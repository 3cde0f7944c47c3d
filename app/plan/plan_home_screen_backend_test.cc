// The houses home and its new-house sheet, headless over the local backend: the empty desk, the
// week button, the flags, the groups, the sheet's homeowner, names and refused amounts, a
// viewer, a failed read with its retry, and the desk kept on screen while it is read again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/backend/sqlite/test_support.h"
#include "app/l10n/app_localizations.h"
#include "app/plan/plan_home_screen.h"
#include "app/plan/plan_screen_test_support.h"
#include "app/services/house_plan/house_plan_backend_fixture.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app::testing {
namespace {

using namespace ui;

Finder keyed(const std::string& key) { return find::byKey(ValueKey(key)); }

// What a route leads to in these tests: a single text to look for, so a tap is shown to navigate
// without building the real destination.
Widget page(const std::string& text) { return Scaffold({.body = Text(text)}); }

// The home runs under a real router in which only "/plan" builds it; the other routes lead to text
// pages, the house one naming its id. A test writes its rows first, calls open(), then finds
// widgets by key and reads their words. Rows added while the app is up show only after the desk is
// read again.
class PlanHomeScreenTest : public HousePlanBackendTest {
 protected:
  PlanHomeScreenTest() : HousePlanBackendTest("plan-home") {}

  // Builds a new router and a new app each time, so a second call in one test gives a fresh first
  // load. It returns once the loading indicator is gone, which a failed read reaches as well as a
  // good one.
  void open(bool embedded = false) {
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"Home", "/", [](BuildContext&, const RouterState&) { return page("Home"); }},
                   {"ZivoZore", "/plan",
                    [embedded](BuildContext&, const RouterState&) -> Widget {
                      // The route may build again after open() has returned, so the flag is
                      // captured by value.
                      return make<PlanHomeScreen>(embedded);
                    }},
                   {"HousePlan", "/plan/house/:houseId",
                    [](BuildContext&, const RouterState& s) -> Widget {
                      return page("House " + s.pathParameters.at("houseId"));
                    }},
                   {"Week", "/plan/week",
                    [](BuildContext&, const RouterState&) { return page("Week screen"); }},
                   {"BuyWeek", "/plan/buy-week",
                    [](BuildContext&, const RouterState&) { return page("Store run screen"); }}},
        .initialLocation = "/plan"});
    t_.setWindowSize({1000, 1400});
    t_.pumpWidget(App(
        {.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
         .themeMode = ThemeMode::system,
         .localizationsDelegates = AppLocalizations::delegates(),
         .navigatorBuilder = [this](BuildContext&) { return RouterView({.router = router_}); }}));
    settle();
  }
  // Waits for the indicator to be absent, not for houses to be present. With no indicator up it
  // passes at once, so it cannot tell when a reload behind a visible desk has ended; waitForReload
  // serves there.
  void settle() {
    t_.pumpUntil([&] { return !t_.exists(keyed("plan-home-loading")); }, "the desk");
    t_.pumpAndSettle();
  }
  bool shows(const std::string& text) { return t_.exists(find::text(text)); }
  // Scrolls the target into view first, as cards and sheet fields can lie below the window's edge.
  // A tap that starts a request needs its own pumpUntil afterwards for the answer.
  void tap(const std::string& key) {
    t_.ensureVisible(keyed(key));
    t_.tap(keyed(key));
    t_.pumpAndSettle();
  }
  // The new text replaces what the input held: the refused amounts are typed one after another and
  // each reads back alone.
  void type(const std::string& key, const std::string& text) {
    t_.enterText(keyed(key), text);
    t_.pump();
  }
  // The key sits on the whole field, so the typed text is taken from the editable part beneath it.
  std::string input(const std::string& key) {
    return t_.props<EditableTextProps>(find::descendant(keyed(key), find::byKind("EditableText")))
        .text;
  }
  // The texts under the key run together without a separator, so a flag card reads "Electrical
  // expiredElm".
  std::string label(const std::string& key) { return planWordsOf(t_, key); }
  // Pumps a single frame and does not settle, so that the test can look at the desk while its new
  // read is still under way.
  void goBack() {
    router_->pop();
    t_.pump();
  }
  // Takes a mark() made before the step that causes the reload, or older reads would satisfy it.
  // It shows that the houses were asked for again; a caller that needs the new content waits for
  // that content too.
  void waitForReload(std::size_t from) {
    t_.pumpUntil([&] { return requests(from, "GET", "houses?") > 0; }, "the reload");
    t_.pumpAndSettle();
  }
  // The start date is written as the end date too, so a dated phase lasts one day. An empty date
  // or reason becomes null, which leaves the phase undated or not blocked.
  void phase(const std::string& houseId, const std::string& title, const std::string& status,
             const std::string& start = "", const std::string& blocked = "") {
    sql("insert into public.house_phases (house_id, organization_id, title, status, start_date, "
        "end_date, blocked_reason) values ($1::uuid, $2::uuid, $3, $4, nullif($5, '')::date, "
        "nullif($5, '')::date, nullif($6, ''))",
        {houseId, org_, title, status, start, blocked});
  }
  void community(const std::string& houseId, const std::string& name) {
    sql("update public.houses set community = $2 where id = $1::uuid", {houseId, name});
  }
  // The column is pasted into the statement, so it can carry a cast: "rehab_budget::float8" makes
  // the amount read "45000" whatever decimals are stored. Pass only literals from the tests here;
  // the name is bound as a parameter and has to match one house of the organization.
  std::string houseColumn(const std::string& name, const std::string& column) {
    return value("select " + column +
                     "::text from public.houses where organization_id = $1::uuid and name = $2",
                 {org_, name});
  }
  void picture(const std::string& name) { writePlanPictures(t_, "plan-home-" + name); }

  // Members are destroyed in reverse order, so this one outlives the tester and the widgets it
  // holds.
  ManagedDatabase db_;
  WidgetTester t_;
  // The app's navigator builder reads this at each build and goBack() pops it, so open() has to
  // set it before pumping the app.
  std::shared_ptr<Router> router_;
};

TEST_F(PlanHomeScreenTest, AnEmptyDeskOffersTheFirstHouseAndTheDraftSheet) {
  open();
  EXPECT_TRUE(shows("Site · Plan houses"));
  EXPECT_TRUE(shows("Plan here. The crew runs it here."));
  EXPECT_EQ(label("plan-home-first"), "Add the first house");
  // Without houses there is no week to open, so the button is left out.
  EXPECT_FALSE(t_.exists(keyed("plan-home-week")));
  picture("empty");

  tap("plan-home-draft-notes");
  EXPECT_TRUE(shows("Draft with Baltrune"));
  // Opening the draft sheet writes nothing. Counting from 0 takes in the desk's own load as well.
  EXPECT_EQ(requests(0, "POST", ""), 0u);
}

// The title and the back button go with the top bar, while the button that adds a house has to
// stay reachable inside the tab.
TEST_F(PlanHomeScreenTest, EmbeddedThereIsNoTopBar) {
  open(/*embedded=*/true);
  EXPECT_FALSE(shows("Site · Plan houses"));
  EXPECT_FALSE(t_.exists(keyed("plan-home-back")));
  EXPECT_TRUE(t_.exists(keyed("plan-home-add")));
}

// One desk carries it all: Oak, Elm and Ash have two flags each, six in total and so under the
// limit of eight, and Fir has neither a flag nor a community.
TEST_F(PlanHomeScreenTest, TheDeskShowsFlagsAndCommunitiesAndReloadsOnReturn) {
  const auto oak = house("Oak");
  const auto elm = house("Elm");
  const auto ash = house("Ash");
  const auto fir = house("Fir");
  community(oak.id, "Cedar");
  community(elm.id, "Aspen");
  community(ash.id, "birch");
  // Oak's only cost is the 1500 set on its Demo phase below, so it stands 1500 - 1000 = 500 over,
  // the "$500" of its flag.
  sql("update public.houses set rehab_budget = 1000 where id = $1::uuid", {oak.id});
  // Days of this process's clock, which the desk counts by.
  const std::string past = HousePlanService::dateText(house_day::addDays(house_day::today(), -3));
  sql("update public.houses set co_date = $2::date where id = $1::uuid", {elm.id, past});
  // A blocked reason is enough for a flag, though the status is still "planned". With no dates the
  // phase falls in no week, which is why the week button first shows no count.
  phase(oak.id, "Framing", "planned", "", "waiting on trusses");
  // The done phase of Oak's two, for the "50% · 1/2 phases done" below.
  phase(oak.id, "Demo", "done");
  sql("update public.house_phases set actual_cost = 1500 where house_id = $1::uuid and title = "
      "'Demo'",
      {oak.id});
  sql("insert into public.house_punches (house_id, title) values ($1::uuid, 'Caulk')", {elm.id});
  sql("insert into public.house_permits (house_id, title, status) values ($1::uuid, "
      "'Electrical', 'expired')",
      {elm.id});
  sql("insert into public.house_inspections (house_id, title, status) values ($1::uuid, "
      "'Rough framing', 'failed')",
      {ash.id});
  sql("insert into public.house_draws (house_id, title, status, due_date) values ($1::uuid, "
      "'Draw 1', 'requested', $2::date)",
      {ash.id, past});
  open();

  EXPECT_EQ(label("plan-home-week"), "This week");
  EXPECT_TRUE(shows("Needs you"));
  // Each flag card: its message, then its house.
  std::string flags;
  // Walks the indexes from 0 to the first missing key, so the cards have to be numbered without
  // gaps. The cards are then searched for in the joined text, which leaves their order open.
  for (int i = 0; t_.exists(keyed("plan-flag-" + std::to_string(i))); ++i)
    flags += label("plan-flag-" + std::to_string(i)) + "\n";
  // One of each kind: blocked, budget, punch, permit, inspection, draw.
  for (const char* card : {"Framing: waiting on trussesOak\n", "Over budget $500Oak\n",
                           "1 warranty punch openElm\n", "Electrical expiredElm\n",
                           "Rough framing failedAsh\n", "Draw 1 is past dueAsh\n"})
    EXPECT_NE(flags.find(card), std::string::npos)
        << card << " in\n" << flags << ::testing::PrintToString(debug_);

  // Aspen, birch, Cedar, then the house without a community.
  const auto top = [&](const Finder& f) {
    t_.ensureVisible(f);
    return globalRectOf(t_.findOne(f))->top;
  };
  const auto card = [&](const HouseRecord& h) { return top(keyed("plan-house-" + h.id)); };
  // Compared byte by byte, "birch" would follow "Cedar", because capitals sort before small
  // letters. Ash standing above Oak shows that the order ignores case.
  EXPECT_LT(card(elm), card(ash));
  EXPECT_LT(card(ash), card(oak));
  EXPECT_LT(card(oak), top(find::text("Other houses")));
  EXPECT_LT(top(find::text("Other houses")), card(fir));
  EXPECT_EQ(label("plan-house-" + oak.id + "-progress-text"), "50% · 1/2 phases done");
  EXPECT_EQ(label("plan-house-" + fir.id + "-progress-text"), "No phases yet");
  // The bars' track follows the theme, as the house screen's does: no light strip in dark.
  for (Brightness b : {Brightness::dark, Brightness::light}) {
    // The app was opened with the system theme mode, so the tester's brightness switches the tree
    // already on screen, without a new open().
    t_.setBrightness(b);
    t_.pump();
    EXPECT_EQ(t_.props<ProgressProps>(keyed("plan-house-" + oak.id + "-progress")).backgroundColor,
              WexloomTheme::forBrightness(b).alternate());
  }
  picture("desk");

  // A phase this week counts on the button once the home is back from the house.
  phase(fir.id, "Paint", "planned", HousePlanService::dateText(house_day::today()));
  tap("plan-house-" + fir.id);
  EXPECT_TRUE(shows("House " + fir.id));
  // Taken after the house page is up and before going back, so the first load does not count as
  // the reload.
  const std::size_t from = mark();
  goBack();
  // The desk stays on screen while it is read again.
  EXPECT_FALSE(t_.exists(keyed("plan-home-loading")));
  EXPECT_TRUE(t_.exists(keyed("plan-house-" + oak.id)));
  waitForReload(from);
  // The request alone does not prove that its answer was drawn, so the label is waited for. Fir's
  // one phase is dated today, hence the 1.
  t_.pumpUntil([&] { return label("plan-home-week") == "This week · 1"; }, "the week counted");

  // Which flag comes first is left open: any of the three flagged houses will do, but Fir, which
  // has none, would fail.
  tap("plan-flag-0");
  EXPECT_TRUE(shows("House " + oak.id) || shows("House " + elm.id) || shows("House " + ash.id));
}

// Ten blocked phases give ten candidates for a flag. Indexes start at 0, so with a limit of eight
// the last card is "plan-flag-7".
TEST_F(PlanHomeScreenTest, AtMostEightFlagsAreShown) {
  const auto oak = house("Oak");
  for (int i = 0; i < 10; ++i)
    phase(oak.id, "Phase " + std::to_string(i), "planned", "", "rain");
  open();
  EXPECT_TRUE(t_.exists(keyed("plan-flag-7")));
  EXPECT_FALSE(t_.exists(keyed("plan-flag-8")));
}

TEST_F(PlanHomeScreenTest, AFailedReadSaysSoAndRetries) {
  failNext("GET", "houses?", 500, "XX000");
  open();
  EXPECT_TRUE(t_.exists(find::textContaining("Could not load the houses.\n")));
  // A failed read must not pass for an empty desk, which would tell an owner with houses that
  // there are none.
  EXPECT_FALSE(shows("Plan here. The crew runs it here."));
  // Added only after the failure, so seeing Oak proves that the retry read the houses again.
  house("Oak");
  tap("plan-home-retry");
  settle();
  EXPECT_TRUE(shows("Oak"));

  // The phase counts, read beside the desk's own reads, fail the desk as the house rows do.
  auto left = std::make_shared<int>(1);
  // The rule stays installed for the rest of the test, so the shared counter limits it to one
  // refusal. Requests it returns nothing for go on to the backend.
  proxy_->intercept = [left](const ProxyRequest& r) -> std::optional<ProxyAnswer> {
    // The desk reads the phases in more than one way. The encoded select list, id, house_id and
    // status with %2C for each comma, picks out the count read alone.
    if (*left > 0 && r.method == "GET" && r.target.starts_with("/rest/v1/house_phases?") &&
        r.target.find("select=id%2Chouse_id%2Cstatus") != std::string::npos) {
      // Spent before answering, so the same read made by the retry passes.
      --*left;
      return ProxyAnswer{500, R"({"code":"XX000","message":"played XX000"})"};
    }
    return std::nullopt;
  };
  // A new app makes a first load again; a desk already loaded would stay on screen during a
  // reload.
  open();
  // Guards the check itself: if the read's select list changed, the rule would match nothing and
  // no failure would have been played.
  EXPECT_EQ(*left, 0) << "the count read was made";
  EXPECT_TRUE(t_.exists(find::textContaining("Could not load the houses.\n")));
  tap("plan-home-retry");
  settle();
  EXPECT_TRUE(shows("Oak"));
}

// One form goes the whole way: the homeowner fills the address, bad amounts are refused, the kind
// changes, and the saved row is compared column by column.
TEST_F(PlanHomeScreenTest, TheNewHouseSheetTakesTheHomeownerAndRefusesABadAmount) {
  const std::string clientId = value(
      "insert into public.clients (organization_id, client_id, first_name, last_name, street, "
      "city, state, zip) values ($1::uuid, 'cli_' || substr(md5(random()::text), 1, 12), 'Ada', "
      "'Byron', '12 Oak St', 'Austin', 'TX', '78701') returning client_id",
      {org_});
  open();
  tap("plan-home-first");
  EXPECT_TRUE(shows("New house"));
  EXPECT_TRUE(shows("Buyer (optional)"));
  // The labels follow the kind of house: the same budget input is called "Rehab budget" once the
  // form is switched to a flip below.
  EXPECT_TRUE(shows("Construction budget (optional)"));

  tap("new-house-homeowner");
  // The picker fetches its clients after it opens, so the row has to be waited for.
  t_.pumpUntil([&] { return t_.exists(keyed("homeowner-" + clientId)); }, "the clients");
  tap("homeowner-" + clientId);
  EXPECT_TRUE(shows("Ada Byron"));
  // The blank name is filled with the client's street, city, state and zip joined by commas, and
  // the house is later found under that name.
  EXPECT_EQ(input("new-house-name"), "12 Oak St, Austin, TX, 78701");
  EXPECT_EQ(input("new-house-street"), "12 Oak St");
  EXPECT_EQ(input("new-house-city"), "Austin");
  EXPECT_EQ(input("new-house-zip"), "78701");
  picture("new-house-sheet");

  type("new-house-community", "Aspen Ridge");
  const std::size_t from = mark();
  // Two decimal points, no digits at all, and a negative amount.
  for (const std::string typed : {"1.2.3", "abc", "-500"}) {
    type("new-house-budget", typed);
    tap("new-house-save");
    EXPECT_EQ(label("new-house-error"), "Enter an amount like 1250.50.") << typed;
    // The refused text stays in the input, so it can be corrected instead of typed again.
    EXPECT_EQ(input("new-house-budget"), typed);
  }
  // The amount is checked before anything is sent, so none of the three saves reached the backend.
  EXPECT_EQ(requests(from, "POST", "houses"), 0u);
  EXPECT_EQ(input("new-house-community"), "Aspen Ridge");

  // Switching to a flip hides the community but keeps and saves it.
  t_.tap(find::text("Flip"));
  t_.pumpAndSettle();
  EXPECT_TRUE(shows("Rehab budget (optional)"));
  EXPECT_FALSE(t_.exists(keyed("new-house-community")));
  // The dollar sign and the thousands comma are accepted and dropped: "$45,000" is stored as
  // 45000.
  type("new-house-budget", "$45,000");
  tap("new-house-save");
  // Saving leads straight to the new house's page. Its text has to hold the id the database gave
  // the row, so this checks the save and the navigation together.
  t_.pumpUntil([&] { return shows("House " + houseColumn("12 Oak St, Austin, TX, 78701", "id")); },
               "the new house");
  const std::string name = "12 Oak St, Austin, TX, 78701";
  EXPECT_EQ(houseColumn(name, "rehab_budget::float8"), "45000");
  EXPECT_EQ(houseColumn(name, "client_id"), clientId);
  EXPECT_EQ(houseColumn(name, "community"), "Aspen Ridge");
  EXPECT_EQ(houseColumn(name, "job_kind"), "flip");
  // The form has no input for the status; a new house starts in planning.
  EXPECT_EQ(houseColumn(name, "status"), "planning");
}

// The name is never typed, and the first save is made to fail. The second sends what the form
// still holds, so the stored row shows that nothing was lost in between.
TEST_F(PlanHomeScreenTest, ABlankFormMakesANewHouseAndAFailedSaveKeepsTheInputs) {
  open();
  tap("plan-home-first");
  type("new-house-lot", "12");
  type("new-house-community", "Aspen");
  failNext("POST", "houses", 500, "XX000");
  tap("new-house-save");
  t_.pumpUntil([&] { return t_.exists(keyed("new-house-error")); }, "the error");
  // The backend's own message is part of the error, not just a general sentence.
  EXPECT_NE(label("new-house-error").find("played XX000"), std::string::npos)
      << label("new-house-error");
  EXPECT_EQ(input("new-house-lot"), "12");
  // The button has its label back after the failure, so the save can be pressed again.
  EXPECT_EQ(label("new-house-save"), "Create house");
  tap("new-house-save");
  t_.pumpUntil([&] { return !t_.exists(keyed("new-house-save")); }, "the sheet closed");
  // Finding the row by this name is itself a check: a blank name with "Aspen" and "12" becomes
  // "Aspen Lot 12".
  EXPECT_EQ(houseColumn("Aspen Lot 12", "lot_number"), "12");
}

TEST_F(PlanHomeScreenTest, AViewerOpensNoSheet) {
  // The role changes before open(), so the desk is loaded as the technician.
  actAs("technician");
  open();
  const std::string denied = "Editing houses requires permission from an admin for your group.";
  for (const std::string key : {"plan-home-first", "plan-home-draft-notes", "plan-home-add"}) {
    // All three buttons give the same message, so the bar of the previous round is cleared first.
    // Otherwise its text could answer for a button that said nothing.
    ScaffoldMessenger::of(t_.findOne(keyed("plan-home-add"))).clearSnackBars();
    t_.pumpAndSettle();
    tap(key);
    EXPECT_EQ(t_.snackBarText(), denied) << key;
    EXPECT_FALSE(t_.exists(keyed("new-house-save"))) << key;
    EXPECT_FALSE(t_.exists(keyed("house-draft-submit"))) << key;
  }
}

}  // namespace
}  // namespace app::testing
