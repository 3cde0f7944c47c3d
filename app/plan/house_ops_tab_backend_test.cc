// The house screen's Ops tab headless over the local backend: the builder sections (permits,
// inspections, selections, draws with their invoice, the lot dialog), the daily close, change
// orders and punch list, and the edit right.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/plan/house_builder_sections.h"
#include "app/plan/house_ops_sections.h"
#include "app/plan/house_plan_screen.h"
#include "app/plan/house_plan_screen_state.h"
#include "app/services/house_plan/house_plan_backend_fixture.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/http/testing/rounds_counter.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;
using testing::FaultProxy;
using testing::ProxyRequest;

// Row keys hold the record's id, such as "house-permit-" + id + "-status", so a test reaches one
// control of one row without depending on the label it shows.
Finder keyed(const std::string& key) {
  return find::byKey(ValueKey(key));
}
// Gives the form the tests compare with a date column read as text and pass as a $n::date
// parameter; a day without a string form becomes "".
std::string ymd(const HouseDay& d) {
  return HouseBuilderInfo::dateStr(d).value_or("");
}

// One fixture holds both sides of each check: SQL helpers that prepare and read the stored rows,
// and a widget tester that drives the real screen over HTTP. Rows changed by SQL reach the screen
// only when it loads again, so tests prepare them before open() or call open() once more.
class HouseOpsTabTest : public testing::HousePlanBackendTest {
 protected:
  HouseOpsTabTest() : HousePlanBackendTest("house-ops") {}

  // A new build with the kit seeded: five draws of a 400000 contract, permits, inspections and
  // selections; with a homeowner when asked.
  HouseRecord newBuild(const std::string& name, bool withOwner = true) {
    // Stays empty without an owner, which leaves the house with no homeowner; the test that
    // refuses to invoice a draw depends on that.
    std::optional<std::string> owner;
    if (withOwner)
      owner = value("select client_id from public.clients where id = $1::bigint",
                    {std::to_string(newClient(org_, "Ann", "Lee"))});
    // The house comes first because the kit is seeded under its id. The record returned predates
    // the job_kind update, so the tests take nothing but the id from it.
    const auto h = house(name, owner, 400000);
    sql("update public.houses set job_kind = 'new_build' where id = $1::uuid", {h.id});
    // Blocks until the seeding ends; without the wait a test's first idOf() could run before the
    // rows exist.
    supabase::testing::wait(service().seedBuilderKit(h.id, 400000));
    return h;
  }
  std::string idOf(const std::string& table, const std::string& houseId, const std::string& title) {
    // A table name cannot be a bound parameter, so it is joined into the text, while the id and
    // title are bound. The title has to be unique within the house for the id to mean one row.
    return value(
        "select id::text from public." + table + " where house_id = $1::uuid and title = $2",
        {houseId, title});
  }
  std::string field(const std::string& table, const std::string& id, const std::string& column) {
    // The cast to text lets dates, flags and amounts all be compared as strings: a ticked flag
    // reads "true", an unset date reads "". Amounts whose digits may vary are parsed with
    // std::stod by the caller.
    return value("select " + column + "::text from public." + table + " where id = $1::uuid", {id});
  }
  std::string houseField(const std::string& id, const std::string& column) {
    return field("houses", id, column);
  }

