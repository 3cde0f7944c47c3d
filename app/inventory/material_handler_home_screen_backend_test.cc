// The material handler's home headless against the local backend, under a router whose run and
// label pages are stand-ins: who sees the create buttons, the open runs, a run for a build, and the
// multi-area composer's rules, its dismissal included.
#include "app/inventory/material_handler_home_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/services/inventory/inventory_backend_fixture.h"
#include "app/services/material_handler/material_handler_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

Finder byKey(const std::string& key) { return find::byKey(ValueKey(key)); }

// Seeds rows through SQL or the service, opens the real page on them and drives it by widget keys.
// Rows needed by the first load must exist before open() is called.
class MaterialHandlerHomeTest : public testing::InventoryFixture {
 protected:
  void SetUp() override {
    InventoryFixture::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    t_.setWindowSize({900, 1400});
  }

  // The home at "/", the run and label pages as stand-ins that name their path and go back.
  void open(Brightness brightness = Brightness::light) {
    auto back = [](BuildContext& c, const RouterState& s) -> Widget {
      BuildContext* ctx = &c;
      return Scaffold({.body = Center(TextButton({.key = ValueKey("back"),
                                                  .onPressed = [ctx] { Router::of(*ctx).pop(); },
                                                  .child = Text("at " + s.path)}))});
    };
    // Each call makes a new router and app, so a test can call open() again to see the page start
    // afresh.
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"MaterialHandler", "/",
                    [](BuildContext&, const RouterState&) -> Widget {
                      return std::make_shared<MaterialHandlerHomeScreen>();
                    }},
                   {"MaterialLabels", "/material-handler/labels", back},
                   {"MaterialPickRun", "/material-handler/run/:runId", back}}});
    auto r = router_;
    t_.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
        .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); },
    }));
    // The list's key appears once the page has left its spinner, so the first load is over when
    // open() returns.
    t_.pumpUntil([&] { return t_.exists(byKey("handler-list")); }, "the runs");
  }
  // Pumps until the finder matches; its description names what was being waited for.
  void until(const Finder& f) {
    t_.pumpUntil([&] { return t_.exists(f); }, f.description);
  }
  // Changes just the role in the current organization context, which must exist. The page reads
  // the rights while it builds, so call this before open().
  void asRole(const std::string& role) {
    auto context = *AuthService::instance().organizationContext();
    context.role = role;
    AuthService::instance().setOrganizationContext(context);
  }
  // An empty description is stored as null by nullif, which gives a part that can be found by its
  // number alone.
  std::int64_t activePart(const std::string& number, const std::string& description = "") {
    return insertId(
        "insert into public.parts (organization_id, part_number, description, is_active) values "
        "($1, $2, nullif($3, ''), true)",
        {org_, number, description});
  }
  std::int64_t place(const std::string& name, const std::string& type) {
    return insertId(
        "insert into public.storage_locations (organization_id, name, location_type) values ($1, "
        "$2, $3)",
        {org_, name, type});
  }
  // Creates a run with one line through the service instead of SQL, so it has the shape the app
  // itself writes. value() throws if no run was made, which fails the test at once.
  std::int64_t runOf(const std::string& title, std::int64_t part, std::int64_t to, double qty) {
    MaterialPickDraftLine d;
    d.partId = part;
    d.partNumber = "P";
    d.qty = qty;
    d.toLocationId = to;
    return wait(MaterialHandlerService::instance().createRun({d}, "multi_area", title)).value();
  }
  // The count comes back as text, so compare it with "0" or "1".
  std::string runsTitled(const std::string& title) {
    return one("select count(*)::text as v from public.material_pick_runs where "
               "organization_id = $1::uuid and title = $2",
               {org_, title});
  }
  // The same text may already stand elsewhere on the sheet, so the last match is taken as the
  // entry in the opened menu.
  void choose(const char* dropdown, const std::string& entry) {
    t_.tap(byKey(dropdown));
    t_.pumpAndSettle();
    t_.tap(find::text(entry).last());
    t_.pumpAndSettle();
  }
  void openComposer() {
    t_.tap(byKey("handler-multi-area"));
    until(byKey("walk-add"));
    // The places arrive after the form does. Without this wait, a test could open a dropdown that
    // has no entries yet.
    t_.pumpUntil([&] { return !t_.exists(byKey("walk-loading")); }, "the parts and locations");
  }

  // Members are destroyed in reverse order, so the tester goes first, while the router still
  // exists.
  std::shared_ptr<Router> router_;
  WidgetTester t_;
};

