// The product editor over the local backend: a stored row into the form and a save back into the
// row, the part link and its picker, loads that fail or overlap, and pictures of the page.
#include "app/show/show_product_editor_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <string>

#include "app/services/testing/proxied_owner_backend_test.h"
#include "app/show/show_test_shots.h"
#include "base/time.h"
#include "engine/layout/frame_layout.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/app.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using testing::FaultProxy;
using testing::ProxyAnswer;
using testing::ProxyRequest;

// Holds the options reads while asked to, so a later load can overtake an earlier one.
class HeldOptions : public ShowStorefrontService {
 public:
  // Looked at anew on each call, so turning it off lets later reads through but leaves the ones
  // already held waiting.
  bool hold = false;
  // One entry for each held read, in the order of the calls: held[0] is the oldest. The test
  // completes an entry by hand, and until then the load that asked for it stands still.
  std::deque<base::Completer<std::vector<Json>>> held;
  // A held read never reaches the backend. Its rows are whatever the test passes to complete(),
  // while a read made with hold off goes through the real service.
  base::Future<std::vector<Json>> listOptionsOrFail(std::string productId) override {
    if (!hold) return ShowStorefrontService::listOptionsOrFail(std::move(productId));
    held.emplace_back();
    return held.back().future();
  }
};

// The tests write rows with SQL, drive the screen like a user and then read the stored row with
// SQL again. A check on what was saved therefore does not depend on what the form shows. The proxy
// between them lets a test change, refuse, hold or count single requests.
class ShowProductEditorBackendTest : public testing::ProxiedOwnerBackendTest {
 protected:
  ShowProductEditorBackendTest() : ProxiedOwnerBackendTest({.tag = "product-editor"}) {}

  // The fields are strings because they are bound as text parameters, and the insert turns them
  // into their column types.
  struct Product {
    std::string name = "Crew Cab";
    std::string accessMode = "public";
    std::string cents;   // empty: null
    std::string partId;  // empty: none
  };
  // The random slug lets a test make several products without choosing addresses. nullif runs
  // before the cast, since an empty string cast to bigint is an error in Postgres. With cents ""
  // the price becomes null, with "0" it becomes 0.
  std::string newProduct(const Product& p) {
    return value(
        "insert into public.show_machines (organization_id, slug, name, access_mode, "
        "base_price_cents, part_id) values ($1::uuid, 'p-' || gen_random_uuid(), $2, $3, "
        "nullif($4, '')::bigint, nullif($5, '')::bigint) returning id::text",
        {org_, p.name, p.accessMode, p.cents, p.partId});
  }
  // An empty number, description or unit is stored as null, but quantity has no nullif and must be
  // the text of a number. An inactive part is needed to show that the picker leaves it out.
  std::string newPart(const std::string& number, const std::string& description,
                      const std::string& quantity = "0", const std::string& unit = "",
                      bool active = true) {
    return value(
        "insert into public.parts (organization_id, part_number, description, quantity, unit, "
        "is_active) values ($1::uuid, nullif($2, ''), nullif($3, ''), $4::float8, nullif($5, ''), "
        "$6::boolean) returning id::text",
        {org_, number, description, quantity, unit, active ? "true" : "false"});
  }
  // The column name is joined into the statement because a parameter can't stand for a name, so
  // pass only literal names from the tests. A null column is compared as "" here, the same as an
  // empty text.
  std::string column(const std::string& id, const std::string& name) {
    return value("select " + name + "::text from public.show_machines where id = $1::uuid", {id});
  }

