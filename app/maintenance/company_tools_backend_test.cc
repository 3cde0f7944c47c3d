// The company tools tab and the add-a-tool flow headless against the local backend: a code
// already registered in another form, a new code, a typed tool without a code, a photographed
// label, places typed or defaulted, the menus by custody, the search, check-out to a typed name,
// a failed place creation, maintenance requests from a tool, and a failed first load with Retry.
#include "app/maintenance/company_tools_tab.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/inventory/barcode_scanner_screen.h"
#include "app/maintenance/company_tools.h"
#include "app/maintenance/testing/screen_steps.h"
#include "app/services/fleet/fleet_backend_fixture.h"
#include "app/services/testing/proxied_owner_backend_test.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text_field.h"
#include "platform/camera/testing/fixture_frames.h"
#include "platform/images/testing/drawn_pictures.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using testing::choose;
using testing::fieldText;
using testing::keyed;
using testing::messageGone;

class CompanyToolsTest : public testing::FleetBackendTest<testing::ProxiedOwnerBackendTest> {
 protected:
  CompanyToolsTest() : FleetBackendTest({.tag = "tools", .organization = "Tools Co"}) {}

  void SetUp() override {
    FleetBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    setAppEndpoint(&hub_.app());
    // The chooser answers with a list of paths: one entry when chosen_ is set, an empty list when
    // nothing was picked.
    chooser_.setMethodCallHandler([this](const MethodCall&) -> base::Future<Json> {
      co_return chosen_ ? Json::array({chosen_->string()}) : Json::array();
    });
    BarcodeScannerScreen::standInForTesting() =
        [this](const std::string&, const BarcodeScanOptions&) { return scanned_; };
  }
  void TearDown() override {
    BarcodeScannerScreen::standInForTesting() = nullptr;
    setAppEndpoint(nullptr);
    // Removes the label pictures that tests drew into dir_, before the base fixture is taken down.
    std::filesystem::remove_all(dir_);
    FleetBackendTest::TearDown();
  }

  // Inserted with SQL instead of through the app, so the code under test has to load the place
  // itself. The id is read as text and parsed.
  std::int64_t place(const std::string& name) {
    return std::stoll(
        value("insert into public.storage_locations (organization_id, name) values ($1::uuid, $2) "
              "returning id::text",
              {org_, name}));
  }
  std::int64_t tool(const std::string& name, const std::string& barcode,
                    std::optional<std::int64_t> at = {}, const std::string& holder = "") {
    // Parameters travel as strings, so an absent place or holder is sent as '' and nullif turns it
    // into SQL null. A tool made with only a name and a code therefore has neither a place nor a
    // holder.
    return std::stoll(value(
        "insert into public.tool_assets (organization_id, name, barcode, current_location_id, "
        "checked_out_name) values ($1::uuid, $2, $3, nullif($4, '')::bigint, nullif($5, '')) "
        "returning id::text",
        {org_, name, barcode, at ? std::to_string(*at) : "", holder}));
  }
  Json toolRow(const std::string& where, const std::vector<std::string>& params) {
    // The left join keeps a tool that has no place, with "place" as null. $1 is taken by the
    // organization, so the added condition starts at $2 and params must begin with org_.
    const Json found = rows(
        "select t.name, t.barcode, t.brand, t.checked_out_name, t.checked_out_user_id, l.name as "
        "place "
        "from public.tool_assets t left join public.storage_locations l on l.id = "
        "t.current_location_id where t.organization_id = $1::uuid and " +
            where,
        params);
    // No match gives a null Json, and of several matches only the first is returned, so the
    // condition should single out one tool.
    return found.empty() ? Json() : found[0];
  }
  std::string count(const std::string& table) {
    // The number comes back as text, which is why tests compare it with "2" and not with 2.
    return value("select count(*)::text from public." + table + " where organization_id = $1::uuid",
                 {org_});
  }

