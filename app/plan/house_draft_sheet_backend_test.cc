// The draft sheet, opened from the houses home, headless over the local backend and its drafting
// stand-in: short notes, the busy labels, the review lines, creating and opening the house, the
// agent's refusals, an agent that does not answer, and a house whose later writes failed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/backend/sqlite/test_support.h"
#include "app/l10n/app_localizations.h"
#include "app/plan/house_draft_sheet.h"
#include "app/plan/plan_home_screen.h"
#include "app/plan/plan_screen_test_support.h"
#include "app/services/house_plan/house_plan_backend_fixture.h"
#include "app/wexloom/wexloom_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app::testing {
namespace {

using namespace ui;

// Compared with starts_with, so a query string after the path does not matter.
constexpr const char* kAgent = "/functions/v1/house-draft-agent";

Finder keyed(const std::string& key) {
  return find::byKey(ValueKey(key));
}

Widget page(const std::string& text) {
  return Scaffold({.body = Text(text)});
}

// The houses home and a bare house page behind a real router, with the app's requests passing
// through proxy_. An opened house shows up as the text "House " followed by its id, which is how
// the tests read what the sheet handed back.
class HouseDraftSheetTest : public HousePlanBackendTest {
 protected:
  HouseDraftSheetTest() : HousePlanBackendTest("draft-sheet") {}

  void SetUp() override {
    HousePlanBackendTest::SetUp();
    // A skip or a fatal failure in the base SetUp() ends only that function, so it is checked here
    // before the app is pumped over a backend that may be missing.
    if (IsSkipped() || HasFatalFailure()) return;
    router_ = std::make_shared<Router>(
        RouterConfig{.routes = {{"ZivoZore", "/plan",
                                 [](BuildContext&, const RouterState&) -> Widget {
                                   return make<PlanHomeScreen>(false);
                                 }},
                                {"HousePlan", "/plan/house/:houseId",
                                 [](BuildContext&, const RouterState& s) -> Widget {
                                   return page("House " + s.pathParameters.at("houseId"));
                                 }}},
                     .initialLocation = "/plan"});
    t_.setWindowSize({900, 1400});
    t_.pumpWidget(App(
        {.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
         .themeMode = ThemeMode::system,
         .localizationsDelegates = AppLocalizations::delegates(),
         .navigatorBuilder = [this](BuildContext&) { return RouterView({.router = router_}); }}));
    settleDesk();
  }

