// The house screen headless over the local backend: the Overview with its homeowner card and
// picker, send to crew, laying out a template, the board's drops, the timeline, the phase edits
// from the list (block, budget, crew, days, slip), the edit right, and a late older load.
#include "app/plan/house_plan_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "app/plan/house_plan_screen_state.h"
#include "app/plan/house_plan_screen_test_fixture.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;
using testing::FaultProxy;
using testing::HousePlanScreenTest;
using testing::keyed;
using testing::ProxyRequest;

// An id that matches no house ends in a settled state, not an error: the title falls back to
// "House", and with no house loaded there is nothing for the tabs or the send bar to work on.
TEST_F(HousePlanScreenTest, AMissingHouseShowsNotFoundWithoutTabsOrSendBar) {
  open("00000000-0000-0000-0000-000000000000");
  EXPECT_TRUE(shows("House not found"));
  EXPECT_TRUE(shows("House"));
  EXPECT_FALSE(t_.exists(keyed("house-tabs")));
  EXPECT_FALSE(t_.exists(keyed("house-send")));
  tap("house-back");
  EXPECT_EQ(router_->location(), "/plan") << "opened directly, back goes to the houses home";
}

// The steps build on each other: the house starts without an address, so the first pick fills it
// in, and the second pick and the removal then run against that filled row.
TEST_F(HousePlanScreenTest, TheHomeownerIsPickedFilteredAndRemoved) {
  const auto h = house("12 Oak");
  // Ann's street is stored in capitals and Bob has no address, so the lower-case search below can
  // find Ann only through a compare that ignores case.
  const std::string ann = client("Ann", "Lee", "5 ELM ST", "Austin");
  client("Bob", "Stone");
  open(h.id);
  EXPECT_EQ(textOf("house-progress-text"), "No phases yet — open Phases to lay them out.");
  // With no phases, a share of done phases would divide zero by zero. The bar has to get a plain
  // 0.0; NaN would fail here, since it equals nothing, itself included.
  EXPECT_EQ(t_.props<ProgressProps>(keyed("house-progress")).value, 0.0);
  // The bar's track follows the theme, as the budget card's does, so it is no light strip in dark.
  for (Brightness b : {Brightness::dark, Brightness::light}) {
    // Light comes last in the loop, so the rest of the test, pictures included, runs in the light
    // theme.
    t_.setBrightness(b);
    t_.pump();
    EXPECT_EQ(t_.props<ProgressProps>(keyed("house-progress")).backgroundColor,
              WexloomTheme::forBrightness(b).alternate());
  }
  EXPECT_TRUE(shows("No homeowner"));
  EXPECT_TRUE(shows("Tap to attach the Baltrune client who owns this house."));
  EXPECT_FALSE(t_.exists(keyed("house-homeowner-remove")));
  EXPECT_EQ(textOf("house-send-caption"),
            "No homeowner yet — Send to crew still creates jobs on this house. Add the owner "
            "anytime.");
  picture("overview-no-homeowner");

  // Sending a house without phases reports the service's refusal.
  tap("house-send");
  // Waits for any message and compares afterwards, so a wrong text fails with its wording shown
  // instead of as a timeout.
  t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, "the refusal");
  EXPECT_EQ(t_.snackBarText(), "Bad state: Add phases before sending this house to the crew.");
  // The busy state has to end on the failing path too, or the button would stay disabled after one
  // refusal.
  EXPECT_TRUE(enabled("house-send"));

  tap("house-homeowner-card");
  t_.pumpUntil([&] { return !t_.exists(keyed("homeowner-loading")); }, "the clients");
  EXPECT_TRUE(shows("Ann Lee"));
  EXPECT_TRUE(shows("Bob Stone"));
  // Two clients are under the limit of 80, so the note about a shortened list must be absent. The
  // next test, with 85, expects it.
  EXPECT_FALSE(shows("Showing the first 80 clients"));
  type("homeowner-search", "elm st");
  EXPECT_TRUE(shows("Ann Lee")) << "the address line is compared case aside";
  EXPECT_FALSE(shows("Bob Stone"));
  type("homeowner-search", "zzz");
  EXPECT_TRUE(shows("No clients match."));
  EXPECT_TRUE(t_.exists(keyed("homeowner-add")));
  // Spaces alone count as no search and list everyone again. Taken literally, three spaces in a
  // row would match neither client.
  type("homeowner-search", "   ");
  EXPECT_TRUE(shows("Bob Stone"));
  tap("homeowner-" + ann);
  waitForReload(0);
  t_.pumpUntil([&] { return shows("Ann Lee"); }, "the homeowner");
  EXPECT_EQ(houseColumn(h.id, "client_id"), ann);
  EXPECT_EQ(houseColumn(h.id, "street"), "5 ELM ST") << "an empty address takes the client's";
  EXPECT_EQ(houseColumn(h.id, "city"), "Austin");
  EXPECT_TRUE(shows("5 ELM ST, Austin"));
  EXPECT_EQ(textOf("house-send-caption"), "Jobs publish to Ann Lee.");
  picture("overview-homeowner");
  // The card's tap depends on the house: without a homeowner it opened the picker above, with one
  // it opens that client's page. Changing the owner therefore has a button of its own.
  tap("house-homeowner-card");
  EXPECT_EQ(router_->location(),
            "/ClientInfo?clientIDInfo=" + ann + "&clientPrimaryID=" +
                value("select id::text from public.clients where client_id = $1", {ann}));
  router_->pop();
  t_.pumpAndSettle();

  // A house with an address keeps it when another client is picked.
  tap("house-homeowner-change");
  t_.pumpUntil([&] { return !t_.exists(keyed("homeowner-loading")); }, "the clients");
  type("homeowner-search", "bob");
  // The mark goes before the tap because the wait looks at requests made after it. Taken later, it
  // could miss a reload that the tap had already started.
  const std::size_t from = mark();
  tapText("Bob Stone");
  waitForReload(from);
  t_.pumpUntil([&] { return shows("Bob Stone"); }, "the new homeowner");
  // Bob was made without an address, so copying his over the house's would blank the street.
  EXPECT_EQ(houseColumn(h.id, "street"), "5 ELM ST");
  EXPECT_TRUE(shows("Jobs, estimates, and invoices use this client."));

  tapAndReload("house-homeowner-remove");
  t_.pumpUntil([&] { return shows("No homeowner"); }, "the removal");
  EXPECT_EQ(houseColumn(h.id, "client_id"), "");
  EXPECT_FALSE(t_.exists(keyed("house-homeowner-remove")));
}

