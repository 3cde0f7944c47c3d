// The configurator at "/show/configure" against the local backend, the 3D page on fake web views:
// what it selects when it opens, the camera views in force, options one per group, the preview
// for the quantity typed (only the latest of overlapping runs), the release hand-off, the model
// link saved and cleared, and failed reads shown with Retry.
#include "app/manufacturing/baltrune_show_screen.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <sstream>
#include <string>

#include "app/manufacturing/build_order_screen.h"
#include "app/manufacturing/open_network_for_tests.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/testing/proxied_owner_backend_test.h"
#include "app/show/show_model_viewer.h"
#include "app/show/show_test_shots.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/testing/fake_web_views.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// The smallest page that still has the config placeholder. What the viewer puts in its place is
// then the only text between the tags, so configOf can parse it with no page markup around it.
constexpr const char* kTemplate = "<script type=\"application/json\">__BALTRUNE_SHOW_CONFIG__</script>";

// Cuts from after the first '>' (the end of the opening tag) to the last closing tag. For example,
// <script type="application/json">{"viewId":"hero"}</script> gives {"viewId":"hero"}. This works
// for pages made from kTemplate; a template with other markup before the JSON would break the cut.
Json configOf(const std::string& html) {
  const auto start = html.find('>') + 1;
  return Json::parse(html.substr(start, html.rfind("</script>") - start));
}

// Waits for the gate, then hands the call on.
template <typename T>
base::Future<T> after(base::Future<void> gate, std::function<base::Future<T>()> then) {
  // Gate and callback are taken by value, so they live in the coroutine frame while it waits; a
  // reference to the caller's temporary lambda would be gone by then. A gate completed with an
  // error throws here, and then() is not run.
  co_await gate;
  co_return co_await then();
}

// Runs the screen with its real services, wrapped so that a test can hold explodeBom calls and see
// when a checklist read has ended. Tests change holdPreviews and the proxy's hooks after open(),
// since the opening preview has to get through first.
class BaltruneShowBackendTest : public testing::ProxiedOwnerBackendTest {
 protected:
  BaltruneShowBackendTest() : ProxiedOwnerBackendTest({.tag = "show-configure", .organization = "Loader Works"}) {}

  void SetUp() override {
    ProxiedOwnerBackendTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so it is asked for here too;
    // without this the rest would run with no backend set up.
    if (IsSkipped()) return;
    NetworkAccessService::instance().setBackend(std::make_shared<testing::OpenNetwork>());
    ShowViewerAssets::setReaderForTesting([] { return base::Future<std::string>::ready(kTemplate); });
    // The real services, each preview run held until the test opens its gate when asked to.
    BaltruneShowServices services = BaltruneShowServices::app();
    // A copy of the function, taken before the member is replaced. Calling services.explodeBom
    // from inside the new lambda would go through the replaced member again.
    auto real = services.explodeBom;
    services.explodeBom = [this, real](std::int64_t bom, double quantity, BomOptionSelection chosen) {
      // The flag is read at the moment of the call: a run started before it is set goes straight
      // through, and a run already held stays held after it is cleared, until its own gate is
      // completed.
      if (!holdPreviews) return real(bom, quantity, chosen);
      // One gate for one held call, so gates[n] belongs to the n-th held run of the test. The call
      // returns at once with a pending future, which lets a second run start while the first
      // waits.
      gates.emplace_back();
      return after<std::vector<ExplodedBomRequirement>>(gates.back().future(), [real, bom, quantity, chosen] {
        return real(bom, quantity, chosen);
      });
    };
    auto checklist = services.qbomChecklistLines;
    // Wrapped to count finished reads. The busy mark alone cannot show that a run has happened,
    // because it is absent both before a run starts and after it ends.
    services.qbomChecklistLines = [this, checklist](std::int64_t bom, BomOptionSelection chosen) {
      return counted(checklist(bom, std::move(chosen)));
    };
    BaltruneShowServices::setForTesting(services);
  }
  // Counts after the read has succeeded, so a read that throws leaves checklistsRead as it was;
  // tests with failing lines therefore wait on something else. The count goes up just before the
  // screen gets the lines, which is why tests that watch it also pump a frame or wait for the busy
  // mark to go.
  base::Future<std::vector<BomLine>> counted(base::Future<std::vector<BomLine>> read) {
    auto lines = co_await read;
    ++checklistsRead;
    co_return lines;
  }
  // Also runs when SetUp was skipped, where resetting an empty harness does nothing. The harness
  // goes first, so the screen is taken down while the services, the assets reader and the backend
  // it was using are still in place; the base class comes last for the same reason.
  void TearDown() override {
    harness_.reset();
    PermissionGroupService::instance().clear();
    BaltruneShowServices::setForTesting(std::nullopt);
    ShowViewerAssets::setReaderForTesting(nullptr);
    NetworkAccessService::instance().setBackend(nullptr);
    ProxiedOwnerBackendTest::TearDown();
  }

