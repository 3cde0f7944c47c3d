// The storefront settings headless over a stand-in store service: the suggested address, the
// refusals before saving, the thirteen saved values, website tabs and their preview, the catalog
// card, and the starter rules for owners and admins only.
#include "app/show/show_store_settings_screen.h"

#include <gtest/gtest.h>

#include "app/utils/field_checks.h"

#include "app/services/identity/auth_service.h"
#include "app/show/show_storefront_service.h"
#include "app/show/show_test_shots.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Answers each overridden call with a future that is already complete, so a test needs no real
// waiting. Tests fill the public members before show(), because the screen reads settings and
// products once as it starts.
class StubStore : public ShowStorefrontService {
 public:
  // Left empty it means no settings were found, and the screen keeps its built-in defaults.
  std::optional<Json> settings;
  std::vector<Json> products;
  // Gets one entry per write, so an empty list proves that a refusal came before saveSettings().
  std::vector<Json> saved;
  std::set<std::string> taken;
  base::Future<std::optional<Json>> loadSettings() override {
    return base::Future<std::optional<Json>>::ready(settings);
  }
  base::Future<std::vector<Json>> listProductsForStaff() override {
    return base::Future<std::vector<Json>>::ready(products);
  }
  // Looks only at the slug; the other two arguments are ignored.
  base::Future<bool> isSlugAvailable(std::string slug, bool, std::optional<std::string>) override {
    return base::Future<bool>::ready(!taken.count(slug));
  }
  base::Future<void> saveSettings(Json fields) override {
    saved.push_back(std::move(fields));
    return base::readyFuture();
  }
};

class ShowStoreSettingsTest : public ::testing::Test {
 protected:
  // The links are built from this origin, so it is set before any screen is shown. The owner role
  // makes the starter button available by default.
  void SetUp() override {
    setenv("BALTRUNE_WEB_ORIGIN", "https://shop.example", 1);
    role("owner");
  }
  // The environment variable and the organization context belong to the whole process and would
  // otherwise carry over into later tests.
  void TearDown() override {
    unsetenv("BALTRUNE_WEB_ORIGIN");
    AuthService::instance().setOrganizationContext(std::nullopt);
  }
  // Changes the shared service only. The screen sees the new role when it is built again, so tests
  // call show() afterwards.
  void role(const char* r) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "o", .role = r});
  }
  void show() {
    ShowStoreSettingsServices services{
        .store = &store_,
        .listGroups = [this] { return base::Future<std::vector<PermissionGroup>>::ready(groups_); },
        .seedRules =
            [this](std::optional<std::string> engineering, std::optional<std::string> sales) {
              // The call is recorded before the size is read, so the first call reports 4 created
              // rules and later ones report 0, like a second run that finds the rules in place.
              seeded_.emplace_back(engineering, sales);
              return base::Future<int>::ready(seeded_.size() == 1 ? 4 : 0);
            }};
    // The window is tall enough to hold all the cards, so finding and tapping widgets does not
    // depend on scrolling.
    t_.setWindowSize({900, 6000});
    t_.pumpWidget(App({.home = make<ShowStoreSettingsScreen>(services)}));
    t_.pumpAndSettle();
  }
  void tap(const std::string& key) {
    t_.tap(find::byKey(ValueKey(key)));
    t_.pumpAndSettle();
  }
  void save() { tap("store-save"); }
  std::string address() {
    return t_.props<EditableTextProps>(find::byKey(ValueKey("store-address"))).text;
  }

  WidgetTester t_;
  StubStore store_;
  std::vector<PermissionGroup> groups_;
  std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> seeded_;
};

// Covers each wording: empty, all published, mixed, and the singular and plural forms for drafts.
TEST(ShowKindSubtitles, CountsOfThatKind) {
  EXPECT_EQ(showKindSubtitle(0, 0), "Nothing here yet. Turn it on when you add one.");
  EXPECT_EQ(showKindSubtitle(3, 3), "3 on the site.");
  EXPECT_EQ(showKindSubtitle(3, 1), "1 on the site, 2 still draft.");
  EXPECT_EQ(showKindSubtitle(1, 0), "1 draft. Publish to put it on the site.");
  EXPECT_EQ(showKindSubtitle(2, 0), "2 drafts. Publish to put them on the site.");
}