TEST_F(MaterialHandlerHomeTest, ATechnicianSeesTheRunsButNoCreateButtons) {
  const auto part = activePart("BR-1");
  const auto bay = place("Bay 2", "work_area");
  const auto picking = runOf("Picked, not dropped", part, bay, 2);
  const auto done = runOf("All done", part, bay, 1);
  // Picks the full quantity, 2 of 2, without dropping it off. The line must still count as open,
  // so the card below reads "1 open lines · picking".
  sql("update public.material_pick_lines set picked_qty = requested_qty where pick_run_id = "
      "$1::bigint",
      {s(picking)});
  sql("update public.material_pick_runs set status = 'picking' where id = $1::bigint",
      {s(picking)});
  sql("update public.material_pick_runs set status = 'done' where id = $1::bigint", {s(done)});
  const struct {
    const char* role;
    bool creates;
  } cases[] = {{"owner", true}, {"member", true}, {"technician", false}};
  // Runs each role against the same two runs: the buttons depend on the role, the list does not.
  // The trace names the role when a check fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    asRole(c.role);
    open();
    EXPECT_EQ(t_.exists(byKey("handler-from-build")), c.creates);
    EXPECT_EQ(t_.exists(byKey("handler-multi-area")), c.creates);
    EXPECT_TRUE(t_.exists(find::text("1 open lines · picking")));
    EXPECT_FALSE(t_.exists(find::text("All done")));
  }
  // No open run at all.
  sql("update public.material_pick_runs set status = 'done' where organization_id = $1::uuid",
      {org_});
  // The role is still technician from the last case, so this also shows that the empty text and
  // the label button do not need the right to create runs.
  open();
  EXPECT_TRUE(t_.exists(
      find::text("No open pick lists. An admin can send a full build or a multi-area walk.")));
  t_.tap(byKey("handler-print-labels"));
  until(find::text("at /material-handler/labels"));
}