  // Returns the new id as text, ready to be a query parameter; where the screen expects a number,
  // tests convert it with stoll. Empty glb and views are stored as null, so the BOM has no link
  // and no views of its own.
  std::string bom(const std::string& name, bool active = true, const std::string& glb = "",
                  const std::string& views = "") {
    return value(
        "insert into public.assembly_boms (organization_id, name, is_active, glb_url, show_views) "
        "values ($1::uuid, $2, $3::boolean, nullif($4, ''), nullif($5, '')::jsonb) returning id::text",
        {org_, name, active ? "true" : "false", glb, views});
  }
  // Defaults describe a plain required line, one per unit. Tests fill it with designated
  // initializers, which C++ takes only in declaration order, so a field moved here breaks the
  // calls that name it.
  struct Line {
    std::string part;
    double quantity = 1;
    bool optional = false;
    std::string group, code;
    bool byDefault = true;
    bool qbom = false;
    int sequence = 10;
  };
  // Values travel as text and are cast in the statement; a quantity of 2 is sent as "2.000000". An
  // empty group or code becomes null, which is how a line without a group is made.
  std::string line(const std::string& bomId, const Line& l) {
    return value(
        "insert into public.assembly_bom_lines (organization_id, bom_id, sequence, part_number, quantity, "
        "is_optional, option_group, option_code, default_included, include_in_qbom) values ($1::uuid, "
        "$2::bigint, $3::int, $4, $5::float8, $6::boolean, nullif($7, ''), nullif($8, ''), $9::boolean, "
        "$10::boolean) returning id::text",
        {org_, bomId, std::to_string(l.sequence), l.part, std::to_string(l.quantity), l.optional ? "true" : "false",
         l.group, l.code, l.byDefault ? "true" : "false", l.qbom ? "true" : "false"});
  }
  // The slug is random, so tests need to pick only a name. The empty BOM id is turned into null
  // before the cast, as an empty string cannot be cast to bigint.
  std::string product(const std::string& name, const std::string& bomId = "", const std::string& glb = "") {
    return value(
        "insert into public.show_machines (organization_id, slug, name, assembly_bom_id, glb_url) values "
        "($1::uuid, md5(random()::text), $2, nullif($3, '')::bigint, nullif($4, '')) returning id::text",
        {org_, name, bomId, glb});
  }

  // Opened, and with a BOM chosen its first preview shown.
  testing::RouterHarness& open(const std::string& location, Json extra = nullptr, bool withBom = true) {
    // The screen of an earlier open() is torn down before the count below is taken, so a test may
    // open several times in a row.
    harness_.reset();
    const int read = checklistsRead;
    harness_ = std::make_unique<testing::RouterHarness>();
    harness_->t.setWindowSize({1280, 900});
    harness_->go(location, std::move(extra));
    until([&] {
      // Three conditions, because no single one is enough: right after loading ends the preview
      // may not have begun, and then the busy mark is absent too. A checklist read since this call
      // shows that the run took place. With no BOM to preview that count does not rise, hence
      // withBom.
      return !harness_->t.exists(find::byKey(ValueKey("show-configure-loading"))) &&
             (!withBom || checklistsRead > read) && !previewBusy();
    }, "the configurator");
    return *harness_;
  }
  void until(const std::function<bool()>& done, const std::string& what) { harness_->t.pumpUntil(done, what); }
  bool has(const std::string& key) { return harness_->t.exists(find::byKey(ValueKey(key))); }
  bool previewBusy() { return has("show-preview-busy"); }
  // Returns at once when no busy mark is shown, so it relies on the change before it having put
  // the mark up. Where that is not certain, previewFor also asks for a new checklist read.
  void waitPreview() {
    until([&] { return !previewBusy(); }, "the preview");
  }
  std::string text(const std::string& key) { return harness_->t.props<RawTextProps>(find::byKey(ValueKey(key))).text; }
  // Each materials row's texts, joined by " | ".
  std::vector<std::string> materials() {
    std::vector<std::string> out;
    // Stops at the first index with no row, so a row that is not built ends the list as well.
    // Tests that have scrolled down to the release button go back to the top before they read
    // this.
    for (int i = 0; has("show-material-" + std::to_string(i)); ++i) {
      const auto row = find::byKey(ValueKey("show-material-" + std::to_string(i)));
      std::string joined;
      for (Element* e : harness_->t.findAll(find::descendant(row, find::byKind("Text"))))
        if (auto* r = dynamic_cast<RenderElement*>(e))
          joined += (joined.empty() ? "" : " | ") + r->propsAs<RawTextProps>()->text;
      out.push_back(joined);
    }
    return out;
  }
  // The key is on the whole option tile, so the toggle is looked up inside it. Anything other than
  // true counts as unticked.
  bool ticked(const std::string& lineId) {
    return harness_->t
               .props<ToggleProps>(find::descendant(find::byKey(ValueKey("show-option-" + lineId)), find::byKind("Toggle")))
               .value == true;
  }
  bool chipSelected(const std::string& viewId) {
    return harness_->t.props<ChipPrimitiveProps>(find::byKey(ValueKey("show-camera-" + viewId))).selected;
  }
  // A tap, so it flips the option: called on a ticked line it unticks it.
  void tick(const std::string& lineId) {
    harness_->tapKey("show-option-" + lineId);
    waitPreview();
  }
  // Pumps one frame and does not wait for the preview, which lets the overlap test start two runs
  // one after the other.
  void typeQuantity(const std::string& text) {
    harness_->type("show-configure-quantity", text);
    harness_->t.pump();
  }
  // Typed, and the preview it starts read to its end.
  void previewFor(const std::string& text) {
    // The count is read before typing; read afterwards, a quick run could already be in it and the
    // wait would not end.
    const int read = checklistsRead;
    typeQuantity(text);
    until([&] { return checklistsRead > read && !previewBusy(); }, "the preview for \"" + text + "\"");
  }
  // Release comes after the checklist's rows, built only when scrolled to.
  void scrollToRelease() {
    // At most 20 drags of 3000, that is 60000 in all. When the button is not on the screen the
    // loop just runs out, so tests can use this before checking that it is absent.
    for (int i = 0; i < 20 && !has("show-configure-release"); ++i) {
      harness_->t.drag(find::byKey(ValueKey("show-configure-list")), Offset(0, -3000));
      harness_->settle();
    }
  }
  void scrollToTop() {
    // One drag of 100000 is more than the 60000 scrollToRelease can have covered, so it reaches
    // the top from wherever that stopped.
    harness_->t.drag(find::byKey(ValueKey("show-configure-list")), Offset(0, 100000));
    harness_->settle();
  }
  // Calls the dropdown's own callback instead of opening its menu. The value is the position in
  // the list as text, not a database id: "1" is the second entry. It does not wait for a preview.
  void choose(const char* key, std::size_t index) {
    harness_->t.props<DropdownProps>(find::descendant(find::byKey(ValueKey(key)), find::byKind("Dropdown")))
        .onChanged(std::to_string(index));
    harness_->settle();
  }
  // The same position-as-text that choose() passes.
  std::optional<std::string> pickerValue(const char* key) {
    return harness_->t.props<DropdownProps>(find::descendant(find::byKey(ValueKey(key)), find::byKind("Dropdown")))
        .value;
  }
  // Reads the HTML the latest web view was made with. A camera chip sends a statement to the page
  // already there, so its effect is found in the view's statements and not here.
  Json pageConfig() { return configOf(fake_.views->last()->html); }
  // The "?" ends the table name, so assembly_boms does not match a longer name that begins the
  // same way. Counts over all the proxy has seen in the test, not since the last call.
  std::size_t requests(const std::string& method, const std::string& table) {
    std::size_t n = 0;
    for (const auto& r : proxy_->seen())
      if (r.method == method && r.target.starts_with("/rest/v1/" + table + "?")) ++n;
    return n;
  }