// Takes the picker through a failed read, a list longer than it shows, and a client created from
// inside it, who becomes the homeowner without being picked from the list.
TEST_F(HousePlanScreenTest, ThePickerListsEightyAndTakesAClientMadeOnTheSpot) {
  sql("insert into public.clients (organization_id, client_id, company_name) select $1::uuid, "
      "'cli_bulk_' || n, 'Bulk ' || n from generate_series(1, 85) n",
      {org_});
  const auto h = house("Lot 9");
  open(h.id);
  // A failed read says so and retries; it is not an empty client list.
  proxy_->policy = [](const ProxyRequest& r) {
    // The policy is set once the house is loaded and refuses only client reads, so it is the
    // picker that fails and not the screen behind it.
    return r.method == "GET" && r.target.starts_with("/rest/v1/clients")
               ? FaultProxy::Step::kRefuse
               : FaultProxy::Step::kForward;
  };
  tap("house-homeowner-card");
  t_.pumpUntil([&] { return t_.exists(keyed("homeowner-retry")); }, "the failure");
  // The match ends at the line break, because the error's own text follows it and is not fixed.
  EXPECT_TRUE(t_.exists(find::textContaining("Could not load the clients.\n")));
  EXPECT_FALSE(t_.exists(keyed("homeowner-none")));
  // Requests have to pass again before the retry is tapped, or the retry would be refused as well.
  proxy_->policy = nullptr;
  tap("homeowner-retry");
  t_.pumpUntil([&] { return !t_.exists(keyed("homeowner-loading")); }, "the clients");
  EXPECT_TRUE(shows("Showing the first 80 clients"));
  // The first 80 by name, from the start of the alphabet.
  type("homeowner-search", "Bulk 1");
  EXPECT_TRUE(t_.exists(keyed("homeowner-cli_bulk_1")));
  // Names sort as text: 1, 10 to 19, 2, 20 to 29 and so on. The groups for 1 to 7 make 77 names,
  // and 8, 80 and 81 fill the 80. That leaves out 82 to 85 and 9, so "Bulk 9" is missing even when
  // searched for: the search covers only the listed clients.
  type("homeowner-search", "Bulk 9");
  EXPECT_FALSE(t_.exists(keyed("homeowner-cli_bulk_9")));

  // A dismissed create sheet leaves the picker as it was.
  type("homeowner-search", "nobody");
  tap("homeowner-add");
  t_.pumpUntil([&] { return t_.exists(keyed("sheet-save")); }, "the client sheet");
  t_.tapBarrier();
  t_.pumpAndSettle();
  // The search text "nobody" is still in place after the sheet is dismissed, which is why the list
  // is still empty.
  EXPECT_TRUE(shows("No clients match."));
  tap("homeowner-add");
  t_.pumpUntil([&] { return t_.exists(keyed("sheet-save")); }, "the client sheet");
  t_.pump(std::chrono::milliseconds(400));
  // A first name alone has to be enough to save a client.
  t_.enterText(keyed("first-name-field"), "  Cara  ");
  const std::size_t from = mark();
  tap("sheet-save");
  waitForReload(from);
  t_.pumpUntil([&] { return shows("Cara"); }, "the new homeowner");
  const std::string id = houseColumn(h.id, "client_id");
  // The id is made on saving, so only its prefix can be checked. rfind with position 0 can match
  // only at the very start, which makes it a starts-with test: 0 for a match, npos otherwise.
  EXPECT_EQ(id.rfind("cli_", 0), 0u) << id;
}