  void open(WidgetTester& t) {
    t.setWindowSize({900, 900});
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .home = Scaffold({.body = make<CompanyToolsTab>([this] { ++changed_; })})}));
    // The spinner goes away after a failed load as well, so a test that needs its tools checks for
    // them afterwards.
    t.pumpUntil([&] { return !t.exists(keyed("tools-loading")); }, "the tools");
    t.pumpAndSettle();
  }
  // Runs the flow until the dialog with that key is up (or the flow is over).
  static void until(WidgetTester& t, const std::string& key) {
    t.pumpUntil([&] { return t.exists(keyed(key)); }, key);
    // Settling after the key appears lets the dialog finish opening before the test types or taps
    // in it.
    t.pumpAndSettle();
  }
  static void menu(WidgetTester& t, std::int64_t id, const std::string& entry) {
    choose(t, "tool-" + std::to_string(id) + "-menu", entry);
  }
  // The four labels are probed in a fixed order, so the result follows this list and not the order
  // on screen.
  static std::vector<std::string> menuOf(WidgetTester& t, std::int64_t id) {
    t.tap(keyed("tool-" + std::to_string(id) + "-menu"));
    t.pumpAndSettle();
    std::vector<std::string> out;
    for (const char* e : {"Check out", "Check in", "Set location", "Add to maintenance"})
      if (t.exists(find::text(e))) out.push_back(e);
    // The labels are looked up on the whole screen, so a menu left open would lend its entries to
    // the next call. Escape closes it without choosing anything.
    t.sendKey(LogicalKey::escape);
    t.pumpAndSettle();
    return out;
  }

  const std::filesystem::path dir_ = camera::testing::testFolder("company_tools_backend_test");
  camera::testing::CameraSourceScope noCamera_{""};
  MessageHub hub_;
  // Built on hub_.platform(), so it must stay declared after hub_: members are constructed in the
  // order they are declared.
  MethodChannel chooser_{"baltrune/file_selector", &hub_.platform()};
  std::optional<std::filesystem::path> chosen_;
  std::optional<std::string> scanned_;
  // Counts the onChanged calls of the tab that open() builds. A flow started by calling
  // captureCompanyTool directly does not pass through the tab and leaves it alone.
  int changed_ = 0;
};

TEST_F(CompanyToolsTest, ACodeRegisteredInAnotherFormIsRefusedAndANewOneIsProposed) {
  tool("Core drill", "012345678905");
  WidgetTester t;
  open(t);
  ASSERT_TRUE(t.exists(find::text("Core drill")));

  // The EAN-13 form of the UPC-A code the drill holds.
  scanned_ = "0012345678905";
  // The flow is called directly, because the scan button belongs to the empty state and this list
  // already holds a tool. The search field only lends its context.
  auto flow = captureCompanyTool(t.findOne(keyed("tools-search")), "barcode");
  until(t, "tool-owned-close");
  EXPECT_TRUE(t.exists(find::text("Already in company tools")));
  EXPECT_TRUE(t.exists(find::text("Core drill is already inventoried.\nLocation not set")));
  t.tap(keyed("tool-owned-close"));
  t.pumpUntil([&] { return flow.isReady(); }, "the flow");
  // Closing the notice gives false because nothing was registered.
  EXPECT_FALSE(flow.get());

  // The spaces around the code must be gone from both the proposed name and the barcode field.
  scanned_ = " 4006381333931 ";
  flow = captureCompanyTool(t.findOne(keyed("tools-search")), "barcode");
  until(t, "tool-confirm");
  EXPECT_EQ(fieldText(t, "tool-name"), "Tool 4006381333931");
  EXPECT_EQ(fieldText(t, "tool-barcode"), "4006381333931");
  t.tap(keyed("tool-confirm"));
  t.pumpUntil([&] { return flow.isReady(); }, "the registration");
  EXPECT_TRUE(flow.get());
  // Looks the tool up by the trimmed code, which shows that the stored value matches what the
  // dialog proposed.
  EXPECT_EQ(toolRow("t.barcode = $2", {org_, "4006381333931"})["name"], "Tool 4006381333931");

  // The check ran on the code read: one changed in the dialog to a registered code is refused
  // by the registration.
  messageGone(t);
  scanned_ = "5901234123457";
  flow = captureCompanyTool(t.findOne(keyed("tools-search")), "barcode");
  until(t, "tool-confirm");
  t.enterText(keyed("tool-barcode"), "012345678905");
  t.tap(keyed("tool-confirm"));
  t.pumpUntil([&] { return flow.isReady(); }, "the refusal");
  EXPECT_FALSE(flow.get());
  EXPECT_EQ(t.snackBarText(), "A tool with this barcode is already in inventory.");
  // The drill and the second scan make two; the refused third one must not leave a row behind.
  EXPECT_EQ(count("tool_assets"), "2");
}