  void settleDesk() {
    t_.pumpUntil([&] { return !t_.exists(keyed("plan-home-loading")); }, "the desk");
    t_.pumpAndSettle();
  }
  // From the empty desk's "Draft from walkthrough notes", else the quick row's "Draft with AI".
  void openSheet() {
    tap(t_.exists(keyed("plan-home-draft-notes")) ? "plan-home-draft-notes" : "plan-home-draft");
    // A failed ASSERT leaves this helper only; the calling test runs on.
    ASSERT_TRUE(t_.exists(keyed("house-draft-submit")));
  }
  bool shows(const std::string& text) { return t_.exists(find::text(text)); }
  void tap(const std::string& key) {
    t_.ensureVisible(keyed(key));
    t_.tap(keyed(key));
    t_.pumpAndSettle();
  }
  bool enabled(const std::string& key) { return t_.props<ButtonProps>(keyed(key)).enabled; }
  std::string label(const std::string& key) { return planWordsOf(t_, key); }
  void notes(const std::string& text) {
    t_.enterText(keyed("house-draft-notes"), text);
    t_.pump();
  }
  // Drafts with these notes and waits for the review or the error line.
  void draft(const std::string& text) {
    notes(text);
    tap("house-draft-submit");
    // The submit button is disabled while the request is out, so its return to enabled marks the
    // end, for a draft and a refusal alike. That does not work once a house is unfinished, as the
    // button then stays disabled.
    t_.pumpUntil([&] { return enabled("house-draft-submit"); }, "the draft");
  }
  // `from` is an index into seen(): take its size before an action to count only the requests that
  // follow.
  std::size_t agentCalls(std::size_t from = 0) {
    std::size_t n = 0;
    for (std::size_t i = from; i < proxy_->seen().size(); ++i)
      if (proxy_->seen()[i].target.starts_with(kAgent)) ++n;
    return n;
  }
  base::Json lastAgentBody() {
    for (auto it = proxy_->seen().rbegin(); it != proxy_->seen().rend(); ++it)
      if (it->target.starts_with(kAgent)) return base::Json::parse(it->body);
    return nullptr;
  }
  // The agent answers with this body from now on (the stand-in itself when none).
  void answer(std::optional<std::string> body) {
    if (!body) {
      proxy_->intercept = nullptr;
      return;
    }
    // The body is copied into the lambda, which the proxy keeps after this call. Other paths get
    // nullopt and go on to the backend.
    proxy_->intercept = [body = *body](const ProxyRequest& r) -> std::optional<ProxyAnswer> {
      if (r.target.starts_with(kAgent)) return ProxyAnswer{200, body};
      return std::nullopt;
    };
  }
  // Draft requests wait in the proxy until released.
  void holdDrafts(bool hold) {
    // Setting this to false only lets new requests through; those already held wait for
    // releaseHeld().
    proxy_->policy = [hold](const ProxyRequest& r) {
      return hold && r.target.starts_with(kAgent) ? FaultProxy::Step::kHold
                                                  : FaultProxy::Step::kForward;
    };
  }
  // Lets the held draft through and waits until its answer has reached the device.
  void releaseDraftAndWait() {
    auto answered = std::make_shared<bool>(false);
    proxy_->rewrite = [answered](const ProxyRequest& r, ProxyAnswer&) {
      if (r.target.starts_with(kAgent)) *answered = true;
    };
    proxy_->releaseHeld();
    t_.pumpUntil([&] { return *answered; }, "the late answer");
    // The proxy has seen the answer, but the app still has to read it. The condition turns true on
    // its 201st check, which gives the app that many more rounds.
    int spins = 0;
    t_.pumpUntil([&] { return ++spins > 200; }, "the answer delivered");
    proxy_->rewrite = nullptr;
  }
  // The sheet's own error line for a partly written house begins with "House " as well, so the
  // text alone would match too early; the submit button must also be gone.
  void waitForHouse() {
    t_.pumpUntil(
        [&] {
          return t_.exists(find::textContaining("House ")) &&
                 !t_.exists(keyed("house-draft-submit"));
        },
        "the house opened");
  }
  std::string houseIdNamed(const std::string& name) {
    // Gives the ids of the houses with this name joined by commas, and an empty string for none. A
    // comparison with one id therefore also proves that there is no second house.
    return value(
        "select coalesce(string_agg(id::text, ','), '') from public.houses where "
        "organization_id = $1::uuid and name = $2",
        {org_, name});
  }
  // "title|start|end|budget" per phase in sort order.
  std::string phasesOf(const std::string& houseId) {
    // Joining with || gives null as soon as one part is null, and string_agg skips nulls, so each
    // nullable column is coalesced to keep its phase in the list. A phase without a budget ends in
    // a bare bar: "Trim|2025-03-07|2025-03-08|".
    return value(
        "select coalesce(string_agg(title || '|' || coalesce(start_date::text, '') || "
        "'|' || coalesce(end_date::text, '') || '|' || coalesce(budget::float8::text, "
        "''), ';' order by sort_order), '') from public.house_phases where house_id = "
        "$1::uuid",
        {houseId});
  }
  void picture(const std::string& name) { writePlanPictures(t_, "house-draft-sheet-" + name); }