// Follows a house from no phases to crew jobs: a template and a first day give ten dated phases,
// and sending gives one job for each. The job writes are held midway so that the busy state can be
// observed.
TEST_F(HousePlanScreenTest, AFlipIsLaidOutAndSentToTheCrew) {
  const auto h = house("Flip house");
  open(h.id);
  openTab("house-open-phases");
  EXPECT_TRUE(shows(
      "Tap Lay out phases and pick flip, renovation, or new build — or add phases yourself."));
  tap("house-seed");
  EXPECT_TRUE(shows("What kind of job?"));
  EXPECT_TRUE(shows("Typical flip"));
  EXPECT_TRUE(shows("Demo through punch for a vacant rehab."));
  picture("template-sheet");
  tap("house-template-flip");
  EXPECT_TRUE(shows("First day of typical flip"));
  const std::size_t from = mark();
  // Accepts the picker's preset day, which is today; the first row's start date below depends on
  // that.
  tapText("OK");
  waitForReload(from);
  t_.pumpUntil([&] { return t_.exists(keyed("house-slip")); }, "the phases");

  const auto rows = sql(
      "select start_date::text as s, end_date::text as e, status from public.house_phases where "
      "house_id = $1::uuid order by start_date",
      {h.id});
  // An ASSERT, because the lines below index into the rows and must not run on an empty result.
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0]["s"], ymd(house_day::today()));
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto prevEnd = *HouseBuilderInfo::parseDate(rows[i - 1]["e"]);
    // End days are inclusive, so a phase that ends on March 4 is followed by one that starts on
    // March 5. Ordering by start date is what makes neighbouring rows neighbouring phases.
    EXPECT_EQ(rows[i]["s"], ymd(house_day::addDays(prevEnd, 1))) << "back to back, row " << i;
    EXPECT_EQ(rows[i]["status"], "planned");
  }
  picture("phases-list");

  // With phases the sheet never opens.
  tap("house-seed");
  EXPECT_FALSE(shows("What kind of job?"));
  EXPECT_EQ(t_.snackBarText(), "Phases already exist. Add or edit them instead.");
  // Removes the refusal so that the messages read below come from the send. The messenger is
  // looked up from a widget of this screen.
  ScaffoldMessenger::of(t_.findOne(keyed("house-send"))).clearSnackBars();
  t_.pumpAndSettle();

  // The button reads "Sending…" while the crew jobs are written.
  proxy_->policy = [](const ProxyRequest& r) {
    return r.target.starts_with("/rest/v1/jobs") ? FaultProxy::Step::kHold
                                                 : FaultProxy::Step::kForward;
  };
  tap("house-send");
  // Once a job request is held, the send is known to be under way and cannot finish, so the checks
  // that follow do not race with it.
  t_.pumpUntil([&] { return proxy_->heldCount() > 0; }, "the first job write");
  EXPECT_TRUE(shows("Sending…"));
  EXPECT_FALSE(enabled("house-send"));
  EXPECT_FALSE(enabled("house-seed")) << "the long actions wait for each other";
  // The policy has to go before the release: with ten jobs to write, a later request would
  // otherwise be held in turn and the send would never end.
  proxy_->policy = nullptr;
  proxy_->releaseHeld();
  t_.pumpUntil([&] { return t_.snackBarText().find("Sent to crew") != std::string::npos; },
               "the result");
  // Ten phases without earlier jobs give ten new and none updated. The full stop right after
  // "updated" shows that no materials were counted; the prefix check allows more text after it.
  EXPECT_EQ(t_.snackBarText().rfind("Sent to crew: 10 new jobs, 0 updated.", 0), 0u)
      << t_.snackBarText();
  settle();
  EXPECT_TRUE(shows("Send to crew"));
  // Ten seconds is well past the four-second default of showMessage, so a message that closes by
  // itself would be gone by now.
  t_.pump(std::chrono::seconds(10));
  EXPECT_TRUE(shows("Open dispatch")) << "a message with an action stays";
  tapText("Open dispatch");
  EXPECT_EQ(router_->location(), "/dispatch");
}

