// The VIN history settings screen headless against the local backend: switching the paid check on
// without a provider, choosing providers and their sample links, the template's checks, settings
// saved with the check off, the write-only key, and refusals shown with the settings kept.
#include "app/admin/settings/vin_history_config_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/services/clients/vin_history_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using supabase::testing::wait;

Finder keyed(const std::string& k) {
  return find::byKey(ValueKey(k));
}

constexpr const char* kCarfaxSample = "https://www.carfaxonline.com/vhr?vin={vin}";

class VinHistoryConfigTest : public testing::OwnerBackendTest {
 protected:
  VinHistoryConfigTest() : OwnerBackendTest({.tag = "vin-settings", .organization = "Vin Co"}) {}
  void SetUp() override {
    OwnerBackendTest::SetUp();
    VinHistoryService::instance().clearCache();
  }

  void open(WidgetTester& t, Brightness b = Brightness::light) {
    t.setBrightness(b);
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                      .themeMode = ThemeMode::system,
                      .home = make<VinHistoryConfigScreen>()}));
    t.pumpUntil([&] { return !t.exists(keyed("vin-loading")); }, "the settings");
  }
  void store(const Json& config) {
    sql("update public.organizations set vin_history_config = $2::jsonb where id = $1::uuid",
        {org_, config.dump()});
  }
  Json stored() {
    return Json::parse(value(
        "select vin_history_config::text from public.organizations where id = $1::uuid", {org_}));
  }
  std::string storedKey() {
    return value("select api_key from public.vin_history_secrets where organization_id = $1::uuid",
                 {org_});
  }
  static const EditableTextProps& field(WidgetTester& t, const std::string& key) {
    return t.props<EditableTextProps>(keyed(key));
  }
  static bool on(WidgetTester& t, const std::string& key) {
    return *t.props<ToggleProps>(find::descendant(keyed(key), find::byKind("Toggle"))).value;
  }
  static bool switchable(WidgetTester& t, const std::string& key) {
    return t.props<ToggleProps>(find::descendant(keyed(key), find::byKind("Toggle"))).enabled;
  }
  static std::string provider(WidgetTester& t) {
    const auto& d =
        t.props<DropdownProps>(find::descendant(keyed("vin-provider"), find::byKind("Dropdown")));
    return d.value.value_or("");  // the place in the list: "0" none, "1" CARFAX, ...
  }
  static void choose(WidgetTester& t, const std::string& label) {
    t.tap(keyed("vin-provider"));
    t.pumpAndSettle();
    t.tap(find::text(label).last());
    t.pumpAndSettle();
  }
  // Saves and waits for what the screen says.
  static std::string save(WidgetTester& t) {
    t.ensureVisible(keyed("vin-save-settings"));
    t.tap(keyed("vin-save-settings"));
    t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the save's answer");
    std::string said = t.snackBarText();
    t.pump(std::chrono::seconds(10));  // the snack bar goes
    t.pumpAndSettle();
    return said;
  }
};