  // The wait ends as soon as no progress indicator is left, which is the case for a loaded form, a
  // missing product and a failed load alike. The caller has to check which of them it got.
  void open(const std::string& id, ShowStorefrontService* service = nullptr,
            Brightness brightness = Brightness::light) {
    t_.setWindowSize({900, 2800});
    AppProps app = testing::themedApp(brightness);
    app.home = make<ShowProductEditorScreen>(id, service);
    t_.pumpWidget(App(std::move(app)));
    t_.pumpUntil([&] { return !t_.exists(find::byKind("Progress")); }, "the first load");
  }
  bool shows(const std::string& text) { return t_.exists(find::text(text)); }
  // The key sits on the field as a whole and the text in the EditableText beneath it. This is what
  // the form holds now, saved or not.
  std::string fieldText(const std::string& key) {
    return t_
        .props<EditableTextProps>(
            find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText")))
        .text;
  }
  // A toggle without a value counts as off.
  bool switchOn(const std::string& key) {
    return t_.props<ToggleProps>(find::descendant(find::byKey(ValueKey(key)), find::byKind("Toggle")))
        .value.value_or(false);
  }
  // nullopt means that the list shows no choice, as for a stored value it does not offer.
  std::optional<std::string> listValue(const std::string& key) {
    return t_
        .props<DropdownProps>(
            find::descendant(find::byKey(ValueKey(key)), find::byKind("Dropdown")))
        .value;
  }
  bool chipSelected(const std::string& kind) {
    return t_.props<ChipPrimitiveProps>(find::byKey(ValueKey("kind-tab-" + kind))).selected;
  }
  // The scroll comes first because a tap needs its target on screen. The single pump shows the
  // immediate effect only, so anything that waits for the backend needs a pumpUntil after this.
  void tapKey(const std::string& key) {
    t_.ensureVisible(find::byKey(ValueKey(key)));
    t_.tap(find::byKey(ValueKey(key)));
    t_.pump();
  }
  void type(const std::string& key, const std::string& text) {
    t_.ensureVisible(find::byKey(ValueKey(key)));
    t_.enterText(find::byKey(ValueKey(key)), text);
    t_.pump();
  }
  // The message begins with `start` and names `detail`.
  void waitForSnack(const std::string& start, const std::string& detail = "") {
    // Any message ends this wait, also one left from an earlier step. Let the old snack bar go
    // before the action whose message is to be checked.
    t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, start);
    const std::string said = t_.snackBarText();
    EXPECT_TRUE(said.starts_with(start)) << said;
    // An empty detail is found in every string, so without one only the beginning is checked.
    EXPECT_NE(said.find(detail), std::string::npos) << said;
  }
  // Also used for saves that are refused, with the start of the refusal as the expected message.
  // It needs a snack bar to appear: a refusal shown only inside a field would leave it waiting.
  void save(const std::string& start = "Product saved.", const std::string& detail = "") {
    tapKey("product-save");
    waitForSnack(start, detail);
    // The snack bar goes, so the next save's message is its own.
    t_.pump(std::chrono::seconds(5));
    t_.pumpAndSettle();
  }
  // Counts the part reads whose select list begins with id, over the whole test. To see whether
  // one action searched, compare the count before and after it.
  std::size_t partReads() {
    std::size_t n = 0;
    for (const ProxyRequest& r : proxy_->seen())
      if (r.method == "GET" && r.target.starts_with("/rest/v1/parts?") &&
          r.target.find("select=id") != std::string::npos)
        ++n;
    return n;
  }

  WidgetTester t_;
};