  // Mounts a new screen each time, so it also serves to load rows that SQL changed meanwhile. The
  // section cards have to be opened again afterwards, as the selections test does with "Selections
  // · 8".
  void open(const std::string& houseId) {
    show(houseId);
    tap("house-open-ops");
    loaded();
  }
  void show(const std::string& houseId) {
    // The router is replaced before the app is pumped because navigatorBuilder reads router_ when
    // it runs. The first location is already the house's path, so no navigation is needed, and the
    // route takes the id back out of that path.
    router_ = std::make_shared<Router>(
        RouterConfig{.routes = {{"HousePlan", "/plan/house/:houseId",
                                 [](BuildContext&, const RouterState& s) -> Widget {
                                   return make<HousePlanScreen>(s.pathParameters.at("houseId"));
                                 }}},
                     .initialLocation = HousePlanScreen::pathFor(houseId)});
    // Set before the first frame so that layout, scrolling and the pictures start from one fixed
    // size.
    t_.setWindowSize({1000, 1400});
    // Both themes are given and the mode follows the system, which is what lets picture() switch
    // the look with setBrightness() alone.
    t_.pumpWidget(App(
        {.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
         .themeMode = ThemeMode::system,
         .localizationsDelegates = AppLocalizations::delegates(),
         .navigatorBuilder = [this](BuildContext&) { return RouterView({.router = router_}); }}));
    loaded();
  }
  void loaded() {
    // The house arrives over real HTTP, so the wait is on the loading marker and not on a number
    // of frames; settling afterwards finishes what the new content started. With no marker on
    // screen the wait ends at once, so after a write the caller must first see the reload's
    // request, as tapAndReload() does.
    t_.pumpUntil([&] { return !t_.exists(keyed("house-loading")); }, "the house");
    t_.pumpAndSettle();
  }
  HousePlanScreenState& screen() {
    // Gives access to the live state, so a test can call a handler directly where the button is
    // already disabled.
    return t_.state<HousePlanScreenState>(find::byType<HousePlanScreen>());
  }
  bool shows(const std::string& text) { return t_.exists(find::text(text)); }
  // Scrolls the target into view first, since a tap lands on a position in the window. It settles
  // frames but does not wait for the backend; a write needs tapAndReload() or a pumpUntil() after
  // it.
  void tap(const std::string& key) {
    t_.ensureVisible(keyed(key));
    t_.tap(keyed(key));
    t_.pumpAndSettle();
  }
  // The whole text has to match, counts included, so tapping "Permits · 4" also checks that there
  // are four permits.
  void tapText(const std::string& text) {
    t_.ensureVisible(find::text(text));
    t_.tap(find::text(text));
    t_.pumpAndSettle();
  }
  // Taps and waits for the reload that follows the write.
  void tapAndReload(const std::string& key) {
    // The mark is taken before the tap because the write and its reload may already go out while
    // tap() settles; a later mark would miss them and the wait would time out.
    const std::size_t from = mark();
    tap(key);
    t_.pumpUntil([&] { return requests(from, "GET", "houses?") > 0; }, "the reload");
    loaded();
  }
  // Replaces the whole content of the field, so an empty string blanks it. One frame is enough, as
  // typing itself waits for no reply.
  void type(const std::string& key, const std::string& text) {
    t_.enterText(keyed(key), text);
    t_.pump();
  }
  const EditableTextProps& editable(const std::string& key) {
    // The key sits on the outer field, while the current text and the decoration are properties of
    // the EditableText inside it.
    return t_.props<EditableTextProps>(find::descendant(keyed(key), find::byKind("EditableText")));
  }
  std::string fieldText(const std::string& key) { return editable(key).text; }
  std::string hintOf(const std::string& key) { return editable(key).decoration.hintText; }
  std::string subtitleOf(const std::string& rowKey, const std::string& title) {
    // The row's texts after its title, in order: the subtitle comes first.
    bool past = false;
    for (Element* e : t_.findAll(find::descendant(keyed(rowKey), find::byKind("Text")))) {
      const auto* props = static_cast<RenderElement*>(e)->propsAs<RawTextProps>();
      if (!props) continue;
      if (past) return props->text;
      // Set after the check above, so the title itself is never returned, only the text that
      // follows it. For a row reading "Plumbing", "B-77", the second pass returns "B-77". A row
      // without a subtitle would give its next text, such as a button label.
      past = props->text == title;
    }
    // Reached when the title is missing or is the row's last text; the marker makes the failed
    // comparison easy to read.
    return "<none>";
  }
  bool enabled(const std::string& key) { return t_.props<ButtonProps>(keyed(key)).enabled; }
  // Tests call onChanged on these properties to choose a value without opening the menu, which
  // also allows choosing the value already shown.
  const DropdownProps& dropdown(const std::string& key) {
    return t_.props<DropdownProps>(find::descendant(keyed(key), find::byKind("Dropdown")));
  }
  void clearMessages() {
    // Any widget below the messenger can serve to look it up. Clearing matters before a wait for a
    // new message: an old one still on screen would satisfy the wait at once.
    ScaffoldMessenger::of(t_.findOne(keyed("house-send"))).clearSnackBars();
    t_.pumpAndSettle();
  }
  void picture(const std::string& name) {
    const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
    // An unset or empty variable falls back to the test's temporary folder.
    const std::string folder = dir && *dir ? dir : ::testing::TempDir();
    // Light comes last, so the tester is left in light mode for the rest of the test.
    for (Brightness b : {Brightness::dark, Brightness::light}) {
      t_.setBrightness(b);
      // The frame has to be drawn again under the new brightness before it is written out.
      t_.pump();
      const std::string path =
          folder + "/house-" + name + "-" + (b == Brightness::dark ? "dark" : "light") + ".png";
      // Checks only that the picture could be written; its content is compared with nothing, and a
      // failure lets the test go on.
      EXPECT_TRUE(EngineLayout::of(t_.binding())->tree().writePng(path)) << path;
    }
  }

  // Kept for the whole test; every open() pumps a new app into this same tester.
  WidgetTester t_;
  std::shared_ptr<Router> router_;
};

// The rounds of reads between opening a house and its homeowner's card: a read added in series
// shows here. The homeowner is the client the house names, with the client's address.
TEST_F(HouseOpsTabTest, TheHouseAndItsHomeownerTakeOneRoundOfReads) {
  const HouseRecord h = newBuild("Rounds House");
  sql("update public.clients set street = '12 Elm Street' where organization_id = $1::uuid",
      {org_});
  // Created after the rows are prepared and before the screen is shown, so the count covers the
  // opening alone. show() is used instead of open() to leave the Ops tab out of it.
  http::testing::ClientRounds rounds;
  show(h.id);
  // The address lives on the client's row, so seeing it proves that the homeowner was part of the
  // single round; otherwise the count could pass with the card still empty.
  EXPECT_TRUE(t_.exists(find::textContaining("12 Elm Street")));
  EXPECT_EQ(rounds.rounds(), 1) << rounds.requests() << " requests";
}

