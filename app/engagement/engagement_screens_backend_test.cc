// The engagement list, its new-engagement sheet and picker, and one engagement's screen, headless
// against the local backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/engagement/engagement_home_screen.h"
#include "app/services/engineering/engagement_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/form_sweep.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using supabase::testing::wait;
using namespace ui;

// Drives the engagement pages through a router harness on a real local database, with a proxy
// between the app and the backend that a test can tell to answer in its place. Tests seed rows by
// SQL or through the service, act by tapping keyed widgets, then check both what is drawn and what
// the tables hold. Loads and writes finish asynchronously, so a test waits for a widget or
// condition before it reads a result. An engagement whose rows were changed by SQL has to be
// opened again before the screen is checked.
Finder keyed(const std::string& key) { return find::byKey(ValueKey(key)); }
// The Toggle sits inside the keyed checklist row, so its value is read from the descendant while
// taps go to the row's own key.
Finder box(const std::string& itemId) {
  return find::descendant(keyed("cutover-" + itemId), find::byKind("Toggle"));
}

// The currency sign, thousands comma and spaces are dropped before the rest is read as one number,
// so "$1,250.50" gives 1250.5. "1.2.3" keeps both points and "-" has no digit, so neither is a
// number and both give nullopt, as empty text does. The expected amounts have exact binary forms,
// which lets EXPECT_EQ compare doubles directly.
TEST(EngagementContractAmountTest, KeepsDigitsPointAndMinus) {
  struct Case {
    const char* typed;
    std::optional<double> amount;
  } cases[] = {{"$1,250.50", 1250.5}, {" 12 000 ", 12000}, {"-40", -40}, {"", std::nullopt},
               {"lots", std::nullopt}, {"1.2.3", std::nullopt}, {"-", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(engagementContractAmount(c.typed), c.amount) << c.typed;
}

// Every test acts inside the organization the base fixture sets up, whose id is org_. The helpers
// that insert or count rows pass that id along, so rows of other organizations do not enter the
// counts.
class EngagementScreensTest : public app::testing::OwnerBackendTest {
 protected:
  EngagementScreensTest()
      : OwnerBackendTest({.tag = "engage-screens", .organization = "Machine Shop"}) {}

  // Handing out the proxy's address instead of env_->url puts the proxy in the app's path to the
  // backend. env_ must already be set when this runs, and proxy_ is null until it has.
  std::string backendUrl() override {
    proxy_ = std::make_unique<app::testing::FaultProxy>(env_->url);
    return proxy_->url();
  }

  EngagementService& service() { return EngagementService::instance(); }
  // The finder's description is passed along as the label of the wait, so that a wait that fails
  // can be told from the others.
  void until(app::testing::RouterHarness& h, const Finder& f) {
    h.t.pumpUntil([&] { return h.t.exists(f); }, f.description);
  }
  void untilText(app::testing::RouterHarness& h, const std::string& text) {
    until(h, find::text(text));
  }
  // Returns client_id, a generated uuid kept as text. The table also has a separate id column, and
  // the client page's address needs both, so the two must not be swapped.
  std::string newCompany(const std::string& company) {
    return value(
        "insert into public.clients (organization_id, client_id, company_name) "
        "values ($1::uuid, gen_random_uuid()::text, $2) returning client_id",
        {org_, company});
  }
  // The id comes back as text because it is mostly joined into widget keys and SQL parameters;
  // calls to the service convert it with std::stoll.
  std::string newBom(const std::string& name) {
    return value(
        "insert into public.assembly_boms (organization_id, name, is_active) "
        "values ($1::uuid, $2, true) returning id::text",
        {org_, name});
  }
  // The count is text, so callers compare it with "0" or "1".
  std::string engagementCount() {
    return value("select count(*)::text from public.engagements where organization_id = $1::uuid",
                 {org_});
  }
  // The newest engagement's column.
  std::string newest(const std::string& col) {
    // The column name is joined into the statement because an SQL parameter can carry a value but
    // not an identifier; callers pass literals. A null column reads as an empty string here, which
    // the contract amount checks depend on.
    return value("select " + col + "::text from public.engagements where organization_id = "
                 "$1::uuid order by created_at desc limit 1",
                 {org_});
  }
  // Opened afresh, so that it reads what the test changed.
  void openEngagement(app::testing::RouterHarness& h, const std::string& id) {
    // Going by way of the list makes the next line a real change of location even when this
    // engagement is already on view; otherwise the old screen could stay with its old data.
    h.go("/engagements");
    h.go("/engagements/" + id);
    // The advance button stands for a finished load, so callers may look at the screen's content
    // straight away.
    until(h, keyed("engagement-advance"));
  }
  std::string permissionText() {
    return "Editing engagements requires permission from an admin for your group.";
  }

  // Owned by the fixture so that it outlives the harness local to each test; tests set and clear
  // its intercept handler while the app is running.
  std::unique_ptr<app::testing::FaultProxy> proxy_;
};

// Follows the home page from a failed load through the empty state to filled cards. Each stage
// uses the rows left by the one before, so the order of the blocks matters.
TEST_F(EngagementScreensTest, HomeStatesCardsAndTheNewEngagementSheet) {
  // A failed load offers Retry, which shows the empty state once the backend answers.
  proxy_->intercept = [](const app::testing::ProxyRequest& r) -> std::optional<app::testing::ProxyAnswer> {
    // The question mark ends the table name, so reads of the engagements table fail while related
    // tables and all writes still reach the backend.
    if (r.method == "GET" && r.target.starts_with("/rest/v1/engagements?"))
      return app::testing::ProxyAnswer{500, R"({"message":"database unavailable"})"};
    // An empty answer lets the request go on to the real backend.
    return std::nullopt;
  };
  app::testing::RouterHarness h;
  h.go("/engagements");
  untilText(h, "Could not load engagements");
  EXPECT_TRUE(h.t.exists(find::textContaining("database unavailable")));
  // Cleared before the tap, or the retry would meet the same 500 again.
  proxy_->intercept = nullptr;
  h.tapKey("engagements-retry");
  untilText(h, "One manufacturer. One machine. Off the running line.");

  // The empty state's button opens the sheet; with nothing typed the name is "New machine".
  h.tapKey("engagements-start");
  until(h, keyed("engagement-create"));
  EXPECT_TRUE(h.shows("Manufacturer"));
  EXPECT_TRUE(h.shows("Ground-upon the running machine. Proto stays off-line."));
  h.type("engagement-contract", "$1,250.50");
  // Two taps before anything is drawn again make one engagement.
  h.t.tap(keyed("engagement-create"));
  h.t.tap(keyed("engagement-create"));
  until(h, keyed("engagement-advance"));
  // A second create would show up here as "2", even if the screen looked right.
  EXPECT_EQ(engagementCount(), "1");
  EXPECT_EQ(newest("name"), "New machine");
  EXPECT_EQ(newest("contract_amount"), "1250.5");
  // The top of the stack carries the id of the stored row, which ties the page that opened to the
  // engagement just created.
  EXPECT_EQ(h.stack().back(), "/engagements/" + newest("id"));

  // With a customer picked from the search and no machine typed, the customer names it.
  newCompany("Zeta Works");
  newCompany("Acme Packaging");
  h.go("/engagements");
  // The first engagement's card shows that the list has loaded, and from here on the page has
  // cards instead of the empty state.
  until(h, keyed("engagement-card-" + newest("id")));
  h.tapKey("engagements-new");
  h.tapKey("engagement-customer");
  until(h, keyed("customer-search"));
  h.type("customer-search", "zeta");
  // Both halves are needed: the unfiltered list also contains "Zeta Works", so its presence alone
  // could end the wait before the search has answered.
  h.t.pumpUntil([&] { return h.shows("Zeta Works") && !h.shows("Acme Packaging"); },
                "the search's answer");
  h.t.tap(find::text("Zeta Works"));
  h.settle();
  EXPECT_TRUE(h.shows("Zeta Works"));
  h.tapKey("engagement-package");
  // The label can be on screen more than once while the choices are open, so the last match is
  // tapped.
  h.t.tap(find::text("Controls").last());
  h.settle();
  EXPECT_TRUE(h.shows("PLC / motion / HMI update while the mechanical line keeps running."));
  h.tapKey("engagement-create");
  until(h, keyed("engagement-advance"));
  EXPECT_EQ(newest("name"), "Zeta Works");
  EXPECT_EQ(newest("package_type"), "controls");
  // Nothing was typed in the contract field, so the column is null rather than 0.
  EXPECT_EQ(newest("contract_amount"), "");

  // Changing the flag and the gate behind the app gives the two cards different summaries, so that
  // each optional part of the line is seen both present and absent.
  sql("update public.engagements set do_not_stop_production = false, gate = 'dfm' "
      "where name = 'Zeta Works'");
  h.go("/engagements");
  untilText(h, "Zeta Works · Controls · DFM");
  // The first engagement was made without a customer and still has its starting gate and flag, so
  // its line has a fourth part that the other card lacks.
  EXPECT_TRUE(h.shows("No customer · Redesign · Intake · Do not stop production"));

  // The picker tells when nothing matches.
  h.tapKey("engagements-new");
  h.tapKey("engagement-customer");
  h.type("customer-search", "nobody like this");
  untilText(h, "Add the manufacturer as a Baltrune client first.");
}

// The area's forms, each number field given "ten", "-1", "0" and nothing: what a field allows is
// stored as typed, anything else is refused under the field with nothing created.
TEST_F(EngagementScreensTest, TheEngagementFormsStoreANumberAsTypedOrRefuseItUnderItsField) {
  // Each case in a harness of its own: no sheet of the one before is left open.
  std::unique_ptr<app::testing::RouterHarness> shown;
  // The sweep calls open for a blank form, fills a field, calls save, and then asks saved what was
  // stored. The callbacks share the harness through shown, so open has to run first.
  const ui::testing::SweepScreen newEngagement{
      .name = "new engagement",
      .fields = {"Contract (optional)"},
      .open =
          [&]() -> WidgetTester& {
            // With no engagements left the home page shows its empty state, whose start button is
            // tapped below. It also means that any row found after the save came from this case.
            sql("delete from public.engagements where organization_id = $1::uuid", {org_});
            // The old harness is destroyed before the next is built; assigning the new one
            // directly would construct it while the old was still alive.
            shown.reset();
            shown = std::make_unique<app::testing::RouterHarness>();
            auto& h = *shown;
            h.go("/engagements");
            until(h, keyed("engagements-start"));
            h.tapKey("engagements-start");
            until(h, keyed("engagement-create"));
            return h.t;
          },
      .save =
          [&](WidgetTester&) {
            auto& h = *shown;
            h.tapKey("engagement-create");
            // A save ends either on the new engagement's screen or with an error under the
            // contract field, so the wait accepts both. Waiting for one alone would hang on the
            // inputs that take the other way.
            h.t.pumpUntil(
                [&] {
                  // The field is looked for before its props are read, since the sheet may already
                  // have closed when the condition is tried.
                  return h.t.exists(keyed("engagement-advance")) ||
                         (h.t.exists(keyed("engagement-contract")) &&
                          h.t.props<EditableTextProps>(
                                 find::descendant(keyed("engagement-contract"),
                                                  find::byKind("EditableText")))
                              .decoration.errorText);
                },
                "the save");
            h.settle();
          },
      .saved = [&](const std::string&) -> std::optional<ui::testing::SavedNumber> {
        // Two kinds of nothing are kept apart: no row means the form refused the input and gives
        // an empty result, while a row with a null amount gives a SavedNumber that holds no
        // number, as when the field is left blank.
        if (engagementCount() == "0") return std::nullopt;
        const std::string amount = newest("contract_amount");
        return ui::testing::SavedNumber{
            amount.empty() ? std::nullopt : std::optional<double>(std::stod(amount))};
      }};
  // The list holds pointers so that the form and its callbacks are not copied; a further form of
  // this area would be added here.
  for (const ui::testing::SweepScreen* form : {&newEngagement})
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(*form)),
              std::vector<std::string>{})
        << form->name;
}

