// The catalog editor headless over a stand-in service: kind chips and filtering, the first-run
// panel, creating by hand, importing a pasted sheet, a failed load with Retry, no organization.
#include "app/show/show_catalog_editor_screen.h"

#include <gtest/gtest.h>

#include <deque>

#include "app/services/identity/auth_service.h"
#include "app/show/show_test_shots.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Drives the catalog screen without a backend: the fixture hands it a pointer to a stub service,
// pumps it inside an app, taps widgets by key, then compares the text on screen with the rows the
// stub recorded. The stub answers at once unless told to fail or hold, so settling after a tap is
// enough to see the outcome. Its fields are read on every call, so a test changes them between
// taps to alter what the next load or write does. SetUp supplies the organization that creating
// and importing depend on.
class StubStore : public ShowStorefrontService {
 public:
  std::vector<Json> products;
  // Empty means succeed. The first two become the error's message; the third is the name of the
  // one option whose write is to fail.
  std::string failLoad, failInsert, failOptionAt;
  std::vector<Json> inserted, options;
  int loads = 0;
  bool hold = false;
  // One completer per held load, in call order, so a test can finish them in a different order.
  std::deque<base::Completer<std::vector<Json>>> held;

  base::Future<std::vector<Json>> listProductsForStaffOrFail() override {
    // Counted before the failure check, so a load that fails is counted too.
    ++loads;
    if (!failLoad.empty())
      return base::Future<std::vector<Json>>::failed(
          std::make_exception_ptr(std::runtime_error(failLoad)));
    if (hold) {
      held.emplace_back();
      return held.back().future();
    }
    return base::Future<std::vector<Json>>::ready(products);
  }
  base::Future<std::string> insertProduct(Json row) override {
    if (!failInsert.empty())
      return base::Future<std::string>::failed(
          std::make_exception_ptr(std::runtime_error(failInsert)));
    // Reached only on success, so a refused insert leaves the record empty.
    inserted.push_back(row);
    // The fixed id lets the import test check that option rows carry the id returned here as
    // machine_id.
    return base::Future<std::string>::ready("p-new");
  }
  base::Future<void> upsertOption(Json fields) override {
    // The empty check comes first because a nameless option would otherwise match an unset
    // failOptionAt. Options accepted before the failing one stay recorded.
    if (!failOptionAt.empty() && fields.value("name", "") == failOptionAt)
      return base::Future<void>::failed(std::make_exception_ptr(std::runtime_error("no options")));
    options.push_back(fields);
    return base::readyFuture();
  }
};

// Without a part number the "sku" key is left out of the row altogether, not set to null.
Json product(const std::string& id, const std::string& name, const char* kind,
             std::int64_t cents = 0, bool published = false, const char* sku = nullptr) {
  Json row = {{"id", id}, {"name", name}, {"product_kind", kind}, {"published", published},
              {"base_price_cents", cents}};
  if (sku) row["sku"] = sku;
  return row;
}

class ShowCatalogEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The context lives in a process-wide singleton, so TearDown clears it to keep it from
    // reaching the next test.
    AuthService::instance().setOrganizationContext(OrganizationContext{.organizationId = "org"});
  }
  void TearDown() override { AuthService::instance().setOrganizationContext(std::nullopt); }

  void show(AppProps app = {}) {
    t_.setWindowSize({900, 1200});
    app.home = make<ShowCatalogEditorScreen>(&store_);
    t_.pumpWidget(App(std::move(app)));
    t_.pumpAndSettle();
  }
  void tapKey(const std::string& key) {
    t_.tap(find::byKey(ValueKey(key)));
    t_.pumpAndSettle();
  }
  bool shows(const std::string& text) { return t_.exists(find::text(text)); }
  // Finds the subtitle by its middle dot separator, so a product name used with this helper must
  // not contain one.
  std::string subtitleOf(const std::string& id) {
    return t_
        .props<RawTextProps>(find::descendant(find::byKey(ValueKey("catalog-product-" + id)),
                                              find::textContaining("\u00b7")))
        .text;
  }

  WidgetTester t_;
  StubStore store_;
};