TEST_F(HouseOpsTabTest, BuilderSectionsShowForNewBuildsAndHousesWithDrawsOrInspections) {
  // A flip with permits and selections only has no builder sections.
  const auto flip = house("Flip");
  sql("insert into public.house_permits (house_id, title) values ($1::uuid, 'Building')",
      {flip.id});
  sql("insert into public.house_selections (house_id, title) values ($1::uuid, 'Tile')", {flip.id});
  open(flip.id);
  // The lot row stands for the whole builder group here; the sections checked next do not depend
  // on the kind of house.
  EXPECT_FALSE(t_.exists(keyed("house-lot")));
  EXPECT_TRUE(shows("Daily close"));
  EXPECT_TRUE(shows("What happened on this house today"));
  EXPECT_TRUE(shows("Change orders · 0"));
  EXPECT_TRUE(shows("Punch / warranty · 0 open"));
  tapText("Change orders · 0");
  EXPECT_TRUE(shows("Extras the buyer or owner approved."));
  tapText("Punch / warranty · 0 open");
  EXPECT_TRUE(shows("After CO, walk the house and check these off."));

  // An inspection is enough; the empty lists say how they are seeded. Without a lot label the
  // hint stands beside the plan name.
  const auto rehab = house("Rehab");
  sql("insert into public.house_inspections (house_id, title) values ($1::uuid, 'Final')",
      {rehab.id});
  sql("update public.houses set plan_name = 'Aspen' where id = $1::uuid", {rehab.id});
  open(rehab.id);
  EXPECT_TRUE(t_.exists(keyed("house-lot")));
  EXPECT_TRUE(shows("Community / lot"));
  EXPECT_TRUE(shows("Aspen · Tap to set subdivision, lot, plan, and warranty"));
  for (const char* title : {"Permits · 0", "Draws · 0", "Selections · 0"}) tapText(title);
  EXPECT_TRUE(shows("Lay out a new build to seed permits."));
  EXPECT_TRUE(shows("Lay out a new build to seed a 5-draw schedule."));
  EXPECT_TRUE(shows("Lay out a new build to seed allowances."));
  EXPECT_TRUE(shows("Inspections · 1"));

  const auto build = newBuild("Lot 7");
  // The status is set by SQL, so nobody was asked about an invoice; the draw is paid, has its
  // seeded amount and is still uninvoiced when the screen loads.
  sql("update public.house_draws set status = 'paid' where house_id = $1::uuid and sort_order = 0",
      {build.id});
  sql("update public.houses set community = 'Oak Ridge', lot_number = '7', co_date = '2025-03-05' "
      "where id = $1::uuid",
      {build.id});
  open(build.id);
  EXPECT_TRUE(shows("Oak Ridge · Lot 7"));
  // No warranty start is written here, yet its end is shown: twelve months after 2025-03-05 is
  // 2026-03-05, and because the label leaves out the year both dates read "Mar 5".
  EXPECT_TRUE(shows("CO Mar 5 · Warranty to Mar 5"));
  for (const char* title : {"Permits · 4", "Draws · 5"}) tapText(title);
  const std::string first =
      value("select id::text from public.house_draws where house_id = $1::uuid and sort_order = 0",
            {build.id});
  EXPECT_TRUE(t_.exists(keyed("house-draw-" + first + "-invoice")))
      << "paid, with an amount and no invoice";
  // The button shows a label for the status, "Paid", and not the stored word "paid".
  EXPECT_EQ(t_.props<RawTextProps>(
                  find::descendant(keyed("house-draw-" + first + "-cycle"), find::byKind("Text")))
                .text,
            "Paid");
  picture("ops-builder");
}

TEST_F(HouseOpsTabTest, PermitsTakeAStatusAndANumberAndAFailedSaveRestoresTheRow) {
  const auto h = newBuild("Permit house", false);
  const std::string building = idOf("house_permits", h.id, "Building");
  const std::string electrical = idOf("house_permits", h.id, "Electrical");
  const std::string plumbing = idOf("house_permits", h.id, "Plumbing");
  // These rows are changed before open(), because the screen works from what it loaded: one permit
  // with an unknown status, one with an issue date from long before today.
  sql("update public.house_permits set status = 'lost' where id = $1::uuid", {building});
  sql("update public.house_permits set issued_at = '2025-01-02' where id = $1::uuid", {electrical});
  open(h.id);
  tapText("Permits · 4");
  const std::string kb = "house-permit-" + building, ke = "house-permit-" + electrical,
                    kp = "house-permit-" + plumbing;
  EXPECT_EQ(subtitleOf(kb, "Building"), "Tap to add the permit number");

  // A status outside the four shows "Needed"; choosing it writes "needed", with no reload after.
  EXPECT_EQ(dropdown(kb + "-status").value, "needed");
  EXPECT_TRUE(dropdown(kb + "-status").decoration.borderless) << "the row frames it; no outline";
  const std::size_t from = mark();
  // The drop-down already shows "needed" while the row holds "lost". The write must still happen,
  // so the handler may not skip a choice merely because it equals the value shown.
  dropdown(kb + "-status").onChanged("needed");
  // Polls the stored row, since the write ends some time after the handler returns.
  t_.pumpUntil([&] { return field("house_permits", building, "status") == "needed"; }, "the write");
  t_.pumpAndSettle();
  // A permit is updated in place on screen. That is why this test waits on the database
  // everywhere, while the inspections and selections tests wait for a reload.
  EXPECT_EQ(requests(from, "GET", "houses?"), 0u);

  // "Issued" stamps today only on a permit without an issue date.
  tap(kb + "-status");
  tapText("Issued");
  t_.pumpUntil([&] { return field("house_permits", building, "status") == "issued"; }, "issued");
  EXPECT_EQ(field("house_permits", building, "issued_at"), ymd(house_day::today()));
  EXPECT_EQ(dropdown(kb + "-status").value, "issued");
  // The handler is the same one as for the first permit, but this row has a date already, so
  // 2025-01-02 must survive.
  dropdown(ke + "-status").onChanged("issued");
  t_.pumpUntil([&] { return field("house_permits", electrical, "status") == "issued"; }, "issued");
  EXPECT_EQ(field("house_permits", electrical, "issued_at"), "2025-01-02");

  // A number starts from an empty field; it makes the permit issued without stamping a date.
  tap(kp);
  EXPECT_TRUE(shows("Permit number"));
  EXPECT_EQ(hintOf("house-prompt-field"), "B-1042");
  EXPECT_EQ(fieldText("house-prompt-field"), "");
  // The spaces around the number are typed on purpose; the stored value must be the trimmed
  // "B-77".
  type("house-prompt-field", " B-77 ");
  tap("house-prompt-save");
  t_.pumpUntil([&] { return field("house_permits", plumbing, "number") == "B-77"; }, "the number");
  EXPECT_EQ(field("house_permits", plumbing, "status"), "issued");
  // Issuing through the number differs from issuing through the drop-down: the status changes but
  // the date stays unset.
  EXPECT_EQ(field("house_permits", plumbing, "issued_at"), "");
  EXPECT_EQ(subtitleOf(kp, "Plumbing"), "B-77");

  // An empty answer keeps the stored number (its hint) and still makes the permit issued.
  dropdown(kp + "-status").onChanged("applied");
  // Moved away from "issued" first, so that its return to "issued" below can only come from saving
  // the empty prompt.
  t_.pumpUntil([&] { return field("house_permits", plumbing, "status") == "applied"; }, "applied");
  tap(kp);
  EXPECT_EQ(hintOf("house-prompt-field"), "B-77") << "the stored number is the hint";
  EXPECT_EQ(fieldText("house-prompt-field"), "");
  tap("house-prompt-save");
  t_.pumpUntil([&] { return field("house_permits", plumbing, "status") == "issued"; }, "issued");
  EXPECT_EQ(field("house_permits", plumbing, "number"), "B-77");
  EXPECT_EQ(subtitleOf(kp, "Plumbing"), "B-77");

  // A failed write puts the row back and says why.
  failNext("PATCH", "house_permits", 503, "XX000");
  tap(kb);
  // The failure is armed before the prompt is saved and hits the next matching PATCH, so no other
  // permit write may come between.
  type("house-prompt-field", "B-9");
  tap("house-prompt-save");
  t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, "the failure");
  // The text of the played error must reach the message, which shows that the backend's reason is
  // passed on and not replaced by a general phrase.
  EXPECT_NE(t_.snackBarText().find("played XX000"), std::string::npos) << t_.snackBarText();
  EXPECT_EQ(subtitleOf(kb, "Building"), "Tap to add the permit number");
  EXPECT_EQ(field("house_permits", building, "number"), "");
  // This permit was already issued, so the status alone could not reveal a lost rollback; the
  // number and subtitle checked above do that.
  EXPECT_EQ(field("house_permits", building, "status"), "issued");
  clearMessages();
  // And a failed status change puts the old status back in the drop-down.
  failNext("PATCH", "house_permits", 503, "XX000");
  // The status goes from "issued" to "expired" on screen and back again once the write fails; the
  // settle below lets the restored value be built before it is read.
  dropdown(kb + "-status").onChanged("expired");
  t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, "the failure");
  t_.pumpAndSettle();
  EXPECT_EQ(dropdown(kb + "-status").value, "issued");
  EXPECT_EQ(field("house_permits", building, "status"), "issued");
}