TEST_F(EngagementScreensTest, AViewerGetsThePermissionSnackBarForEveryWrite) {
  // Created and loaded while still the owner; after actAs the same calls would be made with the
  // technician's rights.
  const auto e = wait(service().create(std::nullopt, std::nullopt, "Guarded", "redesign"));
  const auto item = wait(service().load(e.id))->cutover.front();
  actAs("technician");
  app::testing::RouterHarness h;
  h.go("/engagements");
  until(h, keyed("engagement-card-" + e.id));
  h.tapKey("engagements-new");
  EXPECT_EQ(h.t.snackBarText(), permissionText());
  EXPECT_FALSE(h.t.exists(keyed("engagement-create")));
  // The message is the same for every refusal, so the old snack bar must be gone before the next
  // tap, or it could pass for the new one.
  h.waitOutSnackBar();

  openEngagement(h, e.id);
  // Four different writes, one loop: each must answer with the message. The checks after the loop
  // cover what a message cannot show, that the checklist row is still unticked and that creating a
  // BOM did not leave the page.
  for (const std::string& key : {"cutover-" + item.id, std::string("engagement-attach"),
                                std::string("engagement-advance"), std::string("engagement-create-bom")}) {
    h.tapKey(key);
    EXPECT_EQ(h.t.snackBarText(), permissionText()) << key;
    h.waitOutSnackBar();
  }
  EXPECT_EQ(value("select is_done::text from public.engagement_cutover_items where id = $1",
                  {item.id}),
            "false");
  EXPECT_EQ(h.stack().back(), "/engagements/" + e.id);
}