TEST_F(ShowProductEditorBackendTest, SavedPricesLeadTimesAddressesAndAccessAsStored) {
  // Each row is typed text and the columns it must become: "12.5" is 1250 cents, and an empty
  // price is stored as 0 while an empty lead time is null. An empty address is made from the name,
  // "Crew Cab 4x4" giving crew-cab-4x4, and a typed one is tidied, "--Hello__World--" giving
  // hello-world.
  struct Case {
    const char* access;
    const char* price;
    const char* lead;
    const char* name;
    const char* address;
    const char* cents;
    const char* leadDays;  // "" for null
    const char* slug;
  } cases[] = {
      {"private", "12.5", "10", "Crew Cab 4x4", "", "1250", "10", "crew-cab-4x4"},
      {"link", "19.99", "", "Hauler", "--Hello__World--", "1999", "", "hello-world"},
      {"public", "", "", "Flatbed", "flatbed-9", "0", "", "flatbed-9"},
  };
  // A device far from the server's zone: a stamp without its zone would land hours off.
  setenv("TZ", "America/Chicago", 1);
  // Makes the C library take up the changed TZ.
  tzset();
  for (const Case& c : cases) {
    const std::string id = newProduct({.accessMode = c.access, .cents = "0"});
    open(id);
    EXPECT_EQ(fieldText("product-price"), "") << "0 cents shows an empty price";
    type("product-name", c.name);
    type("product-slug", c.address);
    type("product-price", c.price);
    type("product-lead-time", c.lead);
    save();
    EXPECT_EQ(column(id, "base_price_cents"), c.cents) << c.price;
    EXPECT_EQ(column(id, "lead_time_days"), c.leadDays) << c.lead;
    EXPECT_EQ(column(id, "slug"), c.slug) << c.name << "|" << c.address;
    EXPECT_EQ(column(id, "access_mode"), c.access) << "a save leaves the access alone";
    EXPECT_EQ(column(id, "name"), c.name);
    // Chicago is five or six hours behind UTC, so a stamp that lost its zone would be at least
    // 18000 seconds off. The limit of 600 catches that and still leaves room for a slow run or
    // clocks that differ a little.
    EXPECT_EQ(value("select (abs(extract(epoch from $2::timestamptz - updated_at)) < 600)::text "
                    "from public.show_machines where id = $1::uuid",
                    {id, base::DateTime::now().toUtc().toIso8601String()}),
              "true")
        << column(id, "updated_at");
  }
  // TZ belongs to the whole process, so without this the tests that run later would see Chicago
  // time too.
  unsetenv("TZ");
  tzset();

  // A base price that reads as no number is refused, not stored as 0; the form keeps it.
  const std::string id = newProduct({.cents = "4890000"});
  open(id);
  // Letters, a currency sign with a thousands comma, and a second decimal point: none is cut down
  // to the part that would read as a number.
  for (const char* typed : {"abc", "$48,900", "48900.00.1"}) {
    type("product-price", typed);
    save("Could not save: Enter a base price like 1250.50.");
    EXPECT_EQ(column(id, "base_price_cents"), "4890000") << typed;
    EXPECT_EQ(fieldText("product-price"), typed);
    EXPECT_TRUE(shows("Enter a base price like 1250.50.")) << "said under the field too";
  }
  // 48900 is 4890000 cents, the value already stored, so the column alone could not show that this
  // save went through. The message save() waits for does.
  type("product-price", "48900");
  save();
  EXPECT_EQ(column(id, "base_price_cents"), "4890000");
  EXPECT_FALSE(shows("Enter a base price like 1250.50.")) << "a price that reads clears it";

  // A lead time that is no whole number used to be stored as none without a word; now it stays
  // in its field with the reason and nothing is saved.
  sql("update public.show_machines set lead_time_days = 12, name = 'Kept' where id = $1::uuid",
      {id});
  // The name is changed along with the lead time to show that a refusal stops the whole save. If
  // only the lead time were skipped, the row would say "Typed" instead of "Kept".
  type("product-name", "Typed");
  for (const auto& [typed, reason] : std::vector<std::pair<const char*, const char*>>{
           {"ten", "Enter a number."},
           {"10.5", "Enter a whole number."},
           {"-3", "Negative numbers are not allowed."}}) {
    type("product-lead-time", typed);
    // Not save(), because this refusal is looked for inside the field and not in a snack bar.
    tapKey("product-save");
    t_.pumpAndSettle();
    EXPECT_EQ(column(id, "lead_time_days"), "12") << typed;
    EXPECT_EQ(column(id, "name"), "Kept") << typed;
    EXPECT_EQ(fieldText("product-lead-time"), typed);
    EXPECT_TRUE(t_.exists(find::descendant(find::byKey(ValueKey("product-lead-time")),
                                           find::text(reason))))
        << typed;
  }
  type("product-lead-time", "14");
  save();
  EXPECT_EQ(column(id, "lead_time_days"), "14");
}

TEST_F(ShowProductEditorBackendTest, OddTextsAreSavedAndReadBackExactly) {
  // Quotes, markup, an entity, a four-byte UTF-8 character and more than 500 characters in all.
  // Escaping, decoding the entity or cutting the text anywhere on the way would make the
  // comparison fail.
  const std::string odd =
      "Say \"hi\" <b>&amp; 'x' \xF0\x9F\x9A\x9A " + std::string(480, 'x') + " \xE2\x80\x94 end";
  const std::string id = newProduct({.cents = "450000"});
  open(id);
  // The price is not touched in this test, so 450000 cents shown as 4500.00 must turn back into
  // 450000 when the form is saved.
  EXPECT_EQ(fieldText("product-price"), "4500.00");
  type("product-name", odd);
  type("product-description", odd);
  type("product-engineering-name", "   ");
  save();
  EXPECT_EQ(column(id, "name"), odd);
  EXPECT_EQ(column(id, "description"), odd);
  EXPECT_EQ(column(id, "engineering_name"), "") << "blank is null";
  EXPECT_EQ(column(id, "base_price_cents"), "450000");

  open(id);
  EXPECT_EQ(fieldText("product-name"), odd);
  EXPECT_EQ(fieldText("product-description"), odd);
  EXPECT_TRUE(t_.exists(find::text(odd))) << "the app bar shows the name";
  // The title follows the field while typing, without a save, and falls back to "Product" when the
  // name is empty.
  type("product-name", "");
  EXPECT_TRUE(shows("Product")) << "and a title without one";
}