TEST_F(ShowCatalogEditorTest, ChipsFilterAndCards) {
  store_.products = {product("1", "Crew Cab", "machine", 4890000, true, "4412-CC"),
                     product("2", "", "trailer"), product("3", "Hitch pin", "part", 0, false)};
  show();
  for (const char* label : {"All", "Machines", "Assemblies", "Parts", "Kits", "Services"})
    EXPECT_TRUE(shows(label)) << label;
  // 4890000 cents reads as $48,900.00.
  EXPECT_EQ(subtitleOf("1"), "Machine \u00b7 4412-CC \u00b7 $48,900.00 \u00b7 Published");
  // The blank name and the kind "trailer" both fall back to "Product", and the missing part number
  // and zero price drop out of the line.
  EXPECT_EQ(subtitleOf("2"), "Product \u00b7 Draft");
  EXPECT_TRUE(shows("Product"));
  EXPECT_EQ(subtitleOf("3"), "Part \u00b7 Draft");

  tapKey("kind-tab-part");
  EXPECT_TRUE(shows("Hitch pin"));
  EXPECT_FALSE(shows("Crew Cab"));
  tapKey("kind-tab-service");
  // The catalog has products but none of this kind, so a line for the kind appears and not the
  // first-run panel.
  EXPECT_TRUE(shows("No services in the catalog yet."));
  tapKey("kind-tab-all");
  EXPECT_TRUE(shows("Crew Cab"));
}

TEST_F(ShowCatalogEditorTest, AnEmptyCatalogShowsTheFirstRunPanelWhateverKind) {
  show();
  EXPECT_TRUE(shows("Nothing in the catalog"));
  tapKey("kind-tab-kit");
  EXPECT_TRUE(shows("Nothing in the catalog"));
  EXPECT_TRUE(shows("Build one by hand"));
  EXPECT_TRUE(shows("Paste from Excel"));
  EXPECT_TRUE(shows("Connect an MRP"));
}

TEST_F(ShowCatalogEditorTest, AFailedLoadShowsTheErrorAndRetries) {
  store_.failLoad = "relation is gone";
  show();
  EXPECT_FALSE(shows("Nothing in the catalog"));
  EXPECT_TRUE(t_.exists(find::textContaining("relation is gone")));
  store_.failLoad.clear();
  store_.products = {product("1", "Crew Cab", "machine")};
  tapKey("catalog-retry");
  EXPECT_TRUE(shows("Crew Cab"));
}

// The first load comes from opening the screen, the second from creating a product. The second is
// answered first, and the older answer arriving afterwards must not replace it.
TEST_F(ShowCatalogEditorTest, TheLatestOfOverlappingLoadsWins) {
  store_.hold = true;
  show();
  tapKey("catalog-new");
  t_.enterText(find::byKey(ValueKey("catalog-new-name")), "New");
  tapKey("catalog-new-create");
  // Asserted, because the indexing below needs both loads to exist.
  ASSERT_EQ(store_.held.size(), 2u);
  store_.held[1].complete({product("2", "Newer", "machine")});
  t_.pumpAndSettle();
  store_.held[0].complete({product("1", "Older", "machine")});
  t_.pumpAndSettle();
  EXPECT_TRUE(shows("Newer"));
  EXPECT_FALSE(shows("Older"));
}