// The organization starts without tools and without places, so the tab shows its empty state and
// the flow begins from the button there.
TEST_F(CompanyToolsTest, TypedInWithoutACodeAndWithTheDefaultPlacesOrATypedOne) {
  WidgetTester t;
  open(t);
  ASSERT_TRUE(t.exists(find::text("No company tools yet.")));
  t.tap(keyed("tools-add-manual"));
  until(t, "tool-confirm");
  // No places at all: the organization's default ones are made and offered.
  t.ensureVisible(keyed("tool-location"));
  t.tap(keyed("tool-location"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Warehouse")));
  // A place is chosen here so that the one typed later has something to win over.
  t.tap(find::text("Service Truck").last());
  t.pumpAndSettle();
  // Confirming without a name must keep the dialog open: the steps below go on filling in the same
  // one.
  t.tap(keyed("tool-confirm"));
  t.pumpAndSettle();
  EXPECT_EQ(t.snackBarText(), "Enter a name for the tool.");
  messageGone(t);
  // The outer spaces and the small w are deliberate: "  Torque wrench " has to end up stored as
  // "Torque Wrench".
  t.enterText(keyed("tool-name"), "  Torque wrench ");
  t.ensureVisible(keyed("tool-new-place"));
  t.enterText(keyed("tool-new-place"), "Cage B");
  t.tap(keyed("tool-confirm"));
  // Each word of the name is capitalised as it is typed.
  t.pumpUntil([&] { return t.exists(find::text("Torque Wrench")); }, "the new tool listed");
  const Json row = toolRow("t.name = $2", {org_, "Torque Wrench"});
  // A tool entered without a code still gets a barcode, a made-up one that starts with "tool-".
  EXPECT_TRUE(row["barcode"].get<std::string>().starts_with("tool-")) << row.dump();
  EXPECT_EQ(row["place"], "Cage B") << "a typed place wins over the chosen one";
  // This flow was started by the tab's own button, so the tab reports the new tool once. The
  // attempt without a name adds nothing to the count.
  EXPECT_EQ(changed_, 1);
}

TEST_F(CompanyToolsTest, APhotographedLabelProposesItsIdentityAndAnUnreadableOneSaysSo) {
  // With one place present, the flow has no reason to create the default ones.
  place("Shelf");
  WidgetTester t;
  open(t);
  // The brand is drawn in capitals but expected in its usual spelling, and of the line "Model
  // DCD771" only the part after the first word is expected as the model.
  chosen_ = images::testing::drawnPicture(
      images::testing::textLines({"DEWALT", "Compact Drill/Driver", "Model DCD771"}, 28, true),
      dir_, "label");
  auto flow = captureCompanyTool(t.findOne(keyed("tools-add-photo")), "photo");
  until(t, "tool-confirm");
  EXPECT_EQ(fieldText(t, "tool-brand"), "DeWalt");
  EXPECT_EQ(fieldText(t, "tool-model"), "DCD771");
  t.tap(keyed("picker-cancel"));
  t.pumpUntil([&] { return flow.isReady(); }, "the flow");
  EXPECT_FALSE(flow.get());
  // Cancelling the proposal must leave the table empty, so reading a label alone registers
  // nothing.
  EXPECT_EQ(count("tool_assets"), "0");
  t.pumpUntil([&] { return !t.exists(keyed("tool-confirm")); }, "the dialog closed");

  // A code read without any text is an identity all the same.
  chosen_ = images::testing::drawnPicture(
      {pdf::Code128{.text = "T-7731", .width = 260, .barHeight = 60, .showText = false}}, dir_,
      "code");
  flow = captureCompanyTool(t.findOne(keyed("tools-add-photo")), "photo");
  until(t, "tool-confirm");
  EXPECT_EQ(fieldText(t, "tool-name"), "Tool T-7731");
  // The bars are drawn without their text, so the code is all there is to read. It still counts as
  // a read label, and the message about an unreadable one must not appear.
  EXPECT_EQ(t.snackBarText(), "");
  t.tap(keyed("picker-cancel"));
  t.pumpUntil([&] { return flow.isReady(); }, "the flow");
  // The closing dialog would otherwise count as the next photo's one.
  t.pumpUntil([&] { return !t.exists(keyed("tool-confirm")); }, "the dialog closed");

  // A picture with nothing drawn on it still leads to the dialog, so the user can type the tool
  // in. The message explains why the fields were not filled.
  chosen_ = images::testing::drawnPicture({}, dir_, "blank");
  flow = captureCompanyTool(t.findOne(keyed("tools-add-photo")), "photo");
  until(t, "tool-confirm");
  EXPECT_EQ(t.snackBarText(), "Could not read that label. Type the name from the package.");
  t.tap(keyed("picker-cancel"));
  t.pumpUntil([&] { return flow.isReady(); }, "the flow");
}

// The three tools cover the cases of custody: one in a place, one with a holder and one with
// neither.
TEST_F(CompanyToolsTest, MenusFollowCustodyAndTheSearchFindsHolderAndPlace) {
  const auto yard = place("North Yard");
  const auto in = tool("Band saw", "B-1", yard);
  const auto out = tool("Core drill", "C-1", std::nullopt, "Dana Reyes");
  const auto grinder = tool("Grinder", "X-9");
  WidgetTester t;
  open(t);
  EXPECT_EQ(menuOf(t, in),
            (std::vector<std::string>{"Check out", "Set location", "Add to maintenance"}));
  // A tool that is out offers neither a second check-out nor a change of place; it has to be
  // checked in first.
  EXPECT_EQ(menuOf(t, out), (std::vector<std::string>{"Check in", "Add to maintenance"}));

  // The queries hit the holder, the place and the barcode in turn, and the last hits nothing. The
  // first is padded and in capitals, so trimming and case are covered too.
  const struct {
    const char* query;
    std::vector<std::int64_t> shown;
  } searches[] = {{"  DANA ", {out}}, {"north yard", {in}}, {"x-9", {grinder}}, {"nothing", {}}};
  for (const auto& s : searches) {
    t.enterText(keyed("tools-search"), s.query);
    t.pumpAndSettle();
    // Every tool is checked for every query, so a tile shown by mistake fails the test just as a
    // missing one does.
    for (const auto id : {in, out, grinder}) {
      const bool want = std::find(s.shown.begin(), s.shown.end(), id) != s.shown.end();
      EXPECT_EQ(t.exists(keyed("tool-" + std::to_string(id))), want) << s.query << " " << id;
    }
    EXPECT_EQ(t.exists(keyed("tools-no-match")), s.shown.empty()) << s.query;
  }
  // The last query hid all tiles; clearing it brings back the grinder, whose menu is used next.
  t.enterText(keyed("tools-search"), "");
  t.pumpAndSettle();

  // The request is named for the tool; the hub hears of it.
  menu(t, grinder, "Add to maintenance");
  t.pumpUntil([&] { return changed_ == 1; }, "the request");
  EXPECT_EQ(value("select title from public.maintenance_requests where organization_id = "
                  "$1::uuid",
                  {org_}),
            "Service Grinder");
  EXPECT_EQ(t.snackBarText(), "Added Service Grinder to the maintenance list.");
}

TEST_F(CompanyToolsTest, ATypedHolderWinsAndAFailedPlaceKeepsTheToolOut) {
  place("Shelf");
  place("Van 3");  // listed first, so the one preselected
  const auto drill = tool("Core drill", "C-1");
  WidgetTester t;
  open(t);
  menu(t, drill, "Check out");
  until(t, "holder-confirm");
  EXPECT_TRUE(t.exists(keyed("holder-who"))) << "the signed-in user is offered";
  // A team member is on offer, yet the typed name must win: "  pat lee " is stored as "Pat Lee"
  // with no user id.
  t.enterText(keyed("holder-typed"), "  pat lee ");
  t.tap(keyed("holder-confirm"));
  // Polls the backend while pumping, since the check-out goes on after the tap returns.
  t.pumpUntil(
      [&] {
        return !toolRow("t.id = $2::bigint", {org_, std::to_string(drill)})["checked_out_name"]
                    .is_null();
      },
      "the check-out");
  Json row = toolRow("t.id = $2::bigint", {org_, std::to_string(drill)});
  EXPECT_EQ(row["checked_out_name"], "Pat Lee");
  EXPECT_EQ(row["checked_out_user_id"], nullptr);
  // The tile must show the holder before the next step, because "Check in" is only in the menu
  // once the reloaded row is checked out.
  t.pumpUntil(
      [&] {
        return t.exists(find::descendant(keyed("tool-" + std::to_string(drill)),
                                         find::textContaining("Pat Lee")));
      },
      "the reload");

  messageGone(t);
  // Only the creation of a place fails. Returning nullopt lets the other requests through, so
  // loading and check-in would still work.
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.method == "POST" && r.target.starts_with("/rest/v1/storage_locations"))
      return testing::ProxyAnswer{500, R"({"code":"XX000","message":"places are down"})"};
    return std::nullopt;
  };
  menu(t, drill, "Check in");
  until(t, "place-save");
  t.enterText(keyed("place-new"), "Cage B");
  t.tap(keyed("place-save"));
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the refusal");
  EXPECT_TRUE(t.snackBarText().starts_with("Could not save that place: ")) << t.snackBarText();
  // The place is made before the tool is touched, so when that fails the holder stays as it was.
  EXPECT_EQ(toolRow("t.id = $2::bigint", {org_, std::to_string(drill)})["checked_out_name"],
            "Pat Lee");

  // A typed place that is there already is that place, not a tool left without one.
  proxy_->intercept = nullptr;
  messageGone(t);
  menu(t, drill, "Check in");
  until(t, "place-save");
  // Typed in lower case on purpose: "shelf" has to be matched to the existing "Shelf", and the
  // count at the end is still two places.
  t.enterText(keyed("place-new"), "shelf");
  t.tap(keyed("place-save"));
  t.pumpUntil([&] { return t.snackBarText() == "Checked in Core drill."; }, "the check-in");
  row = toolRow("t.id = $2::bigint", {org_, std::to_string(drill)});
  EXPECT_EQ(row["place"], "Shelf");
  // Checking in sets the place and clears the holder in one go.
  EXPECT_EQ(row["checked_out_name"], nullptr);
  EXPECT_EQ(count("storage_locations"), "2");
}