// Walks one engagement through its life. Later steps lean on earlier links, so moving a block
// changes which BOMs count as attached and what the screen says is still needed.
TEST_F(EngagementScreensTest, AFreshEngagementThenBomsProtoAndGates) {
  const std::string client = newCompany("Acme Packaging");
  const auto e = wait(service().create(client, std::nullopt, "Cell 3", "redesign"));
  const std::string older = newBom("Welder frame");
  const std::string newer = newBom("Welder cell");
  const std::string record = value(
      "insert into public.bom_records (organization_id, name, bom_type, version) "
      "values ($1::uuid, 'Cell QA', 'quality', '2') returning id::text",
      {org_});
  app::testing::RouterHarness h;
  openEngagement(h, e.id);

  EXPECT_TRUE(h.t.exists(keyed("engagement-notice")));
  EXPECT_TRUE(h.shows("Acme Packaging"));
  EXPECT_TRUE(h.shows("Intake — Contract, machine, and what must not stop."));
  // At the first gate no progress has been made, hence exactly 0.0.
  EXPECT_EQ(h.t.props<ProgressProps>(keyed("engagement-progress")).value, 0.0);
  EXPECT_TRUE(h.t.props<ChipPrimitiveProps>(keyed("gate-chip-intake")).selected);
  EXPECT_FALSE(h.t.props<ChipPrimitiveProps>(keyed("gate-chip-concept")).selected);
  EXPECT_TRUE(h.shows("Advance gate"));
  EXPECT_TRUE(h.t.exists(keyed("engagement-no-boms")));
  // Ten matches at two for each deliverable means a pack of five, all starting as drafts.
  EXPECT_EQ(h.t.count(find::text("draft")), 10u);  // each deliverable's subtitle and button
  const auto bundle = *wait(service().load(e.id));
  for (const auto& item : bundle.cutover)
    EXPECT_EQ(h.t.props<ToggleProps>(box(item.id)).value, false);
  EXPECT_TRUE(h.shows("Still needed: eBOM, Assembly BOM"));
  EXPECT_FALSE(h.t.exists(keyed("engagement-proto")));

  // The customer card opens the client page with both keys.
  h.tapKey("engagement-customer");
  // The address takes the text client_id first and the table's own id second; this looks up the
  // second from the first.
  const std::string clientKey = value("select id::text from public.clients where client_id = $1", {client});
  EXPECT_EQ(h.stack().back(), "/ClientInfo?clientIDInfo=" + client + "&clientPrimaryID=" + clientKey);
  openEngagement(h, e.id);

  // Attach the older assembly BOM, then the quality record from the other segment.
  h.tapKey("engagement-attach");
  until(h, keyed("attach-assembly-" + older));
  EXPECT_TRUE(h.shows("Attach a BOM you already have"));
  h.tapKey("attach-assembly-" + older);
  // The assembly BOM drops off the list that earlier read "eBOM, Assembly BOM", and the button for
  // a proto build, absent until now, appears.
  untilText(h, "Still needed: eBOM");
  EXPECT_TRUE(h.shows("Release off-line proto build"));
  h.tapKey("engagement-attach");
  until(h, keyed("attach-segments"));
  h.t.tap(find::descendant(keyed("attach-segments"), find::text("Imported")));
  h.settle();
  untilText(h, "Cell QA");
  EXPECT_TRUE(h.shows("Quality BOM · v2"));
  h.tapKey("attach-record-" + record);
  // The sheet closing is the sign that the link was made, so the row is read from the database
  // after it.
  h.t.pumpUntil([&] { return !h.t.exists(keyed("attach-segments")); }, "the sheet closed");
  // The record's type 'quality' is stored on the link as the role "qbom".
  EXPECT_EQ(value("select role from public.engagement_boms where bom_record_id = $1::bigint", {record}),
            "qbom");

  // A refused advance says why and leaves the gate.
  sql("update public.engagements set gate = 'dfm' where id = $1", {e.id});
  // The gate was set by SQL, past the app's own checks, so the screen has to be loaded again to
  // stand at it.
  openEngagement(h, e.id);
  h.tapKey("engagement-advance");
  // An assembly BOM and a quality record are linked by now, and neither counts as the eBOM this
  // gate asks for.
  EXPECT_EQ(h.t.snackBarText(), "Attach eBOM before an off-line proto.");
  EXPECT_TRUE(h.enabled("engagement-advance"));
  h.waitOutSnackBar();

  // With a build on the newer BOM, attached last, the proto button counts it and releases from it.
  sql("insert into public.build_orders (organization_id, bom_id, order_number) "
      "values ($1::uuid, $2::bigint, 'WO-E1')",
      {org_, newer});
  // Attached after the older BOM on purpose: the button must take its build count and its bomId
  // from the link made last.
  wait(service().attachAssemblyBom(std::stoll(newer), e.id));
  openEngagement(h, e.id);
  EXPECT_TRUE(h.shows("Another off-line proto (1 open)"));
  h.tapKey("engagement-proto");
  EXPECT_EQ(h.stack().back(), "/build-orders/new?bomId=" + newer);
  openEngagement(h, e.id);

  // Unlinking removes the link only.
  const std::string olderLink = value(
      "select id from public.engagement_boms where assembly_bom_id = $1::bigint", {older});
  h.tapKey("bom-unlink-" + olderLink);
  // The row could be absent merely because the page is reloading, so the advance button must be
  // back as well.
  h.t.pumpUntil([&] { return !h.t.exists(keyed("bom-link-" + olderLink)) &&
                             h.t.exists(keyed("engagement-advance")); },
                "the unlinked row gone");
  // The BOM itself must survive; what went was its row in engagement_boms, whose id is the one in
  // the key.
  EXPECT_EQ(value("select count(*)::text from public.assembly_boms where id = $1::bigint", {older}), "1");

  // A tick and a cycle are written and shown.
  const auto item = bundle.cutover.front();
  h.tapKey("cutover-" + item.id);
  // The box is looked for before its value is read, because the row can be briefly off screen
  // while the page reloads.
  h.t.pumpUntil([&] { return h.t.exists(box(item.id)) &&
                             h.t.props<ToggleProps>(box(item.id)).value == true; },
                "the ticked box");
  const auto deliverable = bundle.deliverables.front();
  h.tapKey("deliverable-cycle-" + deliverable.id);
  // The statuses all began as "draft", so the first "review" on screen comes from this tap.
  until(h, find::text("review"));
  EXPECT_EQ(value("select status from public.engagement_deliverables where id = $1", {deliverable.id}),
            "review");

  // A write the backend refuses says why and changes nothing.
  proxy_->intercept = [](const app::testing::ProxyRequest& r) -> std::optional<app::testing::ProxyAnswer> {
    // Just the update of a deliverable fails; reads go through, so the page can still show the
    // stored status.
    if (r.method == "PATCH" && r.target.starts_with("/rest/v1/engagement_deliverables?"))
      return app::testing::ProxyAnswer{500, R"({"message":"write refused"})"};
    return std::nullopt;
  };
  h.tapKey("deliverable-cycle-" + deliverable.id);
  // The refusal arrives after a round trip, so the text is polled for, and matched in part because
  // the app may put words around the backend's message.
  h.t.pumpUntil([&] { return h.t.snackBarText().find("write refused") != std::string::npos; },
                "the refusal's snack bar");
  proxy_->intercept = nullptr;
  EXPECT_EQ(value("select status from public.engagement_deliverables where id = $1", {deliverable.id}),
            "review");
  h.waitOutSnackBar();

  // At the last gate the button reads "Complete" and says so.
  sql("update public.engagements set gate = 'complete', status = 'complete' where id = $1", {e.id});
  openEngagement(h, e.id);
  EXPECT_TRUE(h.shows("Complete — Package handed over. Customer owns the running revision."));
  h.tapKey("engagement-advance");
  EXPECT_EQ(h.t.snackBarText(), "Engagement is already complete.");

  // An id with no row ends in a message of its own, not in a wait that never finishes.
  h.go("/engagements/no-such-engagement");
  untilText(h, "Engagement not found");
}