// The message outlives the screen that showed it, so its action must not depend on that screen's
// context or state: both are gone when it is tapped.
TEST_F(HousePlanScreenTest, OpenDispatchWorksAfterTheHouseScreenIsGone) {
  const auto h = house("Left house");
  // One phase is needed, since a house without phases is refused.
  phase(h.id, "Demo", 0, "planned", "2026-03-02", "2026-03-04");
  open(h.id);
  tap("house-send");
  t_.pumpUntil([&] { return t_.snackBarText().find("Sent to crew") != std::string::npos; },
               "the result");
  settle();
  tap("house-back");
  // These two are ASSERTs because the tap proves something only if the house screen has really
  // gone.
  ASSERT_TRUE(shows("Houses home"));
  ASSERT_FALSE(t_.exists(keyed("house-send")));
  tapText("Open dispatch");
  EXPECT_EQ(router_->location(), "/dispatch");
}

// The board folds the statuses into three columns: scheduled falls under Planned and skipped under
// Done, which gives 1, 0 and 2 for the phases below.
TEST_F(HousePlanScreenTest, TheBoardMovesPhasesAndTheTimelinePlacesThem) {
  const auto h = house("Board house");
  const std::string demo = phase(h.id, "Demo", 3, "skipped", "2026-03-02", "2026-03-04");
  phase(h.id, "Paint", 2, "scheduled");
  phase(h.id, "Trim", 1, "done", "", "2026-03-20");
  open(h.id);
  EXPECT_EQ(textOf("house-progress-text"), "2 of 3 phases done") << "skipped counts as done";
  openTab("house-open-phases");
  tapText("Board");
  EXPECT_TRUE(shows("Planned · 1"));
  EXPECT_TRUE(shows("Doing · 0"));
  EXPECT_TRUE(shows("Done · 2"));
  EXPECT_TRUE(shows("Drop a phase here"));

  const std::size_t before = mark();
  // The skipped phase already sits under Done. Accepting the drop would write "done" over
  // "skipped" and lose the difference.
  carry("house-card-" + demo, "house-board-done");
  // A write sent by mistake needs time to reach the proxy, or the zero count below would pass too
  // early.
  t_.pump(std::chrono::milliseconds(300));
  EXPECT_EQ(requests(before, "PATCH", "house_phases"), 0u) << "its own column refuses it";
  EXPECT_EQ(column(demo, "status"), "skipped");

  carry("house-card-" + demo, "house-board-planned", [&] { picture("board-drag"); });
  waitForReload(before);
  EXPECT_EQ(column(demo, "status"), "planned");
  EXPECT_TRUE(shows("Planned · 2"));
  EXPECT_TRUE(t_.exists(keyed("house-view"))) << "the board stays chosen across the reload";
  EXPECT_TRUE(shows("Done · 1"));

  tapText("Timeline");
  // Demo gives the first day, March 2, and Trim's end gives the last, March 20. Both ends count,
  // so 20 - 2 + 1 = 19 days.
  EXPECT_EQ(textOf("house-gantt-caption"), "Mar 2 – Mar 20 · 19 days")
      << "an end without a start still extends the range";
  // Paint has neither day and Trim has no start. Both read "No dates", even though Trim's end
  // stretched the range.
  EXPECT_EQ(t_.count(find::text("No dates")), 2u);
  picture("timeline");
}