  // Declared before the harness so that it is destroyed after it: members go in reverse order, and
  // a screen still open must find the fake views in place.
  ui::testing::FakeWebViewScope fake_;
  std::unique_ptr<testing::RouterHarness> harness_;
  bool holdPreviews = false;
  int checklistsRead = 0;
  // A deque, as adding at its end leaves the completers already there where they are, while held
  // runs still wait on their futures.
  std::deque<base::Completer<void>> gates;
};

// Loader body: a frame line, and a bucket group with its default; Zed and Mid build it, Able is
// built by an inactive BOM.
class ConfigureSelectionTest : public BaltruneShowBackendTest {
 protected:
  void SetUp() override {
    BaltruneShowBackendTest::SetUp();
    if (IsSkipped()) return;
    loader = bom("Loader body", true, "https://cdn.example.com/loader-bom.glb");
    old = bom("Old body", false);
    // Sequences run against part numbers on purpose: forks 5, wide bucket 10, standard bucket 20,
    // frame 30. A materials list in the order BK, FK, FR is therefore sorted by part and not by
    // sequence.
    frame = line(loader, {.part = "FR-1", .quantity = 2, .sequence = 30});
    bucketStd = line(loader, {.part = "BK-STD", .optional = true, .group = "Bucket", .code = "STD", .qbom = true, .sequence = 20});
    bucketWide = line(loader, {.part = "BK-W", .optional = true, .group = "Bucket", .byDefault = false, .sequence = 10});
    forks = line(loader, {.part = "FK-1", .optional = true, .byDefault = false, .sequence = 5});
    // Zed has no link of its own and shows the BOM's; Mid has its own link for the same BOM; Able
    // has a link too, but its BOM is inactive. Product positions follow this order: Zed 0, Mid 1,
    // Able 2.
    zed = product("Zed", loader);
    mid = product("Mid", loader, "https://cdn.example.com/mid.glb");
    able = product("Able", old, "https://cdn.example.com/able.glb");
  }
  std::string loader, old, frame, bucketStd, bucketWide, forks, zed, mid, able;
};