TEST_F(ShowProductEditorBackendTest, MissingAndUnofferedValuesAreShownAsNoneAndWrittenBack) {
  const std::string id = newProduct({});
  // The row as an older schema, with values this screen does not offer.
  proxy_->rewrite = [](const ProxyRequest& r, ProxyAnswer& a) {
    // Only reads of the product are changed. The answer is altered on its way to the screen, and
    // the row in the database stays as it was inserted.
    if (r.method != "GET" || !r.target.starts_with("/rest/v1/show_machines?")) return;
    Json row = Json::parse(a.body);
    // The answer may be a list of rows or a single row. This has to be a reference, so that the
    // edits land in the row that is dumped below.
    Json& first = row.is_array() ? row[0] : row;
    for (const char* gone : {"quotable", "configurable", "published", "buyable",
                             "show_part_number", "track_inventory", "stock_policy"})
      first.erase(gone);
    first["product_kind"] = "trailer";
    first["display_mode"] = "carousel";
    a.body = row.dump();
  };
  // Stays empty until a save is sent, which is why it is asserted before it is first read.
  std::optional<Json> written;
  proxy_->intercept = [&](const ProxyRequest& r) -> std::optional<ProxyAnswer> {
    if (r.method != "PATCH" || !r.target.starts_with("/rest/v1/show_machines?"))
      return std::nullopt;
    written = Json::parse(r.body);
    // The save is answered here and never reaches the table, so the checks read the request's body
    // instead of a column. The answer names one row because a write that returns none is reported
    // as "Product not found."
    return ProxyAnswer{200, Json::array({{{"id", id}}}).dump()};
  };
  open(id);
  // Missing switches do not all fall the same way: quotable and configurable default to on, the
  // other four to off.
  EXPECT_TRUE(switchOn("product-quotable"));
  EXPECT_TRUE(switchOn("product-configurable"));
  for (const char* off : {"product-published", "product-buyable", "product-show-part-number",
                          "product-track-inventory"})
    EXPECT_FALSE(switchOn(off)) << off;
  // An unknown value and a missing one differ. "carousel" is stored but not offered, so the list
  // shows no choice, while the erased stock policy gets the default.
  EXPECT_EQ(listValue("product-display-mode"), std::nullopt);
  EXPECT_TRUE(listValue("product-stock-policy").has_value()) << "a missing policy is made to order";
  EXPECT_TRUE(shows("Made to order"));
  for (const char* kind : {"machine", "assembly", "part", "kit", "service"})
    EXPECT_FALSE(chipSelected(kind)) << kind;

  save();
  ASSERT_TRUE(written);
  EXPECT_EQ((*written)["product_kind"], "trailer");
  EXPECT_EQ((*written)["display_mode"], "carousel");
  EXPECT_EQ((*written)["stock_policy"], "made_to_order");
  EXPECT_EQ((*written)["quotable"], true);
  EXPECT_FALSE(written->contains("access_mode"));
  EXPECT_FALSE(written->contains("part_id")) << "the link is written by linking only";

  // The unknown kind is kept only until the user picks one. After this tap the save sends "kit"
  // and no longer "trailer".
  tapKey("kind-tab-kit");
  save();
  EXPECT_EQ((*written)["product_kind"], "kit");

  // A stored policy the screen does not offer is written back as it was.
  proxy_->rewrite = [](const ProxyRequest& r, ProxyAnswer& a) {
    if (r.method != "GET" || !r.target.starts_with("/rest/v1/show_machines?")) return;
    Json row = Json::parse(a.body);
    (row.is_array() ? row[0] : row)["stock_policy"] = "drop_ship";
    a.body = row.dump();
  };
  // Replacing the whole tree drops the screen together with its state, so that open() builds a new
  // one and loads the row with the new rewrite.
  t_.pumpWidget(ui::SizedBox({}));
  open(id);
  EXPECT_EQ(listValue("product-stock-policy"), std::nullopt);
  save();
  EXPECT_EQ((*written)["stock_policy"], "drop_ship");
}

TEST_F(ShowProductEditorBackendTest, NotFoundOnlyWhenThereIsNoRowAndAFailedLoadRetries) {
  // No id, a well-formed id that no row has, and a text that is no uuid at all. Each must end as
  // "not found" and not as a load that failed.
  for (const std::string& id : {std::string(), std::string("00000000-0000-4000-8000-000000000000"),
                               std::string("not-an-id")}) {
    open(id);
    EXPECT_TRUE(shows("Product not found.")) << id;
    EXPECT_FALSE(t_.exists(find::byKey(ValueKey("product-save"))));
  }

  const std::string id = newProduct({.name = "Gooseneck"});
  proxy_->intercept = [](const ProxyRequest& r) -> std::optional<ProxyAnswer> {
    if (r.method == "GET" && r.target.starts_with("/rest/v1/show_machines?"))
      return ProxyAnswer{500, Json{{"code", "XX000"}, {"message", "the disk is full"}}.dump()};
    return std::nullopt;
  };
  open(id);
  EXPECT_FALSE(shows("Product not found."));
  EXPECT_TRUE(t_.exists(find::textContaining("the disk is full")));
  // The product read has to work again before the retry is tapped, or the second load would fail
  // like the first.
  allowUpdates();
  tapKey("product-retry");
  t_.pumpUntil([&] { return t_.exists(find::byKey(ValueKey("product-save"))); }, "the form");
  EXPECT_EQ(fieldText("product-name"), "Gooseneck");
}