  // Members are destroyed in reverse order, so the router and the widget tester go before db_.
  ManagedDatabase db_;
  WidgetTester t_;
  std::shared_ptr<Router> router_;
};

TEST_F(HouseDraftSheetTest, NotesUnderEightCharactersAreRefusedBeforeAnyRequest) {
  openSheet();
  EXPECT_TRUE(shows("Draft with Baltrune"));
  EXPECT_TRUE(
      shows("Type or use the keyboard mic on your phone. Baltrune drafts the house. You "
            "accept. It never sends to crew."));
  const HouseDay today = house_day::today();
  EXPECT_EQ(label("house-draft-start"), "Start " + dateTimeFormat("yMMMd", today));
  EXPECT_EQ(label("house-draft-submit"), "Draft house");
  EXPECT_FALSE(t_.exists(keyed("house-draft-review")));
  picture("empty");

  answer(R"({"draft":{"name":"Oak"}})");
  // The limit counts characters after trimming. "  1234567  " leaves 7. "café 12" is 7 characters
  // but 8 bytes in UTF-8, so a byte count would let it through. " 12345678 " leaves 8 and is sent
  // without its spaces.
  struct Case {
    const char* notes;
    bool sent;
  } cases[] = {{"  1234567  ", false}, {"café 12", false}, {" 12345678 ", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notes);
    const std::size_t from = proxy_->seen().size();
    draft(c.notes);
    EXPECT_EQ(agentCalls(from), c.sent ? 1u : 0u);
    if (c.sent) {
      // The error of the case before is gone, because a new request clears it first.
      EXPECT_FALSE(t_.exists(keyed("house-draft-error")));
      EXPECT_EQ(lastAgentBody().dump(),
                base::Json({{"text", "12345678"},
                            {"organization_id", org_},
                            {"job_kind", "flip"},
                            {"start_date", HousePlanService::dateText(today)}})
                    .dump());
    } else {
      EXPECT_EQ(label("house-draft-error"), "Bad state: Tell Baltrune about the house first.");
    }
  }
}

TEST_F(HouseDraftSheetTest, TheReviewShowsTheDraftAndCreatingMakesAndOpensTheHouse) {
  openSheet();
  // "Build" asks for a new build; the house takes the kind the agent drafted.
  t_.tap(find::text("Build"));
  t_.pumpAndSettle();
  // The price comes as the text "$1,200.50" and must be read as 1200.5. Trim has no budget, so the
  // review line and the stored phase must do without one.
  answer(R"({"draft":{"name":"12 Oak Lane","job_kind":"renovation","street":"12 Oak Lane",
      "start_date":"2025-03-03","rehab_budget":45000,"contract_price":"$1,200.50","model":"rules",
      "notes":"Vacant since spring.","warnings":["Check the roof."],
      "phases":[{"title":"Demo","days":1,"budget":1200.5},{"title":"Paint","days":3,"budget":1200},
                {"title":"Trim","days":2}],
      "buy_items":[{"title":"Tile","quantity":4,"store":"Depot","estimated_cost":80}]}})");
  draft("Remodel the ranch at 12 Oak Lane");
  EXPECT_EQ(lastAgentBody()["job_kind"], "new_build");
  // Whole amounts print without cents, others with two digits: 45000 gives $45000 and 1200.5 gives
  // $1200.50.
  EXPECT_EQ(label("house-draft-summary"),
            "12 Oak Lane · Typical renovation · Rehab $45000 · Contract $1200.50 · Model rules");
  EXPECT_EQ(label("house-draft-notes-text"), "Vacant since spring.");
  EXPECT_EQ(label("house-draft-warning-0"), "Check the roof.");
  // label() runs the title and the line below it together, hence "Demo1 day".
  EXPECT_EQ(label("house-draft-phase-0"), "Demo1 day · $1200.50");
  EXPECT_EQ(label("house-draft-phase-1"), "Paint3 days · $1200");
  EXPECT_EQ(label("house-draft-phase-2"), "Trim2 days");
  EXPECT_FALSE(t_.exists(keyed("house-draft-template")));
  EXPECT_EQ(label("house-draft-buy-0"), "• Tile");
  EXPECT_EQ(label("house-draft-create"), "Create house (not sent to crew)");
  picture("review");

  tap("house-draft-create");
  waitForHouse();
  const std::string id = houseIdNamed("12 Oak Lane");
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(shows("House " + id));
  EXPECT_EQ(value("select job_kind || '|' || status || '|' || rehab_budget::float8::text || '|' "
                  "|| contract_price::float8::text || '|' || notes || '|' || street from "
                  "public.houses where id = $1::uuid",
                  {id}),
            "renovation|planning|45000|1200.5|Vacant since spring.|12 Oak Lane");
  // Phases follow each other without gaps, and a phase ends on its start plus days minus 1. From
  // 2025-03-03, Demo takes 1 day and ends the same day, Paint takes the 4th to the 6th, Trim the
  // 7th and 8th. The 8th is a Saturday, so weekends count like other days.
  EXPECT_EQ(phasesOf(id),
            "Demo|2025-03-03|2025-03-03|1200.5;Paint|2025-03-04|2025-03-06|1200;"
            "Trim|2025-03-07|2025-03-08|");
  EXPECT_EQ(value("select title || '|' || quantity::float8::text || '|' || store || '|' || "
                  "estimated_cost::float8::text from public.house_buy_items where house_id = "
                  "$1::uuid",
                  {id}),
            "Tile|4|Depot|80");
  // Creating from a draft leaves no row in the jobs table, which is what "not sent to crew" on the
  // button is held to.
  EXPECT_EQ(
      value("select count(*)::text from public.jobs where organization_id = $1::uuid", {org_}),
      "0");
}