// Five ways in that end on the same BOM but on two products. Asking for an active BOM gives the
// first product built by it, Zed, even without a link of its own. With no usable id the first
// product that has its own link wins, so Zed is passed over for Mid.
TEST_F(ConfigureSelectionTest, WhatItSelectsWhenItOpens) {
  struct Case {
    const char* name;
    std::string location;
    Json extra;
    std::string product;
    std::string glbField;
  } cases[] = {
      {"an active BOM: its first product", "/show/configure", {{"bomId", std::stoll(loader)}}, zed, "https://cdn.example.com/loader-bom.glb"},
      {"an active BOM from the query", "/show/configure?bomId=" + loader, nullptr, zed, "https://cdn.example.com/loader-bom.glb"},
      {"an inactive BOM: the first product with a model", "/show/configure", {{"bomId", std::stoll(old)}}, mid, "https://cdn.example.com/mid.glb"},
      {"an unknown id", "/show/configure", {{"bomId", 987654321}}, mid, "https://cdn.example.com/mid.glb"},
      {"no id", "/show/configure", nullptr, mid, "https://cdn.example.com/mid.glb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& h = open(c.location, c.extra);
    // This holds for the inactive id as well: Mid is chosen there, and Mid's BOM is Loader body,
    // the first and only entry in the picker.
    EXPECT_EQ(pickerValue("show-configure-bom"), "0") << "the product's BOM, the one active";
    const std::size_t index = c.product == zed ? 0 : 1;  // Zed, Mid, Able
    EXPECT_EQ(pickerValue("show-configure-product"), std::to_string(index));
    EXPECT_EQ(h.field("show-configure-glb"), c.glbField);
    // The defaults ticked, the preview for 1.
    EXPECT_TRUE(ticked(bucketStd));
    EXPECT_FALSE(ticked(bucketWide));
    EXPECT_FALSE(ticked(forks));
    // Quantity 1 times the line: one standard bucket and two frames. The wide bucket and the forks
    // are not in the selection, so they do not appear.
    EXPECT_EQ(materials(), (std::vector<std::string>{"BK-STD | 1.0 ea", "FR-1 | 2.0 ea"}));
    EXPECT_EQ(text("show-checklist-count"), "2 inspections");
    EXPECT_TRUE(h.shows("STD · Group: Bucket · On qBOM · Qty 1.0"));
    // The page: the product's link, the seven defaults, the hero view.
    const Json config = pageConfig();
    EXPECT_EQ(config["glbUrl"], c.glbField);
    EXPECT_EQ(config["viewId"], "hero");
    EXPECT_EQ(config["views"].size(), 7u);
    EXPECT_TRUE(chipSelected("hero"));
  }
}

// Able's BOM is not in the picker, so there is nothing to switch to. The BOM stays, and so does
// the tick on the forks, which differs from the defaults and would be lost if the options were
// read anew. The model link is the one thing that follows the product.
TEST_F(ConfigureSelectionTest, AProductOfAnInactiveBomKeepsTheBomAndItsOptions) {
  auto& h = open("/show/configure", {{"bomId", std::stoll(loader)}});
  tick(forks);
  choose("show-configure-product", 2);  // Able, of the old BOM
  waitPreview();
  EXPECT_EQ(pickerValue("show-configure-product"), "2");
  EXPECT_EQ(pickerValue("show-configure-bom"), "0");
  EXPECT_TRUE(ticked(forks));
  EXPECT_EQ(h.field("show-configure-glb"), "https://cdn.example.com/able.glb");
}

TEST_F(ConfigureSelectionTest, OptionsOnePerGroupAndTheReleaseHandOff) {
  auto& h = open("/show/configure", {{"bomId", std::stoll(loader)}});
  tick(forks);       // no group: the bucket stays
  tick(bucketWide);  // the other bucket goes
  EXPECT_FALSE(ticked(bucketStd));
  EXPECT_TRUE(ticked(bucketWide));
  EXPECT_TRUE(ticked(forks));
  EXPECT_EQ(materials(), (std::vector<std::string>{"BK-W | 1.0 ea", "FK-1 | 1.0 ea", "FR-1 | 2.0 ea"}));
  // The spaces do not count: the preview uses 3, so the frame's 2 becomes 6.0, and the hand-off
  // below carries "3".
  typeQuantity(" 3 ");
  waitPreview();
  EXPECT_EQ(materials(), (std::vector<std::string>{"BK-W | 3.0 ea", "FK-1 | 3.0 ea", "FR-1 | 6.0 ea"}));

  scrollToRelease();
  h.tapKey("show-configure-release");
  ASSERT_EQ(h.router->location(), "/build-orders/new");
  // The forks come first although they were inserted after the wide bucket, so the list is not in
  // id order. The quantity goes over as text, not as a number.
  EXPECT_EQ(h.router->current().extra,
            (Json{{"bomId", std::stoll(loader)},
                  {"selectedOptionalLineIds", {std::stoll(forks), std::stoll(bucketWide)}},
                  {"quantity", "3"}}));
  // The release screen keeps the ids as a set, so their order in the hand-off no longer matters
  // there.
  const auto& args = h.t.widget<ReleaseBuildOrderScreen>(find::byType<ReleaseBuildOrderScreen>()).args;
  EXPECT_EQ(args.bomId, std::stoll(loader));
  EXPECT_EQ(args.selectedOptionalLineIds, (std::set<std::int64_t>{std::stoll(forks), std::stoll(bucketWide)}));

  // All unticked: an empty list, which the release screen takes as no choice.
  h.router->pop();
  // The configurator stayed under the release screen, with its ticks and its scroll position; that
  // is why both options are unticked by hand and the list is scrolled back up first.
  h.settle();
  scrollToTop();
  tick(forks);
  tick(bucketWide);
  typeQuantity("x");
  waitPreview();
  EXPECT_EQ(materials(), (std::vector<std::string>{"FR-1 | 2.0 ea"})) << "x counts as 1";
  scrollToRelease();
  h.tapKey("show-configure-release");
  EXPECT_EQ(h.router->current().extra["selectedOptionalLineIds"], Json::array());
  // The text is handed on as typed, while the preview above counted it as 1; the release screen
  // gets to see what was entered.
  EXPECT_EQ(h.router->current().extra["quantity"], "x");
  EXPECT_EQ(h.t.widget<ReleaseBuildOrderScreen>(find::byType<ReleaseBuildOrderScreen>()).args.selectedOptionalLineIds,
            std::nullopt);
}

// The frame has 2 per unit, so the last row shows the quantity used: 0, -2, x and an empty field
// give 2.0, as for 1, and 2.5 gives 5.0. The last case ends in a no-break space, which is dropped
// like an ordinary one.
TEST_F(ConfigureSelectionTest, QuantitiesThatAreNoCountPreviewOne) {
  open("/show/configure", {{"bomId", std::stoll(loader)}});
  const std::pair<const char*, const char*> cases[] = {
      {"0", "FR-1 | 2.0 ea"},   {"-2", "FR-1 | 2.0 ea"},         {"x", "FR-1 | 2.0 ea"},
      {"", "FR-1 | 2.0 ea"},    {"2.5", "FR-1 | 5.0 ea"},        {"2.5\u00a0", "FR-1 | 5.0 ea"},
  };
  for (const auto& [typed, want] : cases) {
    SCOPED_TRACE('"' + std::string(typed) + '"');
    // From another quantity each time, so each case shows a preview of its own.
    previewFor("3");
    ASSERT_EQ(materials().back(), "FR-1 | 6.0 ea");
    previewFor(typed);
    EXPECT_EQ(materials().back(), want);
  }
}

// Follows one BOM's link through a refused, a saved and a cleared value. Waiting out the snack bar
// between the steps matters: the later waits end on any text, and an old message would end them
// too early.
TEST_F(ConfigureSelectionTest, TheModelLinkSavedRefusedAndCleared) {
  auto& h = open("/show/configure", {{"bomId", std::stoll(loader)}});
  h.type("show-configure-glb", "javascript:alert(1)");
  h.t.pump();
  EXPECT_EQ(pageConfig()["glbUrl"], "") << "the page shows its stand-in";
  h.tapKey("show-configure-save-glb");
  EXPECT_EQ(h.t.snackBarText(), "Use an http(s) GLB link — not a local or javascript URL.");
  // The refusal is made on the screen itself: the message is there right after the tap and no
  // PATCH was sent.
  EXPECT_EQ(requests("PATCH", "assembly_boms"), 0u);
  h.waitOutSnackBar();

  // Both kinds of space around the link are dropped before saving, as the stored value below
  // shows.
  h.type("show-configure-glb", "  https://cdn.example.com/new.glb \u00a0");
  h.tapKey("show-configure-save-glb");
  until([&] { return !h.t.snackBarText().empty(); }, "the save");
  EXPECT_EQ(h.t.snackBarText(), "Saved 3D model on Loader body.");
  EXPECT_EQ(value("select glb_url from public.assembly_boms where id = $1::bigint", {loader}),
            "https://cdn.example.com/new.glb");
  std::string stamp;
  // Leaves the stamp of the last PATCH seen. The ending Z marks the time as UTC.
  for (const auto& r : proxy_->seen())
    if (r.method == "PATCH") stamp = Json::parse(r.body)["updated_at"];
  EXPECT_EQ(stamp.back(), 'Z') << stamp;
  // The query finds no row, which value() returns as an empty string.
  EXPECT_EQ(value("select name from public.show_machines where glb_url = 'https://cdn.example.com/new.glb'"), "")
      << "the product's own link is not changed";
  h.waitOutSnackBar();

  h.type("show-configure-glb", "");
  h.tapKey("show-configure-save-glb");
  until([&] { return !h.t.snackBarText().empty(); }, "the clearing");
  EXPECT_EQ(h.t.snackBarText(), "Cleared the model. Show will use the stand-in 3D until you add a GLB.");
  // The cleared link is stored as null and not as an empty string; coalesce makes the difference
  // visible.
  EXPECT_EQ(value("select coalesce(glb_url, 'null') from public.assembly_boms where id = $1::bigint", {loader}),
            "null");
  // Zed has no link of its own and the BOM none now: the stand-in.
  EXPECT_EQ(pageConfig()["glbUrl"], "");

  // A product with its own link shows it again after its BOM got another one.
  choose("show-configure-product", 1);  // Mid
  waitPreview();
  EXPECT_EQ(h.field("show-configure-glb"), "https://cdn.example.com/mid.glb");
  EXPECT_EQ(pageConfig()["glbUrl"], "https://cdn.example.com/mid.glb");
}

TEST_F(BaltruneShowBackendTest, WithoutABomTheModelCannotBeSavedAndNothingIsPreviewed) {
  // No BOM means no checklist read, so open() must not wait for one.
  auto& h = open("/show/configure", nullptr, false);
  EXPECT_TRUE(h.shows("No releasable BOMs in this organization yet. Create an assembly in Make, then return to Show."));
  EXPECT_FALSE(has("show-configure-product")) << "no products, no picker";
  EXPECT_FALSE(has("show-configure-release"));
  EXPECT_EQ(pageConfig()["views"].size(), 7u);
  h.tapKey("show-configure-save-glb");
  EXPECT_EQ(h.t.snackBarText(), "Pick an assembly BOM first.");
  EXPECT_EQ(requests("PATCH", "assembly_boms"), 0u);
}

// Neither product is tied to a BOM, so the views can come from the product itself or from the BOM
// chosen in the picker. Viewed has one row in show_views and shows that; Plain has none and falls
// back to the BOM's cab and bed. As neither of these is the hero view, the first one is active.
TEST_F(BaltruneShowBackendTest, AProductWithoutViewsShowsTheBomsViews) {
  const std::string body = bom("Dump body", true, "",
                               R"([{"id": "cab", "name": "Cab", "position": [4, 2, 1]},
                                   {"id": "bed", "name": "Bed", "position": [0, 5, 0]}])");
  const std::string viewed = product("Viewed");
  sql("insert into public.show_views (organization_id, machine_id, name, sort_order) values ($1::uuid, $2::uuid, 'Side', 1)",
      {org_, viewed});
  product("Plain");
  auto& h = open("/show/configure", {{"bomId", std::stoll(body)}});
  EXPECT_TRUE(chipSelected("cab")) << "hero is not among the BOM's views";
  EXPECT_TRUE(has("show-camera-bed"));

  choose("show-configure-product", 0);  // Viewed: its own view
  EXPECT_TRUE(h.shows("Side"));
  EXPECT_FALSE(has("show-camera-cab"));
  choose("show-configure-product", 1);  // Plain: the BOM's views again, the first active
  EXPECT_TRUE(chipSelected("cab"));
  EXPECT_FALSE(chipSelected("bed"));
  EXPECT_EQ(pageConfig()["viewId"], "cab");
  EXPECT_EQ(pageConfig()["views"][1]["name"], "Bed");

  // A chip turns the page's camera; the page stays.
  const std::size_t pages = fake_.views->made.size();
  h.tapKey("show-camera-bed");
  EXPECT_TRUE(chipSelected("bed"));
  // No new web view is made, so the model is not loaded again; the page gets a call with the
  // view's id instead.
  EXPECT_EQ(fake_.views->made.size(), pages);
  EXPECT_EQ(fake_.views->last()->statements.back(), "baltruneShowApplyView(\"bed\")");
}