// Opened as the only page (a restored tab, an address typed in), the page outside the tab shell
// still has a way out: back leads to the catalog; over the catalog it pops to it.
TEST_F(ShowProductEditorBackendTest, BackLeadsToTheCatalogAlsoWithNothingBeneath) {
  const std::string id = newProduct({.name = "Ramp"});
  for (const bool beneath : {false, true}) {
    // A new router for each round, so the second does not start from the pages the first left.
    // With beneath false the editor is the first and only page; with true the catalog is first and
    // the editor is pushed over it.
    auto router = std::make_shared<Router>(RouterConfig{
        .routes = {{"ShowCatalogEditor", "/show-products",
                    [](BuildContext&, const RouterState&) -> Widget {
                      return Scaffold({.body = Text("Catalog")});
                    }},
                   {"ShowProductEditor", "/show-products/:productId",
                    [](BuildContext&, const RouterState& s) -> Widget {
                      return make<ShowProductEditorScreen>(s.pathParameters.at("productId"));
                    }}},
        .initialLocation = beneath ? "/show-products" : "/show-products/" + id});
    t_.setWindowSize({900, 1000});
    t_.pumpWidget(App(
        {.navigatorBuilder = [router](BuildContext&) { return RouterView({.router = router}); }}));
    if (beneath) base::unawaited(router->push("/show-products/" + id));
    t_.pumpUntil([&] { return t_.exists(find::byKey(ValueKey("product-save"))); }, "the form");
    EXPECT_FALSE(t_.exists(find::byKey(ValueKey("mark-badge")))) << beneath;
    tapKey("app-bar-back");
    t_.pumpAndSettle();
    EXPECT_TRUE(shows("Catalog")) << beneath;
    // One page must remain either way. If back had pushed the catalog over a lone editor, the text
    // would show just the same but there would be two pages.
    EXPECT_EQ(router->pages().size(), 1u) << beneath;
    t_.pumpWidget(SizedBox({}));
  }
}

TEST_F(ShowProductEditorBackendTest, FailedSavesAndLinksSayWhyAndKeepTheForm) {
  const std::string id = newProduct({.name = "Ramp"});
  const std::string part = newPart("PN-1", "Bracket");
  open(id);
  type("product-name", "Ramp 2");
  // In cents this is 9223372036854775808, one more than the largest signed 64-bit integer, so it
  // reads as a number but does not fit the bigint column.
  type("product-price", "92233720368547758.08");
  save("Could not save: ", "too large");
  EXPECT_EQ(column(id, "name"), "Ramp") << "nothing written";
  EXPECT_EQ(fieldText("product-name"), "Ramp 2");

  type("product-price", "10");
  const std::string machines = "/rest/v1/show_machines?";
  // Saving and linking both write the product's row with PATCH, so this one answer makes both
  // fail.
  proxy_->intercept = [&](const ProxyRequest& r) -> std::optional<ProxyAnswer> {
    if (r.method == "PATCH" && r.target.starts_with(machines))
      return ProxyAnswer{400, Json{{"code", "P0001"}, {"message", "row is locked"}}.dump()};
    return std::nullopt;
  };
  save("Could not save: ", "row is locked");
  EXPECT_EQ(fieldText("product-name"), "Ramp 2");
  EXPECT_FALSE(t_.exists(find::text("Saving\u2026")));

  tapKey("product-part-action");
  t_.pumpUntil([&] { return shows("PN-1"); }, "the part listed");
  t_.tap(find::byKey(ValueKey("part-row-" + part)));
  waitForSnack("Could not link: ", "row is locked");
  EXPECT_EQ(column(id, "part_id"), "");
  EXPECT_TRUE(shows("Not linked to a part"));

  // A reload that fails after a link went through keeps the page and says why.
  proxy_->intercept = [&](const ProxyRequest& r) -> std::optional<ProxyAnswer> {
    // Now only reading fails. The link's PATCH goes through and the reload after it does not,
    // which is why the part is stored below although the message reports a failure.
    if (r.method == "GET" && r.target.starts_with(machines))
      return ProxyAnswer{500, Json{{"code", "XX000"}, {"message", "the disk is full"}}.dump()};
    return std::nullopt;
  };
  // The "Could not link" message has to go first, or waitForSnack would take it for the new one.
  t_.pump(std::chrono::seconds(5));
  tapKey("product-part-action");
  t_.pumpUntil([&] { return t_.exists(find::byKey(ValueKey("part-row-" + part))); }, "the picker");
  t_.tap(find::byKey(ValueKey("part-row-" + part)));
  waitForSnack("Could not load: ", "the disk is full");
  EXPECT_EQ(column(id, "part_id"), part);
  EXPECT_EQ(fieldText("product-name"), "Ramp 2");

  // While a save runs its button says so and takes no second tap.
  allowUpdates();
  t_.pump(std::chrono::seconds(5));
  // Counts the PATCH requests since the test began, including the refused ones, so the check below
  // compares with the count taken just before the save.
  const auto patches = [&] {
    std::size_t n = 0;
    for (const ProxyRequest& r : proxy_->seen()) n += r.method == "PATCH";
    return n;
  };
  const std::size_t before = patches();
  // Holding the PATCH at the proxy keeps the save running for as long as the test needs. Reads
  // still pass.
  proxy_->policy = [&](const ProxyRequest& r) {
    return r.method == "PATCH" ? FaultProxy::Step::kHold : FaultProxy::Step::kForward;
  };
  tapKey("product-save");
  // Waits until the request has left the app, so the second tap surely falls within the running
  // save.
  t_.pumpUntil([&] { return proxy_->heldCount() == 1; }, "the save sent");
  EXPECT_TRUE(shows("Saving\u2026"));
  t_.tap(find::byKey(ValueKey("product-save")));
  t_.pump();
  // Cleared before the release, so that no later write is held.
  proxy_->policy = nullptr;
  proxy_->releaseHeld();
  waitForSnack("Product saved.");
  EXPECT_EQ(patches(), before + 1);
  EXPECT_TRUE(shows("Save"));
  EXPECT_EQ(column(id, "name"), "Ramp 2");
  t_.pump(std::chrono::seconds(5));

  // A write that reaches no row (not ours, or gone) is no save.
  sql("delete from public.show_machines where id = $1::uuid", {id});
  t_.pump(std::chrono::seconds(5));
  // An update that matches no row is not an error to the database. The screen can tell only by the
  // missing row in the answer, and the typed text must survive this too.
  save("Could not save: Product not found.");
  EXPECT_EQ(fieldText("product-name"), "Ramp 2");
}