TEST_F(HouseDraftSheetTest, ADraftWithoutPhasesGetsTheTemplateAndKeepsItsOwnStartDate) {
  const HouseDay today = house_day::today();
  // The 15th exists in every month, and December rolls over: 2025-12-20 gives 2026-01-15. It lies
  // at most 45 days ahead, well inside the picker's 540.
  const HouseDay picked = today.month() == 12 ? house_day::of(today.year() + 1, 1, 15)
                                              : house_day::of(today.year(), today.month() + 1, 15);
  struct Case {
    const char* name;
    const char* draft;
    // The start expected for the first phase: Ash keeps the date in its draft, Fir has none and
    // takes the picked one.
    std::string firstStart;
  } cases[] = {
      {"Ash", R"({"draft":{"name":"Ash","start_date":"2026-02-02"}})", "2026-02-02"},
      {"Fir", R"({"draft":{"name":"Fir"}})", HousePlanService::dateText(picked)},
  };
  const auto& flip = HousePlanTemplate::byId("flip");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round opens a new sheet, whose start is today again, so one step of the calendar below
    // reaches the next month.
    openSheet();
    answer(c.draft);
    draft("Vacant flip, demo kitchen");
    EXPECT_EQ(label("house-draft-summary"), std::string(c.name) + " · Typical flip");
    EXPECT_EQ(label("house-draft-template"), "Typical flip phases will be laid out.");
    EXPECT_FALSE(t_.exists(keyed("house-draft-phase-0")));

    // A start picked after the draft: the next month's 15th.
    tap("house-draft-start");
    t_.tap(find::icon(Icons::chevron_right.codePoint));
    t_.tap(find::text("15"));
    t_.tap(find::text("OK"));
    t_.pumpAndSettle();
    EXPECT_EQ(label("house-draft-start"), "Start " + dateTimeFormat("yMMMd", picked));
    EXPECT_EQ(label("house-draft-summary"), std::string(c.name) + " · Typical flip");

    tap("house-draft-create");
    waitForHouse();
    const std::string id = houseIdNamed(c.name);
    const std::string phases = phasesOf(id);
    EXPECT_TRUE(phases.starts_with(flip.phases.front().title + "|" + c.firstStart)) << phases;
    EXPECT_EQ(count("house_phases", id), static_cast<int>(flip.phases.size()));
    router_->pop();
    settleDesk();
    // The next round's openSheet() looks for the empty desk's button first, which must have given
    // way to the quick row by then.
    t_.pumpUntil([&] { return t_.exists(keyed("plan-house-" + id)); }, "the desk reloaded");
  }
}