// Numbers are padded to two digits so that text order equals number order: P40 is the 40th row,
// and 41 - 40 = 1 is left for the line below the list.
TEST_F(BaltruneShowBackendTest, FortyOneRequirementsShowFortyRowsAndACount) {
  const std::string big = bom("Big");
  sql("insert into public.assembly_bom_lines (organization_id, bom_id, part_number, quantity) "
      "select $1::uuid, $2::bigint, 'P' || lpad(n::text, 2, '0'), 1 from generate_series(1, 41) n",
      {org_, big});
  auto& h = open("/show/configure", {{"bomId", std::stoll(big)}});
  EXPECT_EQ(text("show-materials-count"), "41 lines");
  EXPECT_EQ(materials().size(), 40u);
  EXPECT_EQ(materials().back(), "P40 | 1.0 ea");
  EXPECT_EQ(text("show-materials-more"), "…and 1 more");
  EXPECT_TRUE(h.shows("This BOM has no selectable options yet. Mark lines as optional in the BOM designer to configure them here."));
}

TEST_F(ConfigureSelectionTest, OverlappingPreviewsLeaveTheLatest) {
  open("/show/configure", {{"bomId", std::stoll(loader)}});
  // Set after open(), so the preview for 1 is already shown and its 2.0 is what must stay while
  // the later runs wait.
  holdPreviews = true;
  typeQuantity("2");
  typeQuantity("3");
  ASSERT_EQ(gates.size(), 2u);
  // The earlier run ends first: nothing shown of it, and busy stays for the latest.
  int read = checklistsRead;
  gates[0].complete();
  // Waits until the outdated run has got through its checklist read, then pumps a frame. Checking
  // sooner would pass just because its result had not arrived yet.
  until([&] { return checklistsRead > read; }, "the earlier run");
  harness_->t.pump();
  EXPECT_TRUE(previewBusy());
  // Still the opening preview: the outdated run for 2 would have shown 4.0.
  EXPECT_EQ(materials().back(), "FR-1 | 2.0 ea");
  gates[1].complete();
  waitPreview();
  EXPECT_EQ(materials().back(), "FR-1 | 6.0 ea");

  // The latest ends first: the earlier one ending later changes nothing.
  typeQuantity("4");
  typeQuantity("5");
  ASSERT_EQ(gates.size(), 4u);
  gates[3].complete();
  waitPreview();
  EXPECT_EQ(materials().back(), "FR-1 | 10.0 ea");
  // Taken again, because the run for 5 has raised the count since. The run for 4 would show 8.0 if
  // it were let in.
  read = checklistsRead;
  gates[2].complete();
  until([&] { return checklistsRead > read; }, "the earlier run");
  harness_->t.pump();
  EXPECT_FALSE(previewBusy());
  EXPECT_EQ(materials().back(), "FR-1 | 10.0 ea");
}