// The edits share two phases and run in a fixed order; the date checks at the end start from what
// the earlier steps left.
TEST_F(HousePlanScreenTest, BlocksBudgetsCrewDaysAndSlipFromTheList) {
  const auto h = house("List house");
  const HouseDay today = house_day::today();
  const std::string a = phase(h.id, "Demo", 2, "planned", ymd(today), ymd(house_day::addDays(today, 2)));
  // Paint gets no end day on purpose: the date step below relies on it to see which day the end
  // picker presets.
  const std::string b = phase(h.id, "Paint", 1, "planned", ymd(house_day::addDays(today, 3)));
  const auto tom = technician(org_, "Tom");
  const auto una = technician(org_, "Una");
  const auto gone = technician(org_, "Gone");
  sql("update public.technicians set is_active = false where id = $1::bigint",
      {std::to_string(gone)});
  // Demo gets the inactive technician and Tom, Paint only the inactive one, so the crew label is
  // checked both with a name to show and without.
  sql("insert into public.house_phase_assignments (phase_id, organization_id, technician_id) "
      "values ($1::uuid, $2::uuid, $3::bigint), ($1::uuid, $2::uuid, $4::bigint), "
      "($5::uuid, $2::uuid, $3::bigint)",
      {a, org_, std::to_string(gone), std::to_string(tom), b});
  open(h.id);
  openTab("house-open-phases");
  const std::string ka = "house-phase-" + a, kb = "house-phase-" + b;
  EXPECT_EQ(label(kb + "-crew"), "Assign crew") << "only an inactive technician";
  EXPECT_EQ(label(ka + "-crew"), "Tom");

  // Block: only spaces with a day picked writes nothing; the day stops at today + 180.
  tap(ka + "-block");
  EXPECT_TRUE(shows("Block phase"));
  EXPECT_TRUE(shows("Until (optional)"));
  type("house-block-reason", "   ");
  tap("house-block-until");
  const Finder next =
      find::ancestor(find::icon(Icons::chevron_right.codePoint), find::byKind("Button"));
  // The loop ends only because the picker disables its arrow in the month of the last allowed day.
  while (t_.props<ButtonProps>(next).enabled) {
    t_.tap(next);
    t_.pumpAndSettle();
  }
  const HouseDay last = house_day::addDays(today, 180);
  EXPECT_TRUE(shows(intl::formatDate("MMMM y", last, "en")));
  const auto dayButton = [&](int day) {
    return t_.props<ButtonProps>(
        find::ancestor(find::text(std::to_string(day)), find::byKind("Button")));
  };
  EXPECT_TRUE(dayButton(last.day()).enabled);
  // When the last allowed day ends its month, as June 30 would, the next day is July 1 and this
  // page has no button for it, so there is nothing to check.
  if (house_day::addDays(last, 1).month() == last.month())
    EXPECT_FALSE(dayButton(last.day() + 1).enabled);
  tapText(std::to_string(last.day()));
  tapText("OK");
  EXPECT_TRUE(shows("Until " + intl::formatDate("MMM d, y", last, "en")));
  std::size_t from = mark();
  tap("house-block-save");
  t_.pump(std::chrono::milliseconds(200));
  EXPECT_EQ(requests(from, "PATCH", "house_phases"), 0u);
  EXPECT_EQ(column(a, "blocked_reason"), "");

  tap(ka + "-block");
  type("house-block-reason", " Inspection ");
  tapAndReload("house-block-save");
  EXPECT_EQ(column(a, "blocked_reason"), "Inspection");
  // The day picked in the earlier dialog was never saved and must not carry over into this one.
  EXPECT_EQ(column(a, "blocked_until"), "");
  EXPECT_EQ(label(ka + "-block"), "Inspection");
  tap(ka + "-block");
  EXPECT_TRUE(shows("Update block"));
  tapAndReload("house-block-clear");
  EXPECT_EQ(column(a, "blocked_reason"), "");
  EXPECT_EQ(label(ka + "-block"), "Waiting");

  // Budget: "1.2.3" is refused in the dialog; cancel keeps; 0 clears.
  tap(ka + "-budget");
  EXPECT_TRUE(shows("Demo budget"));
  // A parser that stops at the first bad character would take this as 1.2. The whole text has to
  // be a number.
  type("house-prompt-field", "1.2.3");
  from = mark();
  tap("house-prompt-save");
  EXPECT_TRUE(shows("Enter an amount like 1250.50."));
  EXPECT_TRUE(shows("Demo budget")) << "the dialog stays open";
  EXPECT_EQ(requests(from, "PATCH", "house_phases"), 0u);
  type("house-prompt-field", "$1,250.50");
  tapAndReload("house-prompt-save");
  // The dollar sign and the comma are dropped before parsing. The column reads back without the
  // trailing zero, while the label below puts two decimals on it.
  EXPECT_EQ(column(a, "budget"), "1250.5");
  EXPECT_EQ(label(ka + "-budget"), "Plan $1250.50");
  tap(ka + "-budget");
  // The key sits on the surrounding field, so the text is read from the editable part inside it.
  // The stored amount is filled in with two decimals and no sign or comma, a form the dialog can
  // read back.
  EXPECT_EQ(t_.props<EditableTextProps>(find::descendant(keyed("house-prompt-field"),
                                                         find::byKind("EditableText")))
                .text,
            "1250.50");
  tap("house-prompt-cancel");
  EXPECT_EQ(column(a, "budget"), "1250.5");
  tap(ka + "-budget");
  type("house-prompt-field", "0");
  tapAndReload("house-prompt-save");
  EXPECT_EQ(column(a, "budget"), "");
  // The label goes back to its empty wording and does not read "Plan $0.00".
  EXPECT_EQ(label(ka + "-budget"), "Budget");

  // Crew: the inactive technician stays assigned.
  tap(ka + "-crew");
  EXPECT_TRUE(shows("Who works Demo?"));
  EXPECT_FALSE(t_.exists(keyed("house-crew-" + std::to_string(gone))));
  tap("house-crew-" + std::to_string(una));
  tapAndReload("house-crew-save");
  // The sheet does not list the inactive technician, so saving only what is ticked there would
  // drop that assignment. The ids sort as numbers, which matches the order in which the three were
  // created.
  EXPECT_EQ(value("select string_agg(technician_id::text, ',' order by technician_id) from "
                  "public.house_phase_assignments where phase_id = $1::uuid",
                  {a}),
            std::to_string(tom) + "," + std::to_string(una) + "," + std::to_string(gone));
  EXPECT_EQ(label(ka + "-crew"), "Tom, Una");

  // Days: a start picked and the end cancelled leaves the phase.
  tap(kb + "-days");
  tapText("OK");
  from = mark();
  tapText("Cancel");
  EXPECT_EQ(requests(from, "PATCH", "house_phases"), 0u);
  EXPECT_EQ(column(b, "start_date"), ymd(house_day::addDays(today, 3)));
  EXPECT_EQ(column(b, "end_date"), "");
  // Without an end day the end picker opens on the day after the start.
  tap(kb + "-days");
  // OK takes the preset day, which is the stored start, today + 3, so the start reads the same
  // after the save.
  tapText("OK");
  const std::size_t dated = mark();
  tapText("OK");
  waitForReload(dated);
  EXPECT_EQ(column(b, "start_date"), ymd(house_day::addDays(today, 3)));
  EXPECT_EQ(column(b, "end_date"), ymd(house_day::addDays(today, 4)));

  // Slip: text stays in the open dialog with its reason, 0 does nothing, -2 moves both phases two
  // days earlier.
  tap("house-slip");
  EXPECT_TRUE(shows("Days to slip from Demo"));
  type("house-slip-days", "x");
  from = mark();
  tap("house-slip-save");
  EXPECT_TRUE(shows("Enter a number."));
  EXPECT_TRUE(shows("Days to slip from Demo")) << "the dialog stays open";
  type("house-slip-days", "0");
  tap("house-slip-save");
  EXPECT_FALSE(shows("Days to slip from Demo"));
  // The mark dates from before the "x" attempt, so this one count covers both the refused text and
  // the zero.
  EXPECT_EQ(requests(from, "PATCH", "house_phases"), 0u);
  tap("house-slip");
  type("house-slip-days", "-2");
  tapAndReload("house-slip-save");
  EXPECT_EQ(t_.snackBarText(), "Slipped 2 phases");
  // Demo moves from today to today - 2 and Paint from today + 3 to today + 1, so the gap between
  // them stays at three days.
  EXPECT_EQ(column(a, "start_date"), ymd(house_day::addDays(today, -2)));
  EXPECT_EQ(column(b, "start_date"), ymd(house_day::addDays(today, 1)));

  // Add phase.
  tap("house-add-phase");
  EXPECT_TRUE(shows("New phase"));
  type("house-prompt-field", "  Punch ");
  tapAndReload("house-prompt-save");
  // The other two phases have start dates by now, so a missing one singles out the phase just
  // added, whose title was stored without its spaces.
  EXPECT_EQ(value("select title from public.house_phases where house_id = $1::uuid and "
                  "start_date is null",
                  {h.id}),
            "Punch");
}