TEST_F(ShowStoreSettingsTest, AnAddressIsSuggestedFromTheNameAndSavedNormalised) {
  // The null address is what triggers the suggestion from the name.
  store_.settings = Json{{"name", "Acme Trailers Inc"}, {"show_slug", nullptr}};
  show();
  EXPECT_EQ(address(), "acme-trailers-inc");
  t_.enterText(find::byKey(ValueKey("store-address")), "My Shop");
  // Before saving, the link follows the typed text with only its case changed; the dash comes from
  // slugify() in save().
  EXPECT_TRUE(t_.exists(find::text("https://shop.example/s/my shop")));
  // Splits into three pieces. The middle one is only a space and is dropped, and the other two are
  // trimmed and lower-cased.
  t_.enterText(find::byKey(ValueKey("store-domains")), "  Shop.Example.COM , ,Other.org ");
  save();
  ASSERT_EQ(store_.saved.size(), 1u);
  const Json& s = store_.saved[0];
  EXPECT_EQ(s.size(), 13u);
  EXPECT_EQ(s["show_slug"], "my-shop");
  EXPECT_EQ(s["show_store_embed_domains"], Json({"shop.example.com", "other.org"}));
  EXPECT_TRUE(s["show_store_headline"].is_null());
  // No kinds were stored, so the default set is saved, in tab order.
  EXPECT_EQ(s["show_store_visible_kinds"], Json({"machine", "assembly", "part", "kit", "service"}));
  EXPECT_EQ(address(), "my-shop");
  EXPECT_EQ(t_.snackBarText(), "Storefront saved.");
}

TEST_F(ShowStoreSettingsTest, RefusalsBeforeAnythingIsWritten) {
  // An empty string, unlike null, gets no suggestion, which leaves a live store without an
  // address.
  store_.settings = Json{{"show_slug", ""}, {"show_store_enabled", true}};
  store_.taken = {"theirs"};
  show();
  EXPECT_EQ(address(), "") << "an empty stored address stays empty";
  save();
  EXPECT_EQ(t_.snackBarText(), "Pick a store address before turning the store on.");
  // Typed with a capital to show that the normalised slug, theirs, is the one looked up.
  t_.enterText(find::byKey(ValueKey("store-address")), "Theirs");
  // Lets time pass so that the next text read is the new notice and not the earlier one.
  t_.pump(std::chrono::seconds(5));
  t_.pumpAndSettle();
  save();
  EXPECT_EQ(t_.snackBarText(), "\u201ctheirs\u201d is already taken. Try another address.");
  EXPECT_TRUE(store_.saved.empty());
  // A contact address no shopper could write to stays in its field with the reason.
  t_.enterText(find::byKey(ValueKey("store-contact")), "sales@acme");
  t_.pump(std::chrono::seconds(5));
  t_.pumpAndSettle();
  save();
  // The expected words come from emailProblem() itself, so rewording the message does not break
  // the test.
  EXPECT_TRUE(t_.exists(find::text(*emailProblem("sales@acme", false))));
  EXPECT_TRUE(store_.saved.empty());
  // A blank contact address is accepted. Turning the store off then lifts the need for an address,
  // and "!!" normalises to nothing.
  t_.enterText(find::byKey(ValueKey("store-contact")), "");
  tap("store-live");
  t_.enterText(find::byKey(ValueKey("store-address")), "!!");
  save();
  ASSERT_EQ(store_.saved.size(), 1u) << "with the store off an empty address is saved";
  EXPECT_TRUE(store_.saved[0]["show_slug"].is_null());
  EXPECT_EQ(store_.saved[0]["show_store_enabled"], false);
}

TEST_F(ShowStoreSettingsTest, TabsKeepTheirOrderAndThePreviewFollows) {
  store_.products = {
      {{"id", "1"}, {"name", "Press"}, {"product_kind", "machine"}, {"published", true}},
      {{"id", "2"}, {"name", "Seal kit"}, {"product_kind", "kit"}, {"published", true}},
      {{"id", "3"}, {"name", "Draft kit"}, {"product_kind", "kit"}, {"published", false}}};
  store_.settings =
      Json{{"show_slug", "acme"}, {"show_store_visible_kinds", {"machine", "part", "kit"}}};
  show();
  // Two kits exist and one is published, so the line under the switch shows one of each.
  EXPECT_TRUE(t_.exists(find::text("1 on the site, 1 still draft.")));
  tap("store-kind-kit");
  const Finder preview = find::byKey(ValueKey("store-preview"));
  EXPECT_TRUE(t_.exists(find::descendant(preview, find::text("Press"))));
  EXPECT_FALSE(t_.exists(find::descendant(preview, find::text("Seal kit"))));
  tap("store-preview-adding");
  // With machine and part left on, assembly is the first missing kind and is previewed without
  // being picked.
  EXPECT_TRUE(t_.exists(find::text("With Assemblies on")));
  tap("store-preview-kind-kit");
  EXPECT_TRUE(t_.exists(find::text("With Kits on")));
  EXPECT_TRUE(t_.exists(find::descendant(preview, find::text("Seal kit"))));
  EXPECT_TRUE(t_.exists(find::text("Kit \u00b7 draft, publish to show it")));
  tap("store-preview-now");
  EXPECT_TRUE(t_.exists(find::text("On the site now")));
  // Turns the remaining tabs on, so no kind is left to add.
  tap("store-kind-kit");
  for (const char* k : {"assembly", "service"}) tap(std::string("store-kind-") + k);
  EXPECT_TRUE(t_.exists(find::text("Every tab is already on the site.")));
  // The chip is disabled now, so the tap must neither select it nor leave the preview of the
  // current site.
  tap("store-preview-adding");
  EXPECT_FALSE(
      t_.props<ChipPrimitiveProps>(find::byKey(ValueKey("store-preview-adding"))).selected);
  EXPECT_TRUE(t_.exists(find::text("On the site now")));
  for (const char* k : {"machine", "assembly", "part", "kit", "service"})
    tap(std::string("store-kind-") + k);
  EXPECT_TRUE(t_.exists(find::text("No tabs on the site.")));
  save();
  // Turning everything off is saved as an empty array, not as null, which would stand for the
  // default tabs.
  EXPECT_EQ(store_.saved.at(0)["show_store_visible_kinds"], Json::array());
  // Switched on out of order on purpose; the saved list must come back in tab order.
  for (const char* k : {"service", "kit", "machine"}) tap(std::string("store-kind-") + k);
  save();
  EXPECT_EQ(store_.saved.at(1)["show_store_visible_kinds"], Json({"machine", "kit", "service"}));
}