// The lists keep the figures for quantity 1 although the field now says 2: a standard bucket at
// 2.0 here would mean a failed run had changed them. Returning no answer from the hook lets a
// request go on to the backend.
TEST_F(ConfigureSelectionTest, AFailedPreviewKeepsTheListsShown) {
  auto& h = open("/show/configure", {{"bomId", std::stoll(loader)}});
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.method == "GET" && r.target.starts_with("/rest/v1/assembly_bom_lines?"))
      return testing::ProxyAnswer{503, R"({"message": "lines are resting"})"};
    return std::nullopt;
  };
  typeQuantity("2");
  waitPreview();
  EXPECT_EQ(h.t.snackBarText().rfind("Preview failed: ", 0), 0u) << h.t.snackBarText();
  EXPECT_EQ(materials(), (std::vector<std::string>{"BK-STD | 1.0 ea", "FR-1 | 2.0 ea"}));
  EXPECT_EQ(text("show-checklist-count"), "2 inspections");
}

TEST_F(ConfigureSelectionTest, FailedReadsShowTheirErrorWithRetry) {
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.method == "GET" && r.target.starts_with("/rest/v1/assembly_boms?"))
      return testing::ProxyAnswer{503, R"({"message": "boms are resting"})"};
    return std::nullopt;
  };
  // Not through open(), which waits for a checklist read that does not come while the reads fail.
  harness_ = std::make_unique<testing::RouterHarness>();
  harness_->go("/show/configure", {{"bomId", std::stoll(loader)}});
  until([&] { return has("show-configure-load-error"); }, "the load error");
  EXPECT_TRUE(harness_->t.exists(find::textContaining("boms are resting")));

  // The lines fail next: the BOM is chosen, its options say why, and Retry reads them again.
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.method == "GET" && r.target.starts_with("/rest/v1/assembly_bom_lines?"))
      return testing::ProxyAnswer{503, R"({"message": "lines are resting"})"};
    return std::nullopt;
  };
  // This Retry reads the BOMs, which now succeed, so the failure moves on to the lines. The
  // options have their own Retry, and the BOM stays chosen while they show the error.
  harness_->tapKey("show-configure-retry");
  until([&] { return has("show-options-load-error"); }, "the options error");
  EXPECT_TRUE(harness_->t.exists(find::textContaining("lines are resting")));
  EXPECT_EQ(pickerValue("show-configure-bom"), "0");

  proxy_->intercept = nullptr;
  harness_->tapKey("show-options-retry");
  waitPreview();
  until([&] { return has("show-option-" + bucketStd); }, "the options");
  EXPECT_TRUE(ticked(bucketStd));
  EXPECT_EQ(materials(), (std::vector<std::string>{"BK-STD | 1.0 ea", "FR-1 | 2.0 ea"}));
}