TEST_F(HouseDraftSheetTest, TheBusyLabelsOfAFirstAndASecondDraft) {
  openSheet();
  holdDrafts(true);
  notes("Flip the ranch at 12 Oak Lane");
  t_.tap(keyed("house-draft-submit"));
  // The held request keeps the sheet busy, so the labels can be read without racing the answer.
  t_.pumpUntil([&] { return proxy_->heldCount() == 1; }, "the first request");
  EXPECT_EQ(label("house-draft-submit"), "Drafting…");
  EXPECT_FALSE(enabled("house-draft-submit"));
  holdDrafts(false);
  proxy_->releaseHeld();
  t_.pumpUntil([&] { return t_.exists(keyed("house-draft-review")); }, "the first draft");
  EXPECT_EQ(label("house-draft-summary").substr(0, 11), "12 Oak Lane");

  holdDrafts(true);
  notes("Flip the bungalow at 9 Elm Street");
  t_.tap(keyed("house-draft-submit"));
  t_.pumpUntil([&] { return proxy_->heldCount() == 1; }, "the second request");
  // With a draft under review, the wait moves to the create button; the submit button keeps its
  // label and is only disabled.
  EXPECT_EQ(label("house-draft-submit"), "Draft house");
  EXPECT_FALSE(enabled("house-draft-submit"));
  EXPECT_EQ(label("house-draft-create"), "Creating…");
  EXPECT_FALSE(enabled("house-draft-create"));
  holdDrafts(false);
  proxy_->releaseHeld();
  t_.pumpUntil([&] { return enabled("house-draft-create"); }, "the second draft");
  // The new draft replaces the first.
  EXPECT_EQ(label("house-draft-summary").substr(0, 13), "9 Elm Street ");
  EXPECT_EQ(label("house-draft-create"), "Create house (not sent to crew)");
}

TEST_F(HouseDraftSheetTest, ARefusalKeepsTheLastDraftAndAnAnswerAfterTheLimitChangesNothing) {
  openSheet();
  answer(R"({"draft":{"name":"Oak"}})");
  draft("Flip at 12 Oak Lane");
  ASSERT_EQ(label("house-draft-summary"), "Oak · Typical flip");

  answer(R"({"error":"Model busy"})");
  draft("Flip at 12 Oak Lane, again");
  EXPECT_EQ(label("house-draft-error"), "Bad state: Model busy");
  EXPECT_EQ(label("house-draft-summary"), "Oak · Typical flip");

  // No answer within the limit: the sheet says so, and the late answer is dropped.
  answer(std::nullopt);
  holdDrafts(true);
  notes("Flip the bungalow at 9 Elm Street");
  t_.tap(keyed("house-draft-submit"));
  t_.pumpUntil([&] { return proxy_->heldCount() == 1; }, "the request");
  // 59 seconds pass without an error, then 2 more cross the 60-second limit.
  t_.pump(kHouseDraftAgentLimit - std::chrono::seconds(1));
  EXPECT_FALSE(t_.exists(keyed("house-draft-error")));
  t_.pump(std::chrono::seconds(2));
  t_.pumpAndSettle();
  EXPECT_EQ(label("house-draft-error"), "The draft agent did not answer. Try again.");
  EXPECT_TRUE(enabled("house-draft-submit"));
  holdDrafts(false);
  // The answer to the timed-out request arrives only now; the old draft and the error line must
  // both survive it.
  releaseDraftAndWait();
  t_.pumpAndSettle();
  EXPECT_EQ(label("house-draft-summary"), "Oak · Typical flip");
  EXPECT_EQ(label("house-draft-error"), "The draft agent did not answer. Try again.");

  // A sheet closed while it waits: the answer arriving later changes nothing.
  holdDrafts(true);
  t_.tap(keyed("house-draft-submit"));
  t_.pumpUntil([&] { return proxy_->heldCount() == 1; }, "the request");
  t_.tapBarrier();
  t_.pumpAndSettle();
  EXPECT_FALSE(t_.exists(keyed("house-draft-submit")));
  holdDrafts(false);
  releaseDraftAndWait();
  t_.pumpAndSettle();
  // The draft request is still running when the state is disposed; closed_ makes it return without
  // a setState.
  EXPECT_TRUE(t_.takeErrors().empty());
  EXPECT_TRUE(shows("Plan here. The crew runs it here."));
  EXPECT_EQ(houseIdNamed("9 Elm Street"), "");
}