TEST_F(HousePlanScreenTest, WhenEveryPhaseIsDoneSlipMovesNone) {
  const auto h = house("Done house");
  phase(h.id, "Demo", 2, "done", "2026-03-02", "2026-03-04");
  phase(h.id, "Paint", 1, "skipped", "2026-03-05");
  open(h.id);
  openTab("house-open-phases");
  tap("house-slip");
  // No phase is left open to slip from, yet the dialog still opens and names Demo.
  EXPECT_TRUE(shows("Days to slip from Demo"));
  EXPECT_TRUE(shows("Done phases stay put."));
  // The preset number of days is saved untouched. It cannot be 0, since 0 closes the dialog
  // without the reload awaited here.
  tapAndReload("house-slip-save");
  EXPECT_EQ(t_.snackBarText(), "Slipped 0 phases");
}

// The edit right is checked before a dialog opens or a request goes out. Looking stays allowed:
// the house and its Phases tab open as usual.
TEST_F(HousePlanScreenTest, AViewerSeesThePermissionMessageAndNothingChanges) {
  const auto h = house("Viewed house");
  const std::string p = phase(h.id, "Demo", 1);
  actAs("technician");
  open(h.id);
  const std::string denied = "Editing houses requires permission from an admin for your group.";
  tap("house-homeowner-change");
  EXPECT_EQ(t_.snackBarText(), denied);
  EXPECT_FALSE(shows("Search clients"));
  openTab("house-open-phases");
  const std::size_t from = mark();
  for (const std::string& key : std::vector<std::string>{"house-add-phase", "house-phase-" + p + "-budget",
                                "house-phase-" + p + "-status", "house-send"}) {
    // Each tap gives the same text, so a message left from the previous one would let this check
    // pass even if the tap did nothing.
    ScaffoldMessenger::of(t_.findOne(keyed("house-send"))).clearSnackBars();
    t_.pumpAndSettle();
    tap(key);
    EXPECT_EQ(t_.snackBarText(), denied) << key;
  }
  EXPECT_FALSE(shows("New phase"));
  EXPECT_FALSE(shows("Demo budget"));
  EXPECT_EQ(requests(from, "PATCH", ""), 0u);
  EXPECT_EQ(requests(from, "POST", ""), 0u);
  EXPECT_EQ(column(p, "status"), "planned");
}