// Each chip presets the new product's kind, with "All" giving a machine. Kits and parts start
// buyable, and of these four only the part is not configurable.
TEST_F(ShowCatalogEditorTest, NewProductOfTheChosenKind) {
  struct Case {
    const char* chip;
    const char* kind;
    bool buyable, configurable;
  } cases[] = {{"kind-tab-all", "machine", false, true},
               {"kind-tab-kit", "kit", true, true},
               {"kind-tab-part", "part", true, false},
               {"kind-tab-service", "service", false, true}};
  store_.products = {product("1", "Crew Cab", "machine")};
  show();
  for (const Case& c : cases) {
    store_.inserted.clear();
    tapKey(c.chip);
    // Read after the chip tap, so the difference below counts just what creating causes.
    const int loads = store_.loads;
    tapKey("catalog-new");
    // The padding is trimmed from the name, and the slug is made from the result in lower case
    // with hyphens: "crew-cab-4x4".
    t_.enterText(find::byKey(ValueKey("catalog-new-name")), "  Crew Cab 4x4 ");
    tapKey("catalog-new-create");
    ASSERT_EQ(store_.inserted.size(), 1u) << c.kind;
    const Json want = {{"organization_id", "org"}, {"name", "Crew Cab 4x4"},
                       {"slug", "crew-cab-4x4"},   {"product_kind", c.kind},
                       {"buyable", c.buyable},     {"configurable", c.configurable},
                       {"published", false}};
    // Whole rows are compared, so an unexpected extra field fails as well as a wrong value.
    EXPECT_EQ(store_.inserted[0], want) << c.kind;
    EXPECT_EQ(store_.loads, loads + 1) << "reloads after creating";
  }
  // A kind picked inside the dialog; a blank name and Cancel write nothing.
  store_.inserted.clear();
  tapKey("catalog-new");
  t_.enterText(find::byKey(ValueKey("catalog-new-name")), "Gooseneck");
  // Looked up inside the dialog because the screen behind it has chips with the same keys. The
  // screen is still on services here, so the dialog's choice has to win.
  t_.tap(find::descendant(find::byKind("Dialog"), find::byKey(ValueKey("kind-tab-assembly"))));
  t_.pumpAndSettle();
  tapKey("catalog-new-create");
  ASSERT_EQ(store_.inserted.size(), 1u);
  EXPECT_EQ(store_.inserted[0]["product_kind"], "assembly");
  store_.inserted.clear();
  const int loads = store_.loads;
  tapKey("catalog-new");
  t_.enterText(find::byKey(ValueKey("catalog-new-name")), "   ");
  tapKey("catalog-new-create");
  tapKey("catalog-new");
  t_.enterText(find::byKey(ValueKey("catalog-new-name")), "Ramp");
  t_.tap(find::text("Cancel"));
  t_.pumpAndSettle();
  EXPECT_TRUE(store_.inserted.empty());
  EXPECT_EQ(store_.loads, loads);

  store_.failInsert = "duplicate slug";
  tapKey("catalog-new");
  t_.enterText(find::byKey(ValueKey("catalog-new-name")), "Ramp");
  tapKey("catalog-new-create");
  EXPECT_TRUE(t_.exists(find::textContaining("Could not create: ")));
  EXPECT_TRUE(t_.exists(find::textContaining("duplicate slug")));
}

// No text is typed, so the import runs on the sample the dialog opens with. An empty catalog is
// needed for the first-run button to be there.
TEST_F(ShowCatalogEditorTest, ImportingThePrefilledConfigurator) {
  show();
  tapKey("catalog-first-paste");
  tapKey("catalog-import-go");
  ASSERT_EQ(store_.inserted.size(), 1u);
  // The sheet's 48900 becomes 4890000 cents. The product is configurable because options follow; a
  // sheet without any gives false, as the next test checks.
  const Json want = {{"organization_id", "org"},
                     {"name", "Crew Cab 4x4"},
                     {"engineering_name", "CREW-CAB-BOM"},
                     {"sku", "4412-CC"},
                     {"show_part_number", false},
                     {"slug", "crew-cab-4x4"},
                     {"product_kind", "machine"},
                     {"base_price_cents", 4890000},
                     {"buyable", false},
                     {"configurable", true},
                     {"published", false}};
  EXPECT_EQ(store_.inserted[0], want);
  // Options keep the sheet's order, numbered from 0. Crew cab's empty part number is written as
  // null, while 4500 becomes 450000 cents.
  const std::vector<Json> options = {
      {{"machine_id", "p-new"}, {"name", "Crew cab"}, {"option_group", "Cab"},
       {"description", "Four full doors"}, {"option_code", nullptr}, {"price_cents", 0},
       {"published", true}, {"sort_order", 0}},
      {{"machine_id", "p-new"}, {"name", "6.7 liter"}, {"option_group", "Engine"},
       {"description", "Higher output"}, {"option_code", "ENG-67"}, {"price_cents", 450000},
       {"published", true}, {"sort_order", 1}}};
  EXPECT_EQ(store_.options, options);
  EXPECT_TRUE(shows("Imported Crew Cab 4x4 with 2 options."));
}