TEST_F(ShowProductEditorBackendTest, LinkingKeepsTypedTextAndFollowsThePart) {
  const std::string id = newProduct({.name = "Stored name"});
  const std::string part = newPart("PN-1", "Bracket", "12", "ea");
  const std::string unnumbered = newPart("", "Hitch pin", "2.5");
  open(id);
  EXPECT_TRUE(shows("Not linked to a part"));
  EXPECT_TRUE(shows("Link a part to pull on-hand, allocated and incoming quantities."));
  const std::string warning = "Live availability stays off until a part is linked.";
  EXPECT_FALSE(shows(warning));
  // The warning needs both conditions, tracking switched on and no part linked. It was absent
  // before this tap and goes again once the part is linked.
  tapKey("product-track-inventory");
  EXPECT_TRUE(shows(warning));

  // Typed before linking, because the reload after a link reads the whole row. If it refilled the
  // form, the name would go back to "Stored name".
  type("product-name", "Typed, not saved");
  type("product-summary", "Also typed");
  tapKey("product-part-action");
  t_.pumpUntil([&] { return shows("PN-1"); }, "the first search");
  EXPECT_TRUE(shows("12 ea"));
  EXPECT_TRUE(shows("Part " + unnumbered));
  EXPECT_TRUE(shows("2.5"));
  t_.tap(find::byKey(ValueKey("part-row-" + part)));
  t_.pumpUntil([&] { return shows("PN-1 \u2014 Bracket"); }, "the part's label");
  // The link is in the row without any tap on Save, and the name column shows that the typed texts
  // were not written along with it.
  EXPECT_EQ(column(id, "part_id"), part);
  EXPECT_EQ(column(id, "name"), "Stored name");
  EXPECT_TRUE(shows("Availability follows this part."));
  EXPECT_TRUE(shows("Unlink"));
  EXPECT_FALSE(shows(warning));
  EXPECT_EQ(fieldText("product-name"), "Typed, not saved");
  EXPECT_EQ(fieldText("product-summary"), "Also typed");
  EXPECT_TRUE(switchOn("product-track-inventory")) << "switches keep their unsaved state too";

  // The row itself opens the picker on a linked product, to change the part.
  t_.tap(find::byKey(ValueKey("product-part-link")));
  t_.pumpUntil([&] { return t_.exists(find::byKey(ValueKey("part-row-" + unnumbered))); },
               "the picker");
  t_.tap(find::byKey(ValueKey("part-row-" + unnumbered)));
  t_.pumpUntil([&] { return shows("Part " + unnumbered + " \u2014 Hitch pin"); }, "the new label");

  // On a linked product the button unlinks at once, while the row opens the picker, as just above.
  tapKey("product-part-action");
  t_.pumpUntil([&] { return shows("Not linked to a part"); }, "unlinked");
  EXPECT_EQ(column(id, "part_id"), "");
  EXPECT_TRUE(shows(warning));
  EXPECT_EQ(fieldText("product-name"), "Typed, not saved");
}