TEST_F(CompanyToolsTest, AToolWithoutANameIsTitledToolAndItsRequestServiceTool) {
  // The register refuses blank names; a row from elsewhere may still come without one.
  const auto id = tool("Core drill", "C-1");
  // The name holds two spaces and is not empty, so the fallback has to trim before it tests for
  // emptiness.
  const std::string row = Json::array({{{"id", id},
                                        {"name", "  "},
                                        {"barcode", "C-1"},
                                        {"current_location_id", nullptr},
                                        {"checked_out_name", nullptr},
                                        {"storage_locations", nullptr}}})
                              .dump();
  proxy_->intercept = [row](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.method == "GET" && r.target.starts_with("/rest/v1/tool_assets"))
      return testing::ProxyAnswer{200, row};
    return std::nullopt;
  };
  WidgetTester t;
  open(t);
  const std::string tile = "tool-" + std::to_string(id);
  EXPECT_TRUE(t.exists(find::descendant(keyed(tile), find::text("Tool"))));
  // Without brand and model the detail falls back to the barcode, followed by the place line.
  EXPECT_TRUE(t.exists(find::descendant(keyed(tile), find::text("C-1\nLocation not set"))));
  menu(t, id, "Add to maintenance");
  t.pumpUntil([&] { return changed_ == 1; }, "the request");
  EXPECT_EQ(value("select title from public.maintenance_requests where organization_id = "
                  "$1::uuid",
                  {org_}),
            "Service tool");
}

TEST_F(CompanyToolsTest, AFailedFirstLoadSaysWhyAndRetryLoads) {
  tool("Core drill", "C-1");
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.method == "GET" && r.target.starts_with("/rest/v1/tool_assets"))
      return testing::ProxyAnswer{500, R"({"code":"XX000","message":"tools are down"})"};
    return std::nullopt;
  };
  WidgetTester t;
  // The tab is built without onChanged here, so loading and retrying must work without a callback.
  t.pumpWidget(App({.home = Scaffold({.body = make<CompanyToolsTab>()})}));
  t.pumpUntil([&] { return t.exists(keyed("tools-retry")); }, "the failure");
  EXPECT_TRUE(t.exists(find::textContaining("tools are down")));
  // The failure has to be lifted before the tap, or the second load would meet the same answer.
  proxy_->intercept = nullptr;
  t.tap(keyed("tools-retry"));
  t.pumpUntil([&] { return t.exists(find::text("Core drill")); }, "the tools");
}

}  // namespace
}  // namespace app