TEST_F(HouseOpsTabTest, InspectionsAndSelectionsCycleAndTheirDialogsSave) {
  const auto h = newBuild("Cycle house", false);
  const std::string footing = idOf("house_inspections", h.id, "Footing / foundation");
  const std::string framing = idOf("house_inspections", h.id, "Framing");
  const std::string cabinets = idOf("house_selections", h.id, "Cabinets");
  const std::string counters = idOf("house_selections", h.id, "Counters");
  const HouseDay today = house_day::today();
  // Passed, with a schedule five days ahead: the later steps need a status that scheduling must
  // not lower and a stored date for the picker to start from.
  sql("update public.house_inspections set status = 'passed', completed_at = '2025-02-01', "
      "scheduled_date = $2::date where id = $1::uuid",
      {framing, ymd(house_day::addDays(today, 5))});
  sql("update public.house_selections set status = 'installed', allowance = 1500 where id = "
      "$1::uuid",
      {cabinets});
  open(h.id);
  tapText("Inspections · 7");
  const std::string ki = "house-inspection-" + footing, kf = "house-inspection-" + framing;

  // needed → scheduled → passed (completed today) → failed → needed, the completed date kept.
  const struct {
    // The status and completed date expected after each tap. The first tap leaves the date empty,
    // the second stamps today, and the last two must not clear it.
    const char* status;
    std::string completed;
  } steps[] = {
      {"scheduled", ""}, {"passed", ymd(today)}, {"failed", ymd(today)}, {"needed", ymd(today)}};
  for (const auto& step : steps) {
    // Each tap moves on from the status the screen holds, so the reload has to finish before the
    // next one.
    tapAndReload(ki + "-status");
    EXPECT_EQ(field("house_inspections", footing, "status"), step.status);
    EXPECT_EQ(field("house_inspections", footing, "completed_at"), step.completed) << step.status;
  }
  EXPECT_TRUE(t_.exists(keyed(ki))) << "the card stays open across the reloads";

  // Scheduling: a needed inspection becomes scheduled, a passed one keeps "passed".
  tap(ki);
  // The button is found by its text, so the mark and the wait of tapAndReload() are written out
  // here. The cycle above ended on "needed", the status from which scheduling moves to
  // "scheduled".
  std::size_t from = mark();
  tapText("OK");
  t_.pumpUntil([&] { return requests(from, "GET", "houses?") > 0; }, "the reload");
  loaded();
  EXPECT_EQ(field("house_inspections", footing, "status"), "scheduled");
  // OK is pressed without picking a day, so this is the day the picker opened on.
  EXPECT_EQ(field("house_inspections", footing, "scheduled_date"), ymd(today));
  EXPECT_EQ(subtitleOf(ki, "Footing / foundation"),
            "scheduled · " + intl::formatDate("MMM d", today, "en"));
  tap(kf);
  from = mark();
  tapText("Cancel");
  EXPECT_EQ(requests(from, "PATCH", "house_inspections"), 0u)
      << "a cancelled picker writes nothing";
  tap(kf);
  from = mark();
  tapText("OK");
  t_.pumpUntil([&] { return requests(from, "GET", "houses?") > 0; }, "the reload");
  loaded();
  // The picker opened on the stored date and OK wrote the same one back: five days ahead, not
  // today.
  EXPECT_EQ(field("house_inspections", framing, "status"), "passed");
  EXPECT_EQ(field("house_inspections", framing, "scheduled_date"),
            ymd(house_day::addDays(today, 5)));

  // Selections: the status button cycles; installed goes back to pending.
  tapText("Selections · 8");
  const std::string kc = "house-selection-" + cabinets, ko = "house-selection-" + counters;
  tapAndReload(ko + "-status");
  EXPECT_EQ(field("house_selections", counters, "status"), "selected");
  tapAndReload(kc + "-status");
  EXPECT_EQ(field("house_selections", cabinets, "status"), "pending");
  // The tap above left this row "pending"; the dialog's rule for keeping a status is tested from
  // "installed", and the screen has to be opened again to see it.
  sql("update public.house_selections set status = 'installed' where id = $1::uuid", {cabinets});
  open(h.id);
  tapText("Selections · 8");

  // The dialog: a refused amount keeps it open; a blank allowance keeps the stored one.
  tap(kc);
  // The stored amount is shown as a decimal number, so 1500 reads "1500.0".
  EXPECT_EQ(fieldText("house-sel-allowance"), "1500.0");
  EXPECT_EQ(fieldText("house-sel-actual"), "");
  type("house-sel-actual", "1.2.3");
  from = mark();
  tap("house-sel-save");
  EXPECT_TRUE(shows("Enter an amount like 1250.50."));
  // The amount is checked before anything is sent, and the dialog stays open, so the lines below
  // type into the same fields.
  EXPECT_EQ(requests(from, "PATCH", "house_selections"), 0u);
  type("house-sel-allowance", "");
  // The dollar sign and the comma are dropped in reading, giving 1725.25.
  type("house-sel-actual", "$1,725.25");
  type("house-sel-vendor", "  Acme  ");
  tapAndReload("house-sel-save");
  EXPECT_EQ(field("house_selections", cabinets, "status"), "installed") << "no choice, status kept";
  // Compared as a number, because the column's text may carry more digits than "1500".
  EXPECT_EQ(std::stod(field("house_selections", cabinets, "allowance")), 1500);
  EXPECT_EQ(field("house_selections", cabinets, "actual_cost"), "1725.25");
  EXPECT_EQ(field("house_selections", cabinets, "vendor"), "Acme");
  tap(kc);
  type("house-sel-choice", " Shaker white ");
  tapAndReload("house-sel-save");
  // Entering a choice moves the row to "selected" even from "installed"; the save before it had no
  // choice and left the status alone.
  EXPECT_EQ(field("house_selections", cabinets, "status"), "selected");
  EXPECT_EQ(field("house_selections", cabinets, "choice"), "Shaker white");
  // Whole amounts are shown without cents and others with them: $1500 beside $1725.25.
  EXPECT_EQ(subtitleOf(kc, "Cabinets"), "Shaker white · Allow $1500 · Actual $1725.25 · selected");
  tap(kc);
  from = mark();
  tap("house-sel-cancel");
  EXPECT_EQ(requests(from, "PATCH", "house_selections"), 0u);
}