TEST_F(MaterialHandlerHomeTest, TheComposersRules) {
  place("Warehouse A", "warehouse");
  place("Warehouse B", "warehouse");
  const auto bay = place("Bay 2", "work_area");
  // Ten parts, BOLT-10 to BOLT-19, are two more than the composer lists, so the count of 8 below
  // shows the limit at work.
  for (int i = 10; i < 20; ++i) activePart("BOLT-" + std::to_string(i), "Hex bolt");
  const auto bracket = activePart("BR-1", "Bracket");
  open();
  openComposer();
  // Of two warehouses, the one whose name sorts last.
  EXPECT_TRUE(t_.exists(find::descendant(byKey("walk-from"), find::text("Warehouse B"))));
  // With no line yet, the start button must be disabled.
  EXPECT_FALSE(t_.props<ButtonProps>(byKey("walk-start")).enabled);

  t_.enterText(byKey("walk-part"), "zzqq");
  EXPECT_FALSE(t_.exists(find::textContaining("BOLT-")));
  t_.enterText(byKey("walk-part"), "bolt");
  // Looking for "BOLT-" with its dash counts the titles alone; the subtitle "Hex bolt" and the
  // typed "bolt" do not match.
  EXPECT_EQ(t_.count(find::textContaining("BOLT-")), 8u);
  EXPECT_FALSE(t_.exists(byKey("walk-match-" + s(bracket))));

  // Nothing is added without a part, a drop-off or a quantity above 0.
  t_.enterText(byKey("walk-part"), "bracket");
  t_.tap(byKey("walk-match-" + s(bracket)));
  // The tap replaced the typed word with the chosen part's number.
  EXPECT_EQ(t_.props<EditableTextProps>(byKey("walk-part")).text, "BR-1");
  t_.tap(byKey("walk-add"));  // no drop-off yet
  choose("walk-to", "Bay 2");
  // A quantity that is not above 0 says why under the field, and stays as typed.
  const std::pair<const char*, const char*> refused[] = {
      {"abc", "Enter a number."}, {"0", "Zero is not allowed."},
      {"-1", "Negative numbers are not allowed."}, {"", "This field is required."}};
  // The part and drop-off are both set by now, so the quantity is the one thing left that can stop
  // the line.
  for (const auto& [qty, why] : refused) {
    t_.enterText(byKey("walk-qty"), qty);
    t_.tap(byKey("walk-add"));
    const auto& field = t_.props<EditableTextProps>(byKey("walk-qty"));
    EXPECT_EQ(field.decoration.errorText, why) << qty;
    EXPECT_EQ(field.text, qty);
  }
  // Covers the tap without a drop-off as well as the four refused quantities: none of them left a
  // line behind.
  EXPECT_FALSE(t_.exists(byKey("walk-line-0")));
  // The spaces around the number are accepted, and the line shows 2.5 without them.
  t_.enterText(byKey("walk-qty"), " 2.5 ");
  t_.tap(byKey("walk-add"));
  ASSERT_TRUE(t_.exists(byKey("walk-line-0")));
  EXPECT_TRUE(t_.exists(find::descendant(byKey("walk-line-0"), find::text("BR-1 × 2.5"))));
  EXPECT_TRUE(t_.exists(find::descendant(byKey("walk-line-0"), find::text("Bay 2"))));
  EXPECT_EQ(t_.props<EditableTextProps>(byKey("walk-part")).text, "");
  EXPECT_EQ(t_.props<EditableTextProps>(byKey("walk-qty")).text, "1");
  // The part was cleared: adding again does nothing.
  t_.tap(byKey("walk-add"));
  EXPECT_FALSE(t_.exists(byKey("walk-line-1")));
  EXPECT_TRUE(t_.props<ButtonProps>(byKey("walk-start")).enabled);

  t_.tap(byKey("walk-start"));
  until(find::textContaining("at /material-handler/run/"));
  // One query checks several things: the title, mode and drop-off filter the row, and the returned
  // text joins quantity and work area into "2.5 Bay 2".
  EXPECT_EQ(one("select l.requested_qty || ' ' || l.work_area as v from "
                "public.material_pick_lines l join public.material_pick_runs r on r.id = "
                "l.pick_run_id where r.organization_id = $1::uuid and r.title = 'Multi-area "
                "pick' and r.mode = 'multi_area' and l.to_location_id = $2::bigint",
                {org_, s(bay)}),
            "2.5 Bay 2");
}

// The barrier closes the sheet without a result, so this shows that the lines, not the sheet's
// result, decide whether a run is made.
TEST_F(MaterialHandlerHomeTest, DismissingAfterAddingStillCreatesTheRun) {
  place("Bay 2", "work_area");
  const auto bracket = activePart("BR-1");
  open();
  // Dismissed with no line: nothing is made.
  openComposer();
  t_.tapBarrier();
  t_.pumpAndSettle();
  EXPECT_EQ(runsTitled("Multi-area pick"), "0");

  openComposer();
  // This part has no description, so the match comes from its number.
  t_.enterText(byKey("walk-part"), "BR-1");
  t_.tap(byKey("walk-match-" + s(bracket)));
  choose("walk-to", "Bay 2");
  t_.tap(byKey("walk-add"));
  t_.tapBarrier();
  until(find::textContaining("at /material-handler/run/"));
  EXPECT_EQ(runsTitled("Multi-area pick"), "1");
  // Back home, the list is read again and shows the new run.
  t_.tap(byKey("back"));
  // The text holds the new run's line count and status, which the page can only know by loading
  // again.
  until(find::text("1 open lines · open"));
}