// Leaves the screen with two things under way, a held preview and a held save, and lets both end
// afterwards. The preview ends in an error, the save succeeds, and neither may reach a screen that
// is gone.
TEST_F(ConfigureSelectionTest, ClosingMidRunChangesNothing) {
  auto& h = open("/show/configure", {{"bomId", std::stoll(loader)}});
  holdPreviews = true;
  typeQuantity("2");
  ASSERT_EQ(gates.size(), 1u);
  h.type("show-configure-glb", "https://cdn.example.com/late.glb");
  proxy_->policy = [](const testing::ProxyRequest& r) {
    return r.method == "PATCH" ? testing::FaultProxy::Step::kHold : testing::FaultProxy::Step::kForward;
  };
  h.tapKey("show-configure-save-glb");
  // The request must have reached the proxy before the screen is left, or there might be no save
  // to finish later.
  until([&] { return proxy_->heldCount() == 1; }, "the held save");
  h.go("/show");
  gates[0].completeError(std::make_exception_ptr(std::runtime_error("late failure")));
  proxy_->releaseHeld();
  // With the screen gone, the database is the one place where the end of the save can be seen. The
  // pump after it gives the answer time to come back and cause a message or an error, if it were
  // going to.
  until([&] { return value("select glb_url from public.assembly_boms where id = $1::bigint", {loader}) ==
                     "https://cdn.example.com/late.glb"; },
        "the save landing");
  h.t.pump(std::chrono::milliseconds(500));
  EXPECT_EQ(h.t.snackBarText(), "");
  EXPECT_TRUE(h.t.takeErrors().empty());
}

TEST_F(ConfigureSelectionTest, ASaveThatFailsSaysSoAndKeepsTheSelection) {
  auto& h = open("/show/configure", {{"bomId", std::stoll(loader)}});
  h.type("show-configure-glb", "https://cdn.example.com/failed.glb");
  // The proxy answers the PATCH itself, so the backend does not see it and the stored link stays
  // the old one. The field keeps the typed link and the button works again, so the user can retry.
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.method == "PATCH") return testing::ProxyAnswer{503, R"({"message": "boms are resting"})"};
    return std::nullopt;
  };
  h.tapKey("show-configure-save-glb");
  until([&] { return !h.t.snackBarText().empty(); }, "the failed save");
  EXPECT_EQ(h.t.snackBarText().rfind("Could not save model: ", 0), 0u) << h.t.snackBarText();
  EXPECT_NE(h.t.snackBarText().find("boms are resting"), std::string::npos) << h.t.snackBarText();
  EXPECT_EQ(pickerValue("show-configure-bom"), "0");
  EXPECT_EQ(h.field("show-configure-glb"), "https://cdn.example.com/failed.glb");
  EXPECT_TRUE(h.enabled("show-configure-save-glb"));
  EXPECT_EQ(value("select glb_url from public.assembly_boms where id = $1::bigint", {loader}),
            "https://cdn.example.com/loader-bom.glb");
  EXPECT_TRUE(ticked(bucketStd));
  h.waitOutSnackBar();

  // Deleted meanwhile: nothing was saved, and the screen says so.
  proxy_->intercept = nullptr;
  // Deleted behind the screen's back, which still has the BOM chosen. An update that matches no
  // row is not an error to the database, so the screen has to hear of it another way.
  sql("delete from public.assembly_boms where id = $1::bigint", {loader});
  h.tapKey("show-configure-save-glb");
  until([&] { return !h.t.snackBarText().empty(); }, "the save of a deleted BOM");
  EXPECT_EQ(h.t.snackBarText().rfind("Could not save model: ", 0), 0u) << h.t.snackBarText();
  EXPECT_TRUE(h.enabled("show-configure-save-glb"));
}

TEST_F(ConfigureSelectionTest, AViewerCannotSaveTheModel) {
  // The group is set before the screen opens and removed again in TearDown, as the service is
  // shared by the whole process. View level is enough to open and preview, and the save is turned
  // down before a request is made.
  PermissionGroup viewer{.levels = {{AppArea::inventoryOps, AreaAccessLevel::view}}};
  PermissionGroupService::instance().setGroups({viewer}, viewer);
  auto& h = open("/show/configure", {{"bomId", std::stoll(loader)}});
  h.type("show-configure-glb", "https://cdn.example.com/viewer.glb");
  h.tapKey("show-configure-save-glb");
  EXPECT_EQ(h.t.snackBarText(), "Editing assembly_boms requires permission from an admin for your group.");
  EXPECT_EQ(requests("PATCH", "assembly_boms"), 0u);
  EXPECT_EQ(value("select glb_url from public.assembly_boms where id = $1::bigint", {loader}),
            "https://cdn.example.com/loader-bom.glb");
}