// The last two columns count the writes made by the time the message shows. An unusable product
// price stops the import before anything is written; an option price or option write fails after
// the product is already in, and earlier options remain. Both oversized prices exceed a 64-bit
// integer, which ends near 9.2e18.
TEST_F(ShowCatalogEditorTest, ImportFailuresAndAMissingName) {
  struct Case {
    const char* name;
    const char* text;
    const char* failOption;
    const char* message;
    std::size_t products, options;
  } cases[] = {
      {"no customer name", "engineering name, X\n", "", "Add a customer name row first.", 0, 0},
      {"price too large", "customer name, Big\nlist price, 999999999999999999999\n", "",
       "Could not import: ", 0, 0},
      {"option price too large",
       "customer name, Big\ngroup, name, price\nCab, Wide, 9999999999999999999999\n", "",
       "Could not import: ", 1, 0},
      {"an option write fails", ShowCatalogEditorScreen::kSheetSample, "6.7 liter",
       "Could not import: no options", 1, 1},
      {"no table header", "customer name, Van\n", "", "Imported Van with 0 options.", 1, 0},
  };
  for (const Case& c : cases) {
    // Assigned in place, so the address given to the screen stays the same. The failure must be
    // set after this, as the reset clears it.
    store_ = StubStore();
    store_.failOptionAt = c.failOption;
    show();
    const int loads = store_.loads;
    tapKey("catalog-import");
    t_.enterText(find::byKey(ValueKey("catalog-import-text")), c.text);
    tapKey("catalog-import-go");
    EXPECT_TRUE(t_.exists(find::textContaining(c.message))) << c.name;
    EXPECT_EQ(store_.inserted.size(), c.products) << c.name;
    EXPECT_EQ(store_.options.size(), c.options) << c.name;
    // True when the message starts with "Imported", which marks the cases that succeed.
    const bool imported = std::string(c.message).rfind("Imported", 0) == 0;
    EXPECT_EQ(store_.loads, loads + (imported ? 1 : 0)) << c.name << ": reload only on success";
    if (c.products == 1 && c.options == 0 && imported)
      EXPECT_EQ(store_.inserted[0]["configurable"], false);
    // Removing the screen makes the next show() build new state and load again, and the ten
    // seconds let this case's timers run out.
    t_.pumpWidget(SizedBox({}));
    t_.pump(std::chrono::seconds(10));
    t_.pumpAndSettle();
  }
}

TEST_F(ShowCatalogEditorTest, WithoutAnOrganizationTheActionsDoNothing) {
  // Undoes SetUp before the screen is built.
  AuthService::instance().setOrganizationContext(std::nullopt);
  show();
  tapKey("catalog-new");
  EXPECT_FALSE(shows("New product") && t_.exists(find::byKey(ValueKey("catalog-new-name"))));
  tapKey("catalog-import");
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("catalog-import-text"))));
  EXPECT_TRUE(store_.inserted.empty());
}

TEST_F(ShowCatalogEditorTest, Shots) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    // The store outlives the loop's first pass, so the products from the light shots must go
    // before the dark first-run one.
    store_.products.clear();
    show(testing::themedApp(b));
    testing::writeShot(t_, "show-catalog-first-run", b);
    store_.products = {product("1", "Crew Cab 4x4", "machine", 4890000, true, "4412-CC"),
                       product("2", "Hitch pin", "part", 1999), product("3", "Install", "service")};
    show(testing::themedApp(b));
    testing::writeShot(t_, "show-catalog", b);
    tapKey("catalog-import");
    testing::writeShot(t_, "show-catalog-paste", b);
    t_.tap(find::text("Cancel"));
    t_.pumpAndSettle();
    // Unmounts the screen so the next theme starts from new state.
    t_.pumpWidget(SizedBox({}));
    t_.pumpAndSettle();
  }
}

}  // namespace
}  // namespace app