TEST_F(HouseDraftSheetTest, AFailureAfterTheHouseRowKeepsThatHouseAndTheRetryFinishesIt) {
  // Refuses this organization's buy items or phases while set.
  const auto refuse = [&](const std::string& table) {
    // The function raises only for this test's organization, so other rows pass. It is replaced on
    // each round, as allow() drops the trigger alone.
    sql("create or replace function public.draftsheet_refuse_write() returns trigger "
        "language plpgsql as $$ begin if new.organization_id = '" +
        org_ + "'::uuid then raise exception 'refused draft write'; end if; return new; end $$");
    sql("create trigger draftsheet_refuse_write before insert on public." + table +
        " for each row execute function public.draftsheet_refuse_write()");
  };
  const auto allow = [&](const std::string& table) {
    sql("drop trigger draftsheet_refuse_write on public." + table);
  };
  // The buy list is written after the phases: refusing buy items loses the buy list alone, while
  // refusing phases loses both, as `missing` spells out.
  struct Case {
    const char* name;
    const char* table;
    const char* missing;
    const char* way;  // how the sheet is left with the house
  } cases[] = {
      {"Oak", "house_buy_items", "its buy list", "house-draft-create"},
      {"Elm", "house_phases", "its phases and its buy list", "house-draft-open"},
      {"Ash", "house_phases", "its phases and its buy list", "barrier"},
      {"Fir", "house_phases", "its phases and its buy list", "drag"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openSheet();
    answer(std::string(R"({"draft":{"name":")") + c.name + R"(","start_date":"2025-03-03",
        "phases":[{"title":"Demo","days":2},{"title":"Paint","days":1}],
        "buy_items":[{"title":"Tile"},{"title":"Grout"}]}})");
    draft("Flip the ranch, demo and paint");
    // The trigger sits on a later table, so the house row is written first and creation fails
    // halfway.
    refuse(c.table);
    tap("house-draft-create");
    t_.pumpUntil([&] { return t_.exists(keyed("house-draft-open")); }, "the failure");
    const std::string error = label("house-draft-error");
    EXPECT_TRUE(error.starts_with(std::string("House \"") + c.name + "\" was created without " +
                                  c.missing + ". Try again to finish it.\n"))
        << error;
    EXPECT_NE(error.find("refused draft write"), std::string::npos) << error;
    EXPECT_EQ(label("house-draft-create"), "Create house (not sent to crew)");
    // Drafting again is blocked, since the waiting house belongs to the draft it was made from.
    EXPECT_FALSE(enabled("house-draft-submit"));
    const std::string id = houseIdNamed(c.name);
    ASSERT_FALSE(id.empty());
    // Lifted before leaving, so the retry can succeed; the other ways out do not retry.
    allow(c.table);

    if (std::string(c.way) == "barrier")
      t_.tapBarrier();
    else if (std::string(c.way) == "drag")
      t_.drag(find::text("Draft with Baltrune"), {0, 900});
    else
      tap(c.way);
    waitForHouse();
    EXPECT_TRUE(shows("House " + id));
    // A retry that wrote a second house would give two ids joined by a comma.
    EXPECT_EQ(houseIdNamed(c.name), id) << "one house";
    if (std::string(c.way) == "house-draft-create") {
      // Demo's 2 days are 3 and 4 March and Paint's single day is the 5th; neither has a budget,
      // so both end in a bare bar.
      EXPECT_EQ(phasesOf(id), "Demo|2025-03-03|2025-03-04|;Paint|2025-03-05|2025-03-05|");
      EXPECT_EQ(count("house_buy_items", id), 2);
    } else {
      // Leaving without a retry hands back the house as it was, still without phases.
      EXPECT_EQ(count("house_phases", id), 0);
    }
    router_->pop();
    settleDesk();
  }
}