// Pictures for a developer to look at (BALTRUNE_SHOTS_DIR, else a temporary folder), light and dark.
TEST_F(EngagementScreensTest, Pictures) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty counts as unset; otherwise the pictures would go to the root
  // folder.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  // Settles first so that no animation is caught halfway, and puts the mode in the name, as in
  // "engagement-home-empty-dark.png", so that the second pass does not overwrite the first.
  const auto shot = [&](app::testing::RouterHarness& h, const std::string& name, Brightness b) {
    h.settle();
    const std::string path =
        folder + "/engagement-" + name + (b == Brightness::dark ? "-dark" : "-light") + ".png";
    // Checks that the file was written; the picture is not compared with anything.
    EXPECT_TRUE(EngineLayout::of(h.t.binding())->tree().writePng(path)) << path;
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    // The light pass leaves rows behind, and the dark pass needs the empty home page again.
    // Engagements go before the clients they may refer to.
    sql("delete from public.engagements where organization_id = $1::uuid", {org_});
    sql("delete from public.clients where organization_id = $1::uuid", {org_});
    app::testing::RouterHarness h;
    // The same router again, under the app's own themes in that mode.
    h.t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                        .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                        .localizationsDelegates = AppLocalizations::delegates(),
                        .navigatorBuilder = [&h](BuildContext&) {
                          return RouterView({.router = h.router, .navigatorKey = appNavigatorKey()});
                        }}));
    h.go("/engagements");
    untilText(h, "One manufacturer. One machine. Off the running line.");
    shot(h, "home-empty", b);

    const std::string acme = newCompany("Acme Packaging");
    newCompany("Zeta Works");
    newCompany("Northline Foods");
    const auto e = wait(service().create(acme, 48000, "Cartoner 2", "redesign"));
    wait(service().create(std::nullopt, std::nullopt, "Cell 3 welder", "full_rd"));
    const std::string bom = newBom("Cartoner frame");
    wait(service().attachAssemblyBom(std::stoll(bom), e.id));
    value("insert into public.bom_records (organization_id, name, bom_type, version) "
          "values ($1::uuid, 'Cartoner eBOM', 'engineering', '4') returning id::text",
          {org_});
    // The list was open while the rows were added behind it; leaving and coming back makes it load
    // them.
    h.go("/");
    h.go("/engagements");
    until(h, keyed("engagement-card-" + e.id));
    shot(h, "home-cards", b);

    h.tapKey("engagements-new");
    h.type("engagement-machine", "Palletizer 1");
    h.type("engagement-contract", "$12,500");
    shot(h, "new-sheet", b);
    h.tapKey("engagement-customer");
    untilText(h, "Northline Foods");
    shot(h, "customer-picker", b);

    openEngagement(h, e.id);
    shot(h, "screen", b);
    h.tapKey("engagement-attach");
    until(h, keyed("attach-assembly-" + bom));
    shot(h, "attach-sheet", b);
  }
}

}  // namespace
}  // namespace app