TEST_F(MaterialHandlerHomeTest, ARunForABuild) {
  open();
  // No build exists yet, so the message must come instead of a sheet.
  t_.tap(byKey("handler-from-build"));
  until(find::text("No open builds to pick for."));

  const auto part = activePart("BR-1");
  // The name given here is expected as the subtitle of the build's row further down.
  const auto bom = insertId(
      "insert into public.assembly_boms (organization_id, name) values ($1, 'Crane body')", {org_});
  const auto order = [&](const std::string& number, const std::string& status) {
    return insertId(
        "insert into public.build_orders (organization_id, bom_id, order_number, quantity, "
        "status) values ($1, $2::bigint, $3, 1, $4)",
        {org_, s(bom), number, status});
  };
  // The quantities travel as text and are cast to float8 in the statement, so 3 is sent as
  // "3.000000".
  const auto material = [&](std::int64_t build, double required, double picked) {
    sql("insert into public.build_order_materials (organization_id, build_order_id, part_id, "
        "part_number, required_qty, picked_qty) values ($1, $2::bigint, $3::bigint, 'BR-1', "
        "$4::float8, $5::float8)",
        {org_, s(build), s(part), std::to_string(required), std::to_string(picked)});
  };
  // Nothing is left on this build, 2 of 2, yet it is still listed, because the sheet goes by
  // status and not by quantity.
  const auto picked = order("BO-1", "planned");
  material(picked, 2, 2);
  // Has 3 required and 1 picked, so 2 are left and a run can be made. From here on the name open
  // means this build's id and hides the fixture's open().
  const auto open = order("BO-2", "in_progress");
  material(open, 3, 1);
  // Completed, so it must not be offered; its id is not needed.
  order("BO-3", "completed");
  const auto bay = place("Bay 2", "work_area");

  t_.tap(byKey("handler-from-build"));
  until(byKey("handler-build-" + s(picked)));
  EXPECT_TRUE(t_.exists(find::text("Pull every part for a build")));
  EXPECT_FALSE(t_.exists(find::text("BO-3")));
  EXPECT_TRUE(t_.exists(find::descendant(byKey("handler-build-" + s(open)),
                                         find::text("Crane body"))));
  t_.tap(byKey("handler-build-" + s(picked)));
  until(byKey("handler-drop-" + s(bay)));
  // The stored type "work_area" is shown with a space.
  EXPECT_TRUE(t_.exists(find::text("work area")));
  t_.tap(byKey("handler-drop-" + s(bay)));
  // The page stays where it is after this message, so the next attempt starts from the same
  // screen.
  until(find::text("Nothing left to pick on that build."));

  t_.tap(byKey("handler-from-build"));
  until(byKey("handler-build-" + s(open)));
  t_.tap(byKey("handler-build-" + s(open)));
  until(byKey("handler-drop-" + s(bay)));
  t_.tap(byKey("handler-drop-" + s(bay)));
  until(find::textContaining("at /material-handler/run/"));
  t_.tap(byKey("back"));
  // Matches the end of the text, so the number of lines in the run is not checked here.
  until(find::textContaining("open lines · open"));
}

// Pictures for a developer to look at (BALTRUNE_SHOTS_DIR, else the test's temporary folder).
TEST_F(MaterialHandlerHomeTest, Pictures) {
  const auto part = activePart("BR-1", "Bracket");
  const auto bay = place("Bay 2", "work_area");
  // runOf() makes both runs in the mode "multi_area"; the build-like title is just text for the
  // picture.
  runOf("Crane body BO-7", part, bay, 4);
  runOf("Multi-area pick", part, bay, 2);
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // An unset variable and an empty one both lead to the temporary folder.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  // Writes two pictures per theme, such as "material-handler-dark.png" and
  // "multi-area-walk-dark.png". The checks only ask that the files could be written, not how they
  // look.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    open(b);
    EXPECT_TRUE(EngineLayout::of(t_.binding())->tree().writePng(folder + "/material-handler-" +
                                                                 name + ".png"));
    openComposer();
    // Finds BR-1, so the picture shows a match under the field.
    t_.enterText(byKey("walk-part"), "br");
    EXPECT_TRUE(EngineLayout::of(t_.binding())->tree().writePng(folder + "/multi-area-walk-" +
                                                                 name + ".png"));
  }
}

}  // namespace
}  // namespace app