// Two edits in a row: the first one's reload has read the house but waits for its crew until the
// second's reload has ended. That older answer must not put the house back as it was.
TEST_F(HousePlanScreenTest, OnlyTheLoadStartedLastSetsTheState) {
  const auto h = house("Race house");
  const std::string a = phase(h.id, "Demo", 2);
  const std::string b = phase(h.id, "Paint", 1);
  open(h.id);
  // Calling the state directly lets the second edit start while the first one's reload is still
  // held.
  auto& s = t_.state<HousePlanScreenState>(find::byType<HousePlanScreen>());
  // Looks the phase up anew on each call and returns a copy, because a reload replaces the bundle
  // and a kept reference could dangle.
  const auto phaseOf = [&](const std::string& id) {
    for (const auto& p : s.bundle_->phases)
      if (p.id == id) return p;
    throw std::runtime_error("no phase " + id);
  };
  auto holdNext = std::make_shared<bool>(false);
  proxy_->policy = [holdNext](const ProxyRequest& r) {
    if (*holdNext && r.method == "GET" && r.target.starts_with("/rest/v1/technicians")) {
      *holdNext = false;
      // The flag is cleared before the hold, so only the first crew read waits; the second
      // reload's read passes and can overtake it.
      return FaultProxy::Step::kHold;
    }
    return FaultProxy::Step::kForward;
  };
  *holdNext = true;
  s.setPhaseStatus(phaseOf(a), "done");
  t_.pumpUntil([&] { return proxy_->heldCount() == 1; }, "the first reload");
  s.setPhaseStatus(phaseOf(b), "in_progress");
  t_.pumpUntil([&] { return !s.loading_; }, "the second reload");
  EXPECT_EQ(phaseOf(b).status, "in_progress");
  proxy_->releaseHeld();
  // The late answer has nothing of its own to show for; give it time to land.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
  t_.pumpUntil([&] { return std::chrono::steady_clock::now() > until; }, "the late answer");
  EXPECT_EQ(phaseOf(b).status, "in_progress") << "the older load was dropped";
  // Demo is done in both answers, so it is Paint that tells the older load from the newer one.
  EXPECT_EQ(phaseOf(a).status, "done");
  EXPECT_FALSE(s.loading_);
}