TEST_F(HouseDraftSheetTest, TwoPressesBeforeTheRebuildDraftOnceAndCreateOneHouse) {
  openSheet();
  notes("Flip the ranch at 12 Oak Lane");
  const std::size_t from = proxy_->seen().size();
  // The first draft waits in the proxy, so the second press lands while it is out.
  answer(std::nullopt);
  holdDrafts(true);
  t_.doubleTap(keyed("house-draft-submit"));
  // At least one, so that a second request does not stop the test here but shows in the count
  // below.
  t_.pumpUntil([&] { return proxy_->heldCount() >= 1; }, "the first request");
  holdDrafts(false);
  // Set while the request is held: the answer is chosen when it is released, so the draft is named
  // Twice.
  answer(R"({"draft":{"name":"Twice"}})");
  proxy_->releaseHeld();
  t_.pumpUntil([&] { return t_.exists(keyed("house-draft-review")); }, "the draft");
  t_.pumpAndSettle();
  EXPECT_EQ(agentCalls(from), 1u);

  t_.ensureVisible(keyed("house-draft-create"));
  t_.doubleTap(keyed("house-draft-create"));
  waitForHouse();
  const std::string id = houseIdNamed("Twice");
  EXPECT_EQ(id.find(','), std::string::npos) << id;
  EXPECT_TRUE(shows("House " + id));
}

TEST_F(HouseDraftSheetTest, WhileARetryRunsTheSheetIsNotClosedWithItsHouse) {
  openSheet();
  // Without phases in the draft the template's are used, so the refused buy items are the only
  // part missing.
  answer(R"({"draft":{"name":"Pine","buy_items":[{"title":"Tile"},{"title":"Grout"}]}})");
  draft("Flip the ranch, demo and paint");
  sql("create or replace function public.draftsheet_retry_refuse() returns trigger language "
      "plpgsql as $$ begin if new.organization_id = '" + org_ +
      "'::uuid then raise exception 'refused draft write'; end if; return new; end $$");
  sql("create trigger draftsheet_retry_refuse before insert on public.house_buy_items for each "
      "row execute function public.draftsheet_retry_refuse()");
  tap("house-draft-create");
  t_.pumpUntil([&] { return t_.exists(keyed("house-draft-open")); }, "the failure");
  sql("drop trigger draftsheet_retry_refuse on public.house_buy_items");
  const std::string id = houseIdNamed("Pine");
  ASSERT_FALSE(id.empty());

  // The retry's buy list waits in the proxy while the sheet is asked to close.
  proxy_->policy = [](const ProxyRequest& r) {
    return r.method == "POST" && r.target.starts_with("/rest/v1/house_buy_items")
               ? FaultProxy::Step::kHold
               : FaultProxy::Step::kForward;
  };
  tap("house-draft-create");
  t_.pumpUntil([&] { return proxy_->heldCount() == 1; }, "the retry's write");
  t_.tapBarrier();
  t_.pumpAndSettle();
  t_.sendKey(LogicalKey::escape);
  t_.pumpAndSettle();
  t_.drag(find::text("Draft with Baltrune"), {0, 900});
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(keyed("house-draft-submit")));
  EXPECT_EQ(label("house-draft-create"), "Creating…");
  EXPECT_FALSE(shows("House " + id));

  proxy_->policy = nullptr;
  proxy_->releaseHeld();
  waitForHouse();
  EXPECT_TRUE(shows("House " + id));
  EXPECT_EQ(count("house_buy_items", id), 2);
}

}  // namespace
}  // namespace app::testing