TEST_F(ShowStoreSettingsTest, TheCatalogCardListsEightOfNine) {
  // Odd numbers are published, so 1, 3, 5, 7 and 9 make five of nine. No kind is given, which
  // makes each one a machine.
  for (int i = 1; i <= 9; ++i)
    store_.products.push_back({{"id", std::to_string(i)},
                               {"name", "P" + std::to_string(i)},
                               {"slug", "p" + std::to_string(i)},
                               {"published", i % 2 == 1}});
  show();
  EXPECT_TRUE(t_.exists(find::text("9 product(s), 5 published.")));
  EXPECT_TRUE(t_.exists(find::byKey(ValueKey("store-product-8"))));
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("store-product-9"))));
  EXPECT_TRUE(t_.exists(find::text("machine \u00b7 /p1")));
}

TEST_F(ShowStoreSettingsTest, StarterRulesForOwnersAndAdminsOnly) {
  // The names differ in case and the groups are not in the order of the arguments, so the match
  // has to come from the text of the name.
  groups_ = {PermissionGroup{.id = "g1", .name = "Shop"},
             PermissionGroup{.id = "g2", .name = "Sales team"},
             PermissionGroup{.id = "g3", .name = "Engineering"}};
  show();
  tap("store-starter-rules");
  EXPECT_EQ(t_.snackBarText(), "Created 4 notification rules.");
  t_.pump(std::chrono::seconds(5));
  t_.pumpAndSettle();
  tap("store-starter-rules");
  EXPECT_EQ(t_.snackBarText(), "Notification rules already set up.");
  // Engineering is the first of the pair and sales the second; "Shop" matches neither.
  EXPECT_EQ(seeded_.at(0),
            (std::pair<std::optional<std::string>, std::optional<std::string>>{"g3", "g2"}));
  role("admin");
  show();
  EXPECT_TRUE(t_.exists(find::byKey(ValueKey("store-starter-rules"))));
  role("member");
  show();
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("store-starter-rules"))));
}

TEST_F(ShowStoreSettingsTest, PicturesWithKitsOn) {
  store_.products = {
      {{"id", "1"}, {"name", "Showroom press"}, {"slug", "showroom-press"}, {"published", true}},
      {{"id", "2"},
       {"name", "Seal kit"},
       {"product_kind", "kit"},
       {"slug", "seal-kit"},
       {"published", true}},
      {{"id", "3"}, {"name", "Hose kit"}, {"product_kind", "kit"}, {"published", false}}};
  store_.settings = Json{{"show_slug", "northline"},
                         {"show_store_enabled", true},
                         {"show_store_visible_kinds", {"machine", "part"}}};
  // Both themes use the same products. Tapping these chips sets a value instead of flipping it, so
  // the second round reaches the same preview whether or not the state was carried over.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    AppProps app = testing::themedApp(b);
    app.home = make<ShowStoreSettingsScreen>(ShowStoreSettingsServices{.store = &store_});
    t_.setWindowSize({900, 3600});
    t_.pumpWidget(App(std::move(app)));
    t_.pumpAndSettle();
    tap("store-preview-adding");
    tap("store-preview-kind-kit");
    EXPECT_TRUE(t_.exists(find::text("With Kits on")));
    testing::writeShot(t_, "show-store-settings", b);
  }
}

}  // namespace
}  // namespace app