TEST_F(HouseOpsTabTest, DrawsAdvanceAndEachDrawGetsOneInvoice) {
  const auto h = newBuild("Draw house");
  const std::string d1 = idOf("house_draws", h.id, "Draw 1 — Foundation");
  const std::string d2 = idOf("house_draws", h.id, "Draw 2 — Framing");
  const std::string d3 = idOf("house_draws", h.id, "Draw 3 — Dry-in / mechanicals");
  // "approved" comes just before "paid", so one tap on each of these draws reaches the step that
  // may ask about an invoice.
  sql("update public.house_draws set status = 'approved' where id in ($1::uuid, $2::uuid, "
      "$3::uuid)",
      {d1, d2, d3});
  sql("update public.house_draws set amount = 0 where id = $1::uuid", {d2});
  open(h.id);
  tapText("Draws · 5");
  const std::string k1 = "house-draw-" + d1, k2 = "house-draw-" + d2, k3 = "house-draw-" + d3;
  const HouseDay today = house_day::today();
  // The first draw is 15% of the 400000 contract: 0.15 × 400000 = 60000.
  EXPECT_EQ(subtitleOf(k1, "Draw 1 — Foundation"), "15% · $60000 · approved");
  EXPECT_FALSE(t_.exists(keyed(k2 + "-invoice"))) << "no amount, nothing to invoice";

  // Paid without an amount offers no invoice; paid moves on to planned and keeps its date.
  tapAndReload(k2 + "-cycle");
  EXPECT_FALSE(shows("Create draft invoice?"));
  EXPECT_EQ(field("house_draws", d2, "status"), "paid");
  EXPECT_EQ(field("house_draws", d2, "paid_at"), ymd(today));
  tapAndReload(k2 + "-cycle");
  EXPECT_EQ(field("house_draws", d2, "status"), "planned");
  // Going round from "paid" to "planned" does not clear the date, so paid_at alone does not mean
  // that a draw is paid now.
  EXPECT_EQ(field("house_draws", d2, "paid_at"), ymd(today));

  // Paid with an amount asks; "Not now" leaves the draw paid and uninvoiced.
  tap(k1 + "-cycle");
  // The question comes up before the reload that tapAndReload() waits for, so the reload is
  // awaited on the answer instead.
  t_.pumpUntil([&] { return shows("Create draft invoice?"); }, "the question");
  EXPECT_TRUE(shows("Bill $60000 for Draw 1 — Foundation. You review it before sending."));
  tapAndReload("house-draw-not-now");
  EXPECT_EQ(field("house_draws", d1, "status"), "paid");
  EXPECT_EQ(
      value("select count(*)::text from public.invoices where house_draw_id = $1::uuid", {d1}),
      "0");
  EXPECT_TRUE(t_.exists(keyed(k1 + "-invoice"))) << "the Draws card stays open";

  // A failed draft says why and reloads; the draw can be invoiced again.
  failNext("POST", "rpc/create_invoice", 503, "XX000");
  std::size_t failed = mark();
  tap(k1 + "-invoice");
  t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, "the failure");
  EXPECT_NE(t_.snackBarText().find("played XX000"), std::string::npos) << t_.snackBarText();
  // The message and the reload both follow the failure; the button is read only after both, when
  // the draft no longer blocks it.
  t_.pumpUntil([&] { return requests(failed, "GET", "houses?") > 0; }, "the reload");
  loaded();
  EXPECT_TRUE(enabled(k1 + "-invoice"));
  clearMessages();

  // Two taps on "Invoice" before the draft is back make one invoice.
  proxy_->policy = [](const ProxyRequest& r) {
    return r.target.starts_with("/rest/v1/rpc/create_invoice") ? FaultProxy::Step::kHold
                                                               : FaultProxy::Step::kForward;
  };
  std::size_t from = mark();
  tap(k1 + "-invoice");
  // A held call proves that the request has left the screen, so the buttons read next are in their
  // waiting state.
  t_.pumpUntil([&] { return proxy_->heldCount() > 0; }, "the draft");
  EXPECT_FALSE(enabled(k1 + "-invoice"));
  EXPECT_FALSE(enabled("house-send")) << "the long actions wait for the draft";
  HouseDrawRecord shown;
  // Copies the row as the screen still has it, paid and without an invoice. This is what a handler
  // from the old frame would pass.
  for (const auto& d : screen().bundle_->draws)
    if (d.id == d1) shown = d;
  screen().invoiceDraw(shown);  // a second tap that got through before the rebuild
  // An advance from the row on screen would write back its old status and no invoice.
  EXPECT_FALSE(enabled(k1 + "-cycle"));
  // Had this advance gone through, the stored status would have moved on from "paid"; the check
  // after the release finds it still "paid".
  screen().cycleDraw(shown);
  // Leaves time for a stray second request to go out before the held one is released, so that it
  // would show in the count.
  t_.pump(std::chrono::milliseconds(200));
  // The policy is removed before the release, so that later calls, such as the next draft, are not
  // held as well.
  proxy_->policy = nullptr;
  proxy_->releaseHeld();
  t_.pumpUntil([&] { return t_.snackBarText().starts_with("Draft invoice "); }, "the invoice");
  t_.pumpUntil([&] { return !t_.exists(keyed(k1 + "-invoice")); }, "the reload");
  loaded();
  const std::string invoice =
      value("select id::text from public.invoices where house_draw_id = $1::uuid", {d1});
  EXPECT_EQ(t_.snackBarText(), "Draft invoice " + invoice);
  // Counted from the mark taken after the failed attempt, so that attempt is not included.
  EXPECT_EQ(requests(from, "POST", "rpc/create_invoice"), 1u);
  EXPECT_EQ(
      value("select count(*)::text from public.invoices where house_draw_id = $1::uuid", {d1}),
      "1");
  // The link is kept on both rows: the invoice names the draw, and the draw names the invoice. The
  // second is what the subtitle shows and what removes the button.
  EXPECT_EQ(field("house_draws", d1, "invoice_id"), invoice);
  EXPECT_EQ(field("house_draws", d1, "status"), "paid");
  EXPECT_EQ(subtitleOf(k1, "Draw 1 — Foundation"), "15% · $60000 · paid · Invoice " + invoice);
  EXPECT_TRUE(enabled("house-send"));

  // "Draft invoice" in the question drafts it at once.
  clearMessages();
  // The first invoice's message had to be cleared, because the wait below accepts any text that
  // starts with "Draft invoice ".
  tap(k3 + "-cycle");
  t_.pumpUntil([&] { return shows("Create draft invoice?"); }, "the question");
  tap("house-draw-draft");
  t_.pumpUntil([&] { return t_.snackBarText().starts_with("Draft invoice "); }, "the invoice");
  t_.pumpUntil([&] { return !t_.exists(keyed(k3 + "-invoice")); }, "the reload");
  loaded();
  EXPECT_EQ(
      value("select count(*)::text from public.invoices where house_draw_id = $1::uuid", {d3}),
      "1");
  // A paid draw that has its invoice offers none when it comes round to paid again.
  for (int i = 0; i < 4; ++i) tapAndReload(k1 + "-cycle");
  // The cycle has four statuses, so four taps from "paid" end on "paid" again, this time with the
  // invoice already linked.
  EXPECT_EQ(field("house_draws", d1, "status"), "paid");
  EXPECT_FALSE(shows("Create draft invoice?"));
}