TEST_F(ShowProductEditorBackendTest, AVanishedPartStillOffersUnlink) {
  const std::string id = newProduct({});
  // Only the answer names a part; the stored row has none and no such part was inserted. The label
  // comes from the part's own row and falls back to "Not linked to a part", but the button goes by
  // part_id, so the dead link can still be removed.
  proxy_->rewrite = [](const ProxyRequest& r, ProxyAnswer& a) {
    if (r.method != "GET" || !r.target.starts_with("/rest/v1/show_machines?")) return;
    Json row = Json::parse(a.body);
    (row.is_array() ? row[0] : row)["part_id"] = 9000000000000;
    a.body = row.dump();
  };
  open(id);
  EXPECT_TRUE(shows("Not linked to a part"));
  EXPECT_TRUE(shows("Availability follows this part."));
  EXPECT_TRUE(shows("Unlink"));
}

TEST_F(ShowProductEditorBackendTest, ThePickerSearchesOnOpenAndOnEnterWithTheTextAsOneValue) {
  const std::string id = newProduct({});
  open(id);
  tapKey("product-part-action");
  t_.pumpUntil([&] { return shows("No parts found."); }, "the first search");
  EXPECT_EQ(partReads(), 1u);
  const auto box =
      EngineLayout::of(t_.binding())->rectOf(t_.findOne(find::byKey(ValueKey("part-picker"))));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->width, 420);
  EXPECT_EQ(box->height, 420);
  // The dialog is as wide as its content and padding, so the field and rows sit centred in it
  // rather than leaving a wide empty strip on the right.
  const auto dialog =
      EngineLayout::of(t_.binding())->rectOf(t_.findOne(find::byKind("Dialog")));
  ASSERT_TRUE(dialog);
  // Compares the gap on the left of the content with the one on the right, allowing one pixel for
  // rounding.
  EXPECT_NEAR(box->left - dialog->left, dialog->left + dialog->width - (box->left + box->width), 1);

  // Added after the first search has ended, so they can appear only through a new one.
  newPart("AB-50%", "Bolt (left), rear");
  newPart("AB-500", "Bolt");
  newPart("OLD-1", "Bolt", "0", "", false);
  // As a pattern, "50%" with a wildcard at its end would match AB-500 as well.
  t_.enterText(find::byKey(ValueKey("part-search")), "50%");
  t_.pump();
  EXPECT_EQ(partReads(), 1u) << "typing alone does not search";
  t_.sendKey(LogicalKey::enter);
  t_.pumpUntil([&] { return shows("AB-50%"); }, "the search");
  EXPECT_FALSE(shows("AB-500")) << "% is the character, not a wildcard";

  // Commas and parentheses separate conditions in the backend's filter syntax, so these texts show
  // that the search is sent as one value. "x),is_active.eq.false" must find nothing rather than
  // list the inactive OLD-1. "bolt" finds "Bolt", so case does not matter, and an empty text lists
  // all the active parts here.
  struct Case {
    const char* text;
    std::vector<const char*> found, notFound;
  } cases[] = {
      {"(left), rear", {"AB-50%"}, {"AB-500"}},
      {"bolt", {"AB-50%", "AB-500"}, {"OLD-1"}},
      {"x),is_active.eq.false", {}, {"OLD-1", "AB-500"}},
      {"", {"AB-50%", "AB-500"}, {"OLD-1"}},
  };
  for (const Case& c : cases) {
    const std::size_t before = partReads();
    t_.enterText(find::byKey(ValueKey("part-search")), c.text);
    t_.sendKey(LogicalKey::enter);
    // Both conditions are needed. Right after Enter there may be no progress indicator yet, and
    // looking for that alone could check the rows of the previous search.
    t_.pumpUntil([&] { return partReads() > before && !t_.exists(find::byKind("Progress")); },
                 c.text);
    for (const char* f : c.found) EXPECT_TRUE(shows(f)) << c.text << " finds " << f;
    for (const char* f : c.notFound) EXPECT_FALSE(shows(f)) << c.text << " skips " << f;
    if (c.found.empty()) EXPECT_TRUE(shows("No parts found.")) << c.text;
  }

  t_.tap(find::text("Cancel"));
  t_.pumpAndSettle();
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("part-search"))));
  EXPECT_EQ(column(id, "part_id"), "");
}