// The crew is a side read: when it fails the house still shows and the crew sheet says why.
// A reload that fails after a good load keeps the house on screen and says so.
TEST_F(HousePlanScreenTest, AFailedCrewReadOrReloadKeepsTheHouseOnScreen) {
  const auto h = house("Side read house");
  const std::string a = phase(h.id, "Demo", 1);
  const auto tom = technician(org_, "Tom");
  // The policy shares this string and reads it on each request, so the test can switch which read
  // fails without setting a new policy.
  auto refused = std::make_shared<std::string>("/rest/v1/technicians");
  proxy_->policy = [refused](const ProxyRequest& r) {
    return r.method == "GET" && r.target.starts_with(*refused) ? FaultProxy::Step::kRefuse
                                                               : FaultProxy::Step::kForward;
  };
  open(h.id);
  EXPECT_TRUE(t_.exists(keyed("house-tabs")));
  EXPECT_TRUE(shows("Side read house"));
  openTab("house-open-phases");
  const std::string k = "house-phase-" + a;
  tap(k + "-crew");
  EXPECT_EQ(textOf("house-crew-error").rfind("Could not load the crew: ", 0), 0u);
  EXPECT_FALSE(shows("Add people under Team first.")) << "an unread crew is no empty team";

  *refused = "/rest/v1/houses?";
  // Saving reloads the house even though no crew could be listed. This time the house read is
  // refused while the technicians read passes again.
  tap("house-crew-save");
  t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, "the failed reload");
  EXPECT_EQ(t_.snackBarText().rfind("Could not reload the house: ", 0), 0u) << t_.snackBarText();
  settle();
  EXPECT_TRUE(t_.exists(keyed(k))) << "the loaded house stays";
  EXPECT_TRUE(shows("Side read house"));
  // A read that fails is not the same as a house that does not exist, so the not-found text must
  // stay away.
  EXPECT_FALSE(shows("House not found"));

  // The crew came back with that reload.
  proxy_->policy = nullptr;
  tap(k + "-crew");
  EXPECT_TRUE(t_.exists(keyed("house-crew-" + std::to_string(tom))));
  // A crew read that succeeds has to clear the stored error, or the sheet would go on showing the
  // old failure.
  EXPECT_FALSE(t_.exists(keyed("house-crew-error")));
}

}  // namespace
}  // namespace app