TEST_F(HouseOpsTabTest, InvoicingWithoutAHomeownerSaysSoAndMakesNothing) {
  const auto h = newBuild("Ownerless", false);
  const std::string d1 = idOf("house_draws", h.id, "Draw 1 — Foundation");
  open(h.id);
  tapText("Draws · 5");
  const std::size_t from = mark();
  // The draw has an amount and no invoice, so the button is offered although it was never set to
  // paid; the missing homeowner is noticed only on the tap.
  tap("house-draw-" + d1 + "-invoice");
  EXPECT_EQ(t_.snackBarText(), "Attach a homeowner before invoicing a draw.");
  // A request sent late would otherwise be missed by the two zero counts below.
  t_.pump(std::chrono::milliseconds(300));
  EXPECT_EQ(requests(from, "POST", "rpc/create_invoice"), 0u);
  EXPECT_EQ(requests(from, "GET", "houses?"), 0u) << "no reload";
  EXPECT_EQ(
      value("select count(*)::text from public.invoices where house_draw_id = $1::uuid", {d1}),
      "0");
}

TEST_F(HouseOpsTabTest, TheLotDialogSetsLotContractCoAndWarranty) {
  const auto h = newBuild("Lot house", false);
  open(h.id);
  tap("house-lot");
  EXPECT_TRUE(shows("Lot and contract"));
  EXPECT_TRUE(shows("Certificate of occupancy"));
  // The dialog starts from the contract price given when the house was made.
  EXPECT_EQ(fieldText("house-lot-contract"), "400000.0");
  picture("ops-lot-dialog");
  type("house-lot-community", "  Oak Ridge ");
  type("house-lot-number", "7");
  type("house-lot-block", "B");
  type("house-lot-plan", "Aspen");
  type("house-lot-contract", "1.2.3");
  std::size_t from = mark();
  tap("house-lot-save");
  EXPECT_TRUE(shows("Enter an amount like 1250.50."));
  EXPECT_TRUE(shows("Lot and contract"));
  // As in the selection dialog, one unreadable amount stops the whole save, including the valid
  // lot fields typed above.
  EXPECT_EQ(requests(from, "PATCH", "houses"), 0u);
  type("house-lot-contract", "$350,000");
  tap("house-lot-co");
  tapText("OK");
  const HouseDay today = house_day::today();
  // The dialog shows the year of the date and the card's subtitle does not, hence the two formats
  // in this test.
  EXPECT_TRUE(shows("CO " + intl::formatDate("MMM d, y", today, "en")));
  tapAndReload("house-lot-save");
  // Reads the row once, so that all fields are checked as left by the same save.
  const auto row =
      sql("select community, lot_number, block, plan_name, contract_price::text as price, "
          "co_date::text as co, warranty_start::text as ws from public.houses where id = $1::uuid",
          {h.id});
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0]["community"], "Oak Ridge");
  EXPECT_EQ(row[0]["lot_number"], "7");
  EXPECT_EQ(row[0]["block"], "B");
  EXPECT_EQ(row[0]["plan_name"], "Aspen");
  EXPECT_EQ(std::stod(row[0]["price"].get<std::string>()), 350000);
  EXPECT_EQ(row[0]["co"], ymd(today));
  // Only the CO date was chosen; the save sets the warranty start to the same day.
  EXPECT_EQ(row[0]["ws"], ymd(today));
  EXPECT_TRUE(shows("Oak Ridge · Lot 7 · Blk B"));
  // The month may go past 12 here, and the day is expected to carry into the next year: month 3 +
  // 12 = 15 is March a year later.
  const HouseDay end = house_day::of(today.year(), today.month() + 12, today.day());
  EXPECT_TRUE(shows("Aspen · CO " + intl::formatDate("MMM d", today, "en") + " · Warranty to " +
                    intl::formatDate("MMM d", end, "en")));

  // Every save with a CO date sets the warranty start again; a blank price removes it.
  sql("update public.houses set warranty_start = '2024-01-01' where id = $1::uuid", {h.id});
  // Opened again so that the screen holds the 2024 warranty start; the save below must replace it
  // although only the price is touched.
  open(h.id);
  tap("house-lot");
  EXPECT_EQ(fieldText("house-lot-community"), "Oak Ridge");
  type("house-lot-contract", "");
  tapAndReload("house-lot-save");
  EXPECT_EQ(houseField(h.id, "warranty_start"), ymd(today));
  // A blank contract price clears the stored one, unlike the blank allowance of a selection, which
  // keeps it.
  EXPECT_EQ(houseField(h.id, "contract_price"), "");
  tap("house-lot");
  from = mark();
  tap("house-lot-cancel");
  EXPECT_EQ(requests(from, "PATCH", "houses"), 0u);
}