TEST_F(ShowProductEditorBackendTest, TheLatestOfOverlappingLoadsWins) {
  const std::string id = newProduct({});
  newPart("PN-A", "First");
  const std::string b = newPart("PN-B", "Second");
  const std::string a = value("select id::text from public.parts where part_number = 'PN-A' and "
                              "organization_id = $1::uuid",
                              {org_});
  HeldOptions service;
  open(id, &service);

  // The reload after linking A waits on its options while the link to B and its reload finish.
  service.hold = true;
  // hold was set only after the first load, so the reload that follows this link is the first read
  // to be held.
  tapKey("product-part-action");
  t_.pumpUntil([&] { return t_.exists(find::byKey(ValueKey("part-row-" + a))); }, "the picker");
  t_.tap(find::byKey(ValueKey("part-row-" + a)));
  t_.pumpUntil([&] { return service.held.size() == 1; }, "the first reload");
  // Switched off before B is linked, so B's reload runs straight through while A's still waits in
  // held[0].
  service.hold = false;
  t_.tap(find::byKey(ValueKey("product-part-link")));
  t_.pumpUntil([&] { return t_.exists(find::byKey(ValueKey("part-row-" + b))); }, "the picker");
  t_.tap(find::byKey(ValueKey("part-row-" + b)));
  t_.pumpUntil([&] { return shows("PN-B \u2014 Second"); }, "the second reload");

  // The stale load goes on to read A's label; once that answer is back, it must change nothing.
  bool answered = false;
  // Changes nothing in the answer. It only notes when the reply to the read of part A passes the
  // proxy.
  proxy_->rewrite = [&](const ProxyRequest& r, ProxyAnswer&) {
    if (r.target.starts_with("/rest/v1/parts?") && r.target.find("id=eq." + a) != std::string::npos)
      answered = true;
  };
  // Completed with no options. This lets the older load go on, now behind the newer one.
  service.held[0].complete({});
  t_.pumpUntil([&] { return answered; }, "the stale load's label");
  // The flag is set at the proxy, before the app has the answer, and a change that must not happen
  // can't be waited for. Pumping for another 300 ms gives the stale load time to do its harm, if
  // it would.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  t_.pumpUntil([&] { return std::chrono::steady_clock::now() > until; }, "the answer handled");
  EXPECT_TRUE(shows("PN-B \u2014 Second"));
  EXPECT_FALSE(shows("PN-A \u2014 First"));
}

TEST_F(ShowProductEditorBackendTest, Pictures) {
  const std::string id = newProduct({.name = "Crew Cab 4x4", .cents = "4890000"});
  newPart("PN-1", "Bracket", "12", "ea");
  newPart("", "Hitch pin", "2");
  sql("update public.show_machines set slug = 'crew-cab-4x4', summary = 'Four doors, six seats', "
      "track_inventory = true, lead_time_days = 21 where id = $1::uuid",
      {id});
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    open(id, nullptr, b);
    t_.pumpAndSettle();
    testing::writeShot(t_, "show-product-editor", b);
    // The product has no part, so the button opens the picker. Cancel links nothing, and the dark
    // round starts from the same row as the light one.
    tapKey("product-part-action");
    t_.pumpUntil([&] { return shows("PN-1"); }, "the picker");
    t_.pumpAndSettle();
    testing::writeShot(t_, "show-part-picker", b);
    t_.tap(find::text("Cancel"));
    t_.pumpAndSettle();
  }
}

// Empty texts count as missing, so a part with number "" is titled by its id, and a unit of one
// space is dropped. A number stored as 1001 is shown as text, and a quantity loses needless
// decimals: 3.0 gives "3" but 2.5 stays "2.5".
TEST(ShowPartText, TitlesLabelsAndQuantities) {
  struct Case {
    Json part;
    const char *title, *label, *quantity;
  } cases[] = {
      {{{"id", 42}}, "Part 42", "Part 42", "0"},
      {{{"id", 42}, {"part_number", "PN-1"}, {"description", "Bracket"}, {"quantity", 12},
        {"unit", "ea"}},
       "PN-1", "PN-1 \u2014 Bracket", "12 ea"},
      {{{"id", 7}, {"part_number", ""}, {"description", ""}, {"quantity", 2.5}, {"unit", " "}},
       "Part 7", "Part 7", "2.5"},
      {{{"id", 7}, {"part_number", 1001}, {"quantity", 3.0}}, "1001", "1001", "3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(showPartTitle(c.part), c.title) << c.part.dump();
    EXPECT_EQ(showPartLabel(c.part), c.label) << c.part.dump();
    EXPECT_EQ(showPartQuantity(c.part), c.quantity) << c.part.dump();
  }
}

}  // namespace
}  // namespace app