TEST_F(VinHistoryConfigTest, EnablingWithoutAProviderPicksCarfaxAndNoneKeepsTheValues) {
  WidgetTester t({.size = {900, 1400}});
  open(t);
  EXPECT_TRUE(t.exists(find::text("VIN history & ownership")));
  EXPECT_FALSE(on(t, "vin-enabled"));
  EXPECT_EQ(provider(t), "0");
  for (const char* k : {"vin-template", "vin-key"}) EXPECT_FALSE(field(t, k).enabled) << k;
  EXPECT_FALSE(switchable(t, "vin-show-on-forms"));
  EXPECT_FALSE(t.exists(keyed("vin-signup")));

  t.tap(keyed("vin-enabled"));
  t.pump();
  EXPECT_TRUE(on(t, "vin-enabled"));
  EXPECT_EQ(provider(t), "1");
  EXPECT_EQ(field(t, "vin-template").text, kCarfaxSample);
  EXPECT_TRUE(t.exists(find::text("Open CARFAX signup")));
  EXPECT_TRUE(t.exists(find::text("Vehicle history and ownership reports")));

  // Another provider keeps a template already there; a blank one takes its sample.
  choose(t, "NMVTIS / title check");
  EXPECT_EQ(field(t, "vin-template").text, kCarfaxSample);
  t.enterText(keyed("vin-template"), "  ");
  choose(t, "Custom / other");
  EXPECT_EQ(field(t, "vin-template").text, "https://portal.example.com/lookup?vin={vin}");
  EXPECT_FALSE(t.exists(keyed("vin-signup")));  // no signup page
  t.enterText(keyed("vin-template"), " https://r.test/?vin={vin} ");
  t.tap(keyed("vin-prompt-on-add"));
  t.tap(keyed("vin-show-on-forms"));
  t.pump();
  EXPECT_EQ(save(t), "VIN history settings saved.");
  Json config = stored();
  EXPECT_EQ(config["provider"], "custom");
  EXPECT_EQ(config["enabled"], true);
  EXPECT_EQ(config["report_url_template"], "https://r.test/?vin={vin}");
  EXPECT_EQ(field(t, "vin-template").text, " https://r.test/?vin={vin} ");  // kept as typed

  // None switches the check off and the fields with it; what they held is saved unchanged, and
  // a template is not checked then.
  choose(t, "None (free NHTSA only)");
  EXPECT_FALSE(on(t, "vin-enabled"));
  EXPECT_FALSE(field(t, "vin-template").enabled);
  EXPECT_FALSE(switchable(t, "vin-prompt-on-add"));
  EXPECT_TRUE(on(t, "vin-prompt-on-add"));
  EXPECT_EQ(save(t), "VIN history settings saved.");
  config = stored();
  EXPECT_EQ(config["provider"], "none");
  EXPECT_EQ(config["enabled"], false);
  EXPECT_EQ(config["report_url_template"], "https://r.test/?vin={vin}");
  EXPECT_EQ(config["prompt_on_add"], true);
  EXPECT_EQ(config["show_on_vehicle_forms"], false);
}

TEST_F(VinHistoryConfigTest, TheTemplateMustCarryTheLowerCasePlaceholderWhenSwitchedOn) {
  store({{"provider", "carfax"}, {"enabled", true}, {"report_url_template", "https://a.test/"}});
  WidgetTester t({.size = {900, 1400}});
  open(t);
  struct Case {
    const char* what;
    const char* typed;
    const char* said;
  };
  for (const Case& c : {
           Case{"blank", "   ", "Paste a report URL that includes {vin}."},
           Case{"capitals", "https://a.test/?vin={VIN}",
                "URL must include {vin} so Baltrune can insert the VIN."},
           Case{"no placeholder", "https://a.test/",
                "URL must include {vin} so Baltrune can insert the VIN."},
       }) {
    SCOPED_TRACE(c.what);
    t.enterText(keyed("vin-template"), c.typed);
    EXPECT_EQ(save(t), c.said);
    EXPECT_EQ(stored()["report_url_template"], "https://a.test/");
  }
  // Switched off, the same template is saved as it is.
  t.tap(keyed("vin-enabled"));
  t.pump();
  EXPECT_EQ(provider(t), "1");  // the provider stays
  EXPECT_EQ(save(t), "VIN history settings saved.");
  EXPECT_EQ(stored()["enabled"], false);
  EXPECT_EQ(stored()["provider"], "carfax");
  EXPECT_EQ(stored()["report_url_template"], "https://a.test/");
}

TEST_F(VinHistoryConfigTest, SwitchedOnWithoutAProviderShowsCarfaxAndSavesAsOff) {
  store({{"provider", "none"}, {"enabled", true}, {"report_url_template", ""}});
  WidgetTester t({.size = {900, 1400}});
  open(t);
  EXPECT_FALSE(on(t, "vin-enabled"));
  EXPECT_EQ(provider(t), "1");
  EXPECT_EQ(save(t), "VIN history settings saved.");
  EXPECT_EQ(stored()["provider"], "none");
  EXPECT_EQ(stored()["enabled"], false);
}