TEST_F(HouseOpsTabTest, DailyCloseChangeOrdersAndPunchList) {
  // A plain house without the builder kit, since these sections are offered for every kind of
  // house in these tests.
  const auto h = house("Site house");
  sql("update public.houses set co_date = '2025-03-05' where id = $1::uuid", {h.id});
  open(h.id);
  const HouseDay today = house_day::today();
  // Run again at each call, so it sees the rows after the latest save; the date limits it to
  // today's log.
  const auto logs = [&] {
    return sql(
        "select notes, weather from public.house_daily_logs where house_id = $1::uuid and "
        "log_date = $2::date",
        {h.id, ymd(today)});
  };

  // Daily close: twice on one day leaves one log with the second answer.
  tap("house-daily-close");
  // Without a log for today the weather starts at "clear". The selection holds the stored word, in
  // lower case, while the button is tapped by its label.
  EXPECT_EQ(t_.props<SegmentedButtonProps>(keyed("house-daily-weather")).selected,
            std::vector<std::string>{"clear"});
  tapText("Rain");
  type("house-daily-notes", " Framing done ");
  tapAndReload("house-daily-save");
  EXPECT_TRUE(shows("rain · Framing done"));
  tap("house-daily-close");
  // The dialog is filled from today's log, with the notes already trimmed, so a second close edits
  // the first.
  EXPECT_EQ(fieldText("house-daily-notes"), "Framing done");
  EXPECT_EQ(t_.props<SegmentedButtonProps>(keyed("house-daily-weather")).selected,
            std::vector<std::string>{"rain"});
  tapText("Snow");
  type("house-daily-notes", "Dried in");
  tapAndReload("house-daily-save");
  auto rows = logs();
  // One row after two saves: the day's log is replaced and not added to.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["notes"], "Dried in");
  EXPECT_EQ(rows[0]["weather"], "snow");
  tap("house-daily-close");
  std::size_t from = mark();
  tap("house-daily-cancel");
  EXPECT_EQ(requests(from, "POST", "house_daily_logs"), 0u);

  // Change orders: a blank title adds nothing whatever the amount, and says so under the field;
  // a refused amount keeps the dialog open.
  tapText("Change orders · 0");
  tap("house-change-add");
  EXPECT_TRUE(shows("Change order"));
  picture("ops-change-order-dialog");
  type("house-change-title", "   ");
  // The amount is valid, so only the blank title can be the reason why nothing is sent.
  type("house-change-amount", "500");
  from = mark();
  tap("house-change-save");
  t_.pump(std::chrono::milliseconds(200));
  EXPECT_TRUE(shows("This field is required."));
  EXPECT_EQ(requests(from, "POST", "house_change_orders"), 0u);
  type("house-change-title", " Upgrade tile ");
  for (const std::string typed : {"1.2.3", "ten"}) {
    type("house-change-amount", typed);
    tap("house-change-save");
    EXPECT_TRUE(shows("Enter an amount like 1250.50.")) << typed;
    // The refused text stays in the field for the user to correct; it is neither cleared nor
    // rewritten.
    EXPECT_EQ(fieldText("house-change-amount"), typed);
  }
  // The mark dates from before the blank title, so this covers all three refused saves.
  EXPECT_EQ(requests(from, "POST", "house_change_orders"), 0u);
  type("house-change-amount", "$1,250.50");
  tapAndReload("house-change-save");
  tap("house-change-add");
  type("house-change-title", "Extra outlet");
  // The amount field is left alone: an order without an amount is accepted, and its subtitle is
  // then just the status.
  tapAndReload("house-change-save");
  EXPECT_TRUE(shows("Change orders · 2"));
  const std::string tile = idOf("house_change_orders", h.id, "Upgrade tile");
  const std::string outlet = idOf("house_change_orders", h.id, "Extra outlet");
  EXPECT_EQ(subtitleOf("house-change-" + tile, "Upgrade tile"), "$1250.50 · draft");
  EXPECT_EQ(subtitleOf("house-change-" + outlet, "Extra outlet"), "draft");
  // Starts from "draft", so three taps go once round the cycle and end where they began.
  for (const char* next : {"approved", "billed", "draft"}) {
    tapAndReload("house-change-" + tile + "-status");
    EXPECT_EQ(field("house_change_orders", tile, "status"), next);
  }

  // Punch list: spaces add nothing; ticking writes the opposite of the stored flag.
  tapText("Punch / warranty · 0 open");
  // The section shows the house's CO date in place of the hint it gives when there is none.
  EXPECT_TRUE(shows("CO Mar 5"));
  tap("house-punch-add");
  EXPECT_TRUE(shows("Punch item"));
  EXPECT_EQ(hintOf("house-prompt-field"), "Touch up paint");
  type("house-prompt-field", "   ");
  from = mark();
  tap("house-prompt-save");
  t_.pump(std::chrono::milliseconds(200));
  EXPECT_EQ(requests(from, "POST", "house_punches"), 0u);
  for (const char* title : {"Caulk tub", "Door stop"}) {
    tap("house-punch-add");
    type("house-prompt-field", title);
    tapAndReload("house-prompt-save");
  }
  EXPECT_TRUE(shows("Punch / warranty · 2 open"));
  const std::string caulk = idOf("house_punches", h.id, "Caulk tub");
  tapAndReload("house-punch-" + caulk);
  EXPECT_EQ(field("house_punches", caulk, "is_done"), "true");
  // The title counts open items only: two were added and one was ticked, which leaves one.
  EXPECT_TRUE(shows("Punch / warranty · 1 open"));
  picture("ops-site");
}