// Two things could leave Loader body's lists under Axle body's name: lists not emptied when the
// lines fail, and a preview of Loader body ending after the switch. Both happen here at once.
TEST_F(ConfigureSelectionTest, ABomWhoseLinesFailLeavesNothingOfTheOneBefore) {
  const std::string axle = bom("Axle body");  // after Loader body in the picker
  line(axle, {.part = "AX-1"});
  open("/show/configure", {{"bomId", std::stoll(loader)}});
  ASSERT_TRUE(has("show-option-" + bucketStd));
  tick(forks);
  // Fails the lines of Axle body alone; Loader body's held run still reads its own and can finish.
  // The id is captured by value because the proxy keeps the hook beyond this statement.
  proxy_->intercept = [axle](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.method == "GET" && r.target.starts_with("/rest/v1/assembly_bom_lines?") &&
        r.target.find("bom_id=eq." + axle) != std::string::npos)
      return testing::ProxyAnswer{503, R"({"message": "lines are resting"})"};
    return std::nullopt;
  };
  // A preview of Loader body still running when Axle body is picked.
  holdPreviews = true;
  typeQuantity("2");
  ASSERT_EQ(gates.size(), 1u);
  choose("show-configure-bom", 1);
  until([&] { return has("show-options-load-error"); }, "the options error");
  // Axle body's failed lines start no preview, so the next checklist read counted is the one of
  // the held Loader body run.
  const int read = checklistsRead;
  gates[0].complete();
  until([&] { return checklistsRead > read; }, "the earlier run");
  harness_->t.pump();

  EXPECT_EQ(pickerValue("show-configure-bom"), "1");
  EXPECT_FALSE(has("show-option-" + forks));
  EXPECT_FALSE(has("show-option-" + bucketStd));
  EXPECT_FALSE(has("show-materials-count")) << "no preview while the options are unknown";
  EXPECT_FALSE(has("show-checklist-count"));
  EXPECT_FALSE(has("show-preview-busy"));
  EXPECT_TRUE(materials().empty());
  scrollToRelease();
  EXPECT_FALSE(has("show-configure-release"));

  // Read again, Axle body's own lists.
  proxy_->intercept = nullptr;
  // Cleared before Retry, or the preview that follows would wait at a new gate that is not opened
  // here.
  holdPreviews = false;
  scrollToTop();
  harness_->tapKey("show-options-retry");
  until([&] { return has("show-materials-count") && !previewBusy(); }, "Axle body's preview");
  // One AX-1 per unit times 2: the quantity field keeps its text when the BOM changes.
  EXPECT_EQ(materials(), (std::vector<std::string>{"AX-1 | 2.0 ea"})) << "for the quantity typed";
  scrollToRelease();
  harness_->tapKey("show-configure-release");
  EXPECT_EQ(harness_->router->current().extra["bomId"], std::stoll(axle));
  EXPECT_EQ(harness_->router->current().extra["selectedOptionalLineIds"], Json::array());
}

// The count covers all 300 lines while fewer than 100 rows exist, so rows are built as they come
// into view. The release button after them can still be reached by scrolling.
TEST_F(BaltruneShowBackendTest, AFlatBomBuildsOnlyTheChecklistRowsInView) {
  const std::string flat = bom("Flat");
  sql("insert into public.assembly_bom_lines (organization_id, bom_id, sequence, part_number, quantity) "
      "select $1::uuid, $2::bigint, n, 'P' || lpad(n::text, 3, '0'), 1 from generate_series(1, 300) n",
      {org_, flat});
  open("/show/configure", {{"bomId", std::stoll(flat)}});
  EXPECT_EQ(text("show-checklist-count"), "300 inspections");
  // One query returns the ids joined by commas, as value() gives back a single text; the loop
  // below splits them again.
  std::stringstream ids(value("select string_agg(id::text, ',' order by sequence) from public.assembly_bom_lines "
                              "where bom_id = $1::bigint",
                              {flat}));
  std::size_t rows = 0;
  for (std::string id; std::getline(ids, id, ',');) rows += has("show-check-" + id) ? 1 : 0;
  EXPECT_LT(rows, 100u);
  scrollToRelease();
  EXPECT_TRUE(has("show-configure-release"));
}

// Pictures with a model link and without one, light and dark (BALTRUNE_SHOTS_DIR). The page itself
// is a fake here: its rectangle is what the real web view covers.
TEST_F(BaltruneShowBackendTest, Pictures) {
  const std::string loader = bom("Loader body", true, "https://cdn.example.com/loader.glb");
  line(loader, {.part = "FR-1", .quantity = 2, .sequence = 40});
  line(loader, {.part = "HYD-7", .quantity = 1, .qbom = true, .sequence = 30});
  line(loader, {.part = "BK-STD", .optional = true, .group = "Bucket", .code = "STD", .qbom = true, .sequence = 20});
  line(loader, {.part = "BK-W", .optional = true, .group = "Bucket", .code = "WIDE", .byDefault = false, .sequence = 10});
  product("Loader 950", loader, "https://cdn.example.com/loader-950.glb");
  // The order matters: the links are removed for the second round and not put back.
  for (const char* model : {"with-model", "without-model"}) {
    // Both links have to go, the product's and the BOM's, because a product without one shows the
    // link of its BOM.
    if (std::string(model) == "without-model") sql("update public.show_machines set glb_url = null where organization_id = $1::uuid", {org_});
    if (std::string(model) == "without-model") sql("update public.assembly_boms set glb_url = null where id = $1::bigint", {loader});
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      harness_.reset();
      const int read = checklistsRead;
      ui::WidgetTester t;
      t.setWindowSize({1280, 1500});
      AppProps app = testing::themedApp(b);
      // The screen is mounted as the home of a themed app and not through the router, so the BOM
      // id is passed straight to its constructor.
      app.home = make<BaltruneShowScreen>(std::stoll(loader));
      t.pumpWidget(App(std::move(app)));
      t.pumpUntil([&] { return checklistsRead > read && !t.exists(find::byKey(ValueKey("show-preview-busy"))); },
                  "the preview");
      t.pumpAndSettle();
      testing::writeShot(t, std::string("show-configure-") + model, b);
    }
  }
}

}  // namespace
}  // namespace app