TEST_F(VinHistoryConfigTest, TheKeyIsWriteOnlyBlankKeepsItAndRemoveKeyDropsIt) {
  {
    WidgetTester t({.size = {900, 1400}});
    open(t);
    EXPECT_FALSE(t.exists(keyed("vin-remove-key")));
    EXPECT_EQ(field(t, "vin-key").decoration.hintText, "For a future in-app API connection");
    t.tap(keyed("vin-enabled"));
    t.pump();
    t.enterText(keyed("vin-key"), "  sk-live-1 ");
    EXPECT_EQ(save(t), "VIN history settings saved.");
    EXPECT_EQ(storedKey(), "sk-live-1");
    EXPECT_TRUE(field(t, "vin-key").obscureText);
    EXPECT_EQ(field(t, "vin-key").text, "");  // never shown again
  }

  // Opened afresh: empty, saying a key is kept; saved blank, it stays.
  {
    WidgetTester again({.size = {900, 1400}});
    open(again);
    EXPECT_EQ(field(again, "vin-key").text, "");
    EXPECT_EQ(field(again, "vin-key").decoration.hintText,
              "A key is stored \u2014 leave blank to keep it");
    EXPECT_EQ(save(again), "VIN history settings saved.");
    EXPECT_EQ(storedKey(), "sk-live-1");
    EXPECT_EQ(stored().value("api_key", Json()), Json());

    // A typed one replaces it.
    again.enterText(keyed("vin-key"), "sk-live-2");
    EXPECT_EQ(save(again), "VIN history settings saved.");
    EXPECT_EQ(storedKey(), "sk-live-2");

    // Remove key drops it on the next save; pressed twice it keeps it.
    again.tap(keyed("vin-remove-key"));
    again.pump();
    EXPECT_EQ(field(again, "vin-key").decoration.hintText,
              "The stored key is removed when you save");
    again.tap(keyed("vin-remove-key"));
    again.pump();
    EXPECT_EQ(save(again), "VIN history settings saved.");
    EXPECT_EQ(storedKey(), "sk-live-2");
    again.tap(keyed("vin-remove-key"));
    again.pump();
    EXPECT_EQ(save(again), "VIN history settings saved.");
    EXPECT_EQ(storedKey(), "");
    EXPECT_EQ(stored()["has_api_key"], false);
    EXPECT_FALSE(again.exists(keyed("vin-remove-key")));
  }
}

TEST_F(VinHistoryConfigTest, RefusedSavesAreSaidAndKeepTheSettings) {
  store({{"provider", "autocheck"},
         {"enabled", true},
         {"report_url_template", "https://a.test/?vin={vin}"}});
  // A member may read the settings but not change them.
  signInMember();
  {
    WidgetTester t({.size = {900, 1400}});
    open(t);
    t.tap(keyed("vin-prompt-on-add"));
    t.pump();
    const std::string said = save(t);
    EXPECT_TRUE(said.starts_with("Could not save: ")) << said;
    EXPECT_NE(said.find("Only owners and admins"), std::string::npos) << said;
    EXPECT_TRUE(on(t, "vin-prompt-on-add"));
    EXPECT_EQ(stored().value("prompt_on_add", false), false);
  }
  // Without an organization.
  signInOwner();
  WidgetTester t({.size = {900, 1400}});
  open(t);
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(save(t), "Could not save: Organization not found. Sign out and back in.");
  EXPECT_EQ(provider(t), "2");
}

// Pictures of the screen set up for CARFAX with a stored key, in both themes, for a developer to
// look at (BALTRUNE_SHOTS_DIR, else the test's temporary folder).
TEST_F(VinHistoryConfigTest, PicturesOfTheSettings) {
  wait(VinHistoryService::instance().saveConfig(
      VinHistoryConfig{}.copyWith({.provider = VinHistoryProvider::carfax,
                                   .enabled = true,
                                   .reportUrlTemplate = kCarfaxSample,
                                   .apiKey = "sk-1"})));
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    WidgetTester t({.size = {900, 1100}});
    open(t, b);
    const std::string path =
        folder + "/vin-settings-" + (b == Brightness::dark ? "dark" : "light") + ".png";
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
  }
}

}  // namespace
}  // namespace app