TEST_F(HouseOpsTabTest, AViewerChangesNothing) {
  const auto h = newBuild("Viewed build");
  // The kit seeds no punch items or change orders, so one of each is added to give the viewer a
  // row to tap in every section.
  sql("insert into public.house_punches (house_id, title) values ($1::uuid, 'Caulk')", {h.id});
  sql("insert into public.house_change_orders (house_id, title) values ($1::uuid, 'Extra')",
      {h.id});
  const std::string permit = idOf("house_permits", h.id, "Building");
  const std::string inspection = idOf("house_inspections", h.id, "Framing");
  const std::string selection = idOf("house_selections", h.id, "Cabinets");
  const std::string draw = idOf("house_draws", h.id, "Draw 1 — Foundation");
  const std::string punch = idOf("house_punches", h.id, "Caulk");
  const std::string order = idOf("house_change_orders", h.id, "Extra");
  // The role is changed after the rows are prepared and before the screen opens, so the screen
  // loads with the viewer's rights.
  actAs("technician");
  open(h.id);
  for (const char* title : {"Permits · 4", "Inspections · 7", "Draws · 5", "Selections · 8",
                            "Change orders · 1", "Punch / warranty · 1 open"})
    tapText(title);
  const std::string denied = "Editing houses requires permission from an admin for your group.";
  const std::size_t from = mark();
  // The controls stay tappable for a viewer and answer with the reason, so each key is tapped and
  // the message is checked, not whether the button is disabled.
  for (const std::string& key :
       {std::string("house-lot"), "house-permit-" + permit, "house-inspection-" + inspection,
        "house-inspection-" + inspection + "-status", "house-selection-" + selection,
        "house-selection-" + selection + "-status", "house-draw-" + draw + "-cycle",
        "house-draw-" + draw + "-invoice", std::string("house-daily-close"),
        std::string("house-change-add"), "house-change-" + order + "-status",
        std::string("house-punch-add"), "house-punch-" + punch}) {
    // Cleared before each tap, so that the message must come from this control and not from the
    // one before.
    clearMessages();
    tap(key);
    EXPECT_EQ(t_.snackBarText(), denied) << key;
  }
  clearMessages();
  // A drop-down is changed through its menu and not by one tap, so its handler is called directly;
  // it has to refuse as well.
  dropdown("house-permit-" + permit + "-status").onChanged("issued");
  t_.pumpAndSettle();
  EXPECT_EQ(t_.snackBarText(), denied);
  // The message alone is not enough: no dialog may have opened behind it either.
  EXPECT_FALSE(shows("Lot and contract"));
  EXPECT_FALSE(shows("Permit number"));
  EXPECT_FALSE(t_.exists(keyed("house-daily-save")));
  // An empty path takes in writes to any table, so one check covers all the controls tapped above.
  EXPECT_EQ(requests(from, "PATCH", ""), 0u);
  EXPECT_EQ(requests(from, "POST", ""), 0u);
  EXPECT_EQ(field("house_permits", permit, "status"), "needed");
}

}  // namespace
}  // namespace app
