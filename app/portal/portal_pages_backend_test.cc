// The machine status page and the portal intake settings screen, headless against the local
// backend. The status page is opened signed out, as a customer opens it: a refused link, the page
// with only the customer's updates, "Baltrune" for a company without a name, a photo from the
// bucket and one that fails. The settings: a trade template saved whole, a technician refused
// with nothing written, a failed load with the back arrow still working. Pictures, light and dark.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/portal/machine_status_portal_widget.h"
#include "app/portal/portal_intake_settings_screen.h"
#include "app/portal/quote_portal_widget.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/utils/network_image_loader.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/render_html/test_page.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"
#include "platform/http/testing/rounds_counter.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using supabase::testing::wait;

Finder key(const std::string& k) { return find::byKey(ValueKey(k)); }

// A 320 by 200 PNG of steel-blue bands, for a photo that shows in pictures.
std::string bandedPng() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 320, 200);
  cairo_t* cr = cairo_create(surface);
  // Ten bands of 20 fill the 200 rows, from (0.25, 0.35, 0.45) at the top to (0.61, 0.62, 0.765)
  // for band 9.
  for (int band = 0; band < 10; ++band) {
    cairo_set_source_rgb(cr, 0.25 + band * 0.04, 0.35 + band * 0.03, 0.45 + band * 0.035);
    cairo_rectangle(cr, 0, band * 20, 320, 20);
    cairo_fill(cr);
  }
  // The context goes first; the surface has its own reference and still holds the pixels for the
  // writer below.
  cairo_destroy(cr);
  std::string bytes;
  // Cairo hands the PNG over in pieces, so the callback appends. It may capture nothing, since
  // Cairo takes a plain function pointer; the string comes in through the last argument.
  cairo_surface_write_to_png_stream(
      surface,
      [](void* out, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}

// The helpers below add rows with SQL, open a page through a router as the app does, and wait
// until its spinner is gone. The base class supplies org_, env_ and a signed-in owner.
class PortalPagesTest : public testing::OwnerBackendTest {
 protected:
  PortalPagesTest() : OwnerBackendTest({.tag = "portal-pages", .organization = "Bodyworks Ltd"}) {}

  void SetUp() override {
    // The page prints local times, so the zone is fixed to UTC before anything else runs; tzset
    // makes the C library read the new value. Without it, 09:00Z would read differently from one
    // computer to the next.
    setenv("TZ", "UTC", 1);
    tzset();
    OwnerBackendTest::SetUp();
    if (!env_) return;
    // The status page's photos are fetched through this loader; TearDown takes it out again before
    // the base class cleans up, so it doesn't reach the next test.
    ImageLoader::install(makeAppImageLoader());
  }
  void TearDown() override {
    ImageLoader::install(nullptr);
    OwnerBackendTest::TearDown();
  }

  // The app at "/" with the two pages beside it; `location` is pushed on top.
  void show(WidgetTester& t, const std::string& location, Brightness b = Brightness::light) {
    // Home lies under the pushed page, which gives the back arrow something to return to.
    RouterConfig config;
    config.routes = {
        {"Home", "/", [](BuildContext&, const RouterState&) { return Text("Home page"); }},
        {"MachineStatusPortal", "/machine/:token",
         [](BuildContext&, const RouterState& s) {
           return make<MachineStatusPortalWidget>(s.pathParameters.at("token"));
         }},
        {"PortalIntakeSettings", "/portal-intake-settings",
         [](BuildContext&, const RouterState&) { return make<PortalIntakeSettingsScreen>(); }},
    };
    router_ = std::make_shared<Router>(std::move(config));
    t.pumpWidget(app(router_, b == Brightness::dark ? ThemeMode::dark : ThemeMode::light));
    (void)router_->push(location);
    t.pumpAndSettle();
  }
  static Widget app(std::shared_ptr<Router> router, ThemeMode mode) {
    // Both themes are given and the mode picks one. statusPage() passes ThemeMode::system, so
    // there the viewport's dark flag decides.
    return App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = mode,
        .locale = Locale{"en", "US"},
        .localizationsDelegates = AppLocalizations::delegates(),
        .navigatorBuilder = [router](BuildContext&) { return RouterView({.router = router}); },
    });
  }
  // The status page as a browser gets it: the route alone, its colours the browser's.
  static std::unique_ptr<html::TestPage> statusPage(const std::string& token, html::Viewport v) {
    RouterConfig config;
    config.routes = {{"MachineStatusPortal", "/machine/:token",
                      [](BuildContext&, const RouterState& s) {
                        return make<MachineStatusPortalWidget>(s.pathParameters.at("token"));
                      }}};
    config.initialLocation = "/machine/" + token;
    return std::make_unique<html::TestPage>(app(std::make_shared<Router>(std::move(config)), ThemeMode::system), v);
  }
  static void picture(WidgetTester& t, const std::string& name) {
    const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
    const std::string folder = dir && *dir ? dir : ::testing::TempDir();
    std::filesystem::create_directories(folder);
    t.pumpAndSettle();
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/" + name + ".png"));
  }

  // ---- machine status -------------------------------------------------------------------

  std::string machine() {
    // The row is chosen to show the page's formatting: chassis '1ftx9' is drawn as 1FTX9 and
    // status in_build as "In build".
    return value(
        "insert into public.machines (organization_id, display_name, chassis_vin, "
        "machine_serial, customer_name, status) values ($1::uuid, 'Dump body 7', '1ftx9', "
        "'SN-4', 'Ann Lee', 'in_build') returning id",
        {org_});
  }
  void update(const std::string& machineId, const std::string& stage, const std::string& process,
              const std::string& title, const std::string& notes, const std::string& photo,
              bool visible, const std::string& at) {
    // Arguments travel as strings, so nullif turns an empty title, notes or photo into NULL and
    // the flag goes as "true" or "false". created_at is set by the caller, which fixes both the
    // order of the updates and the times printed.
    sql("insert into public.machine_process_updates (organization_id, machine_id, "
        "lifecycle_stage, process_type, title, notes, photo_path, visible_to_customer, "
        "created_at) values ($1::uuid, $2, $3, $4, nullif($5, ''), nullif($6, ''), "
        "nullif($7, ''), $8::boolean, $9::timestamptz)",
        {org_, machineId, stage, process, title, notes, photo, visible ? "true" : "false", at});
  }
  std::string link(const std::string& machineId) {
    // The database makes the token itself and hands it back; it holds for one day.
    return value(
        "insert into public.machine_portal_tokens (organization_id, machine_id, expires_at) "
        "values ($1::uuid, $2, now() + interval '1 day') returning access_token",
        {org_, machineId});
  }
  // A photo in the bucket, uploaded by the owner as the shop does.
  std::string uploadPhoto() {
    // The organization's id is part of the path. upsert lets a second upload to the same path
    // replace the first instead of failing.
    const std::string path = "process_updates/" + org_ + "/frame.png";
    wait(SupaLoom::client()->storage().from("job-attachments").upload(
        path, bandedPng(), {.contentType = "image/png", .upsert = true}));
    return path;
  }
  void openMachine(WidgetTester& t, const std::string& token, Brightness b = Brightness::light) {
    t.setWindowSize({900, 1400});
    show(t, "/machine/" + token, b);
    // The spinner also goes when the link is refused, so tests of the error use this too.
    t.pumpUntil([&] { return !t.exists(key("machine-status-loading")); }, "the status link");
  }

  // ---- intake settings ------------------------------------------------------------------

  void openSettings(WidgetTester& t, Brightness b = Brightness::light) {
    show(t, "/portal-intake-settings", b);
    t.pumpUntil([&] { return !t.exists(key("intake-settings-loading")); }, "the intake settings");
  }
  Json stored() {
    // Read from the row itself, not through the service, so a test sees what was really stored.
    return Json::parse(value(
        "select json_build_object('enabled', portal_intake_enabled, 'roadside', "
        "portal_roadside_enabled, 'headline', portal_intake_headline, 'welcome', "
        "portal_intake_welcome, 'fields', portal_intake_fields)::text "
        "from public.organizations where id = $1::uuid",
        {org_}));
  }
  static void chooseTrade(WidgetTester& t, const std::string& label) {
    t.tap(key("intake-settings-trade"));
    t.pumpAndSettle();
    t.tap(find::text(label));
    t.pumpAndSettle();
  }
  static void save(WidgetTester& t) {
    t.pump(std::chrono::seconds(5));  // an earlier save's snack bar has gone
    t.pumpAndSettle();
    t.ensureVisible(key("intake-settings-save"));
    t.tap(key("intake-settings-save"));
    // The button reads "Saving…" during the save and "Save" after it, whether it worked or was
    // refused; the caller has to check the outcome.
    t.pumpUntil([&] { return t.exists(find::text("Save")); }, "the save");
  }

  std::shared_ptr<Router> router_;
};

// The rounds of reads between opening a published quote page and its form, for a visitor signed
// in nowhere: a read added in series shows here.
TEST_F(PortalPagesTest, APublishedQuotePageTakesOneRoundOfReads) {
  // A random slug of ten hex digits keeps runs against the same database from clashing.
  const std::string slug = "quotes-" + value("select substr(md5(random()::text), 1, 10)");
  sql("update public.organizations set quote_portal_slug = $2, quote_portal_enabled = true "
      "where id = $1::uuid",
      {org_, slug});
  // Clearing the organization and the user and starting a new client with the anon key leaves the
  // page with no signed-in user.
  AuthService::instance().setOrganizationContext(std::nullopt);
  AuthService::instance().setCurrentUser(std::nullopt);
  SupaLoom::reinitialize(env_->anonKey, env_->url);
  WidgetTester t;
  // Created after the setup, so only the page's own requests are counted. Requests sent side by
  // side count as one round, and the message gives their number if the count is off.
  http::testing::ClientRounds rounds;
  t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                    .localizationsDelegates = AppLocalizations::delegates(),
                    .home = make<QuotePortalWidget>(slug)}));
  t.pumpUntil([&] { return t.exists(key("quote-submit")); }, "the quote form");
  EXPECT_EQ(rounds.rounds(), 1) << rounds.requests() << " requests";
}

TEST_F(PortalPagesTest, ARefusedStatusLinkSaysSo) {
  const std::string expired = value(
      "insert into public.machine_portal_tokens (organization_id, machine_id, expires_at) "
      "values ($1::uuid, $2, now() - interval '1 minute') returning access_token",
      {org_, machine()});
  wait(SupaLoom::client()->auth().signOut());
  // An unknown token, one that existed but ran out, and one of 500 characters must all give the
  // same text.
  for (const std::string& token : {std::string("nope"), expired, std::string(500, 'a')}) {
    WidgetTester t;
    openMachine(t, token);
    EXPECT_TRUE(t.exists(find::text("This status link is invalid or has expired.")));
    // The heading belongs to page(), so its absence shows that nothing of the machine page was
    // drawn.
    EXPECT_FALSE(t.exists(find::text("Machine status")));
  }
}

TEST_F(PortalPagesTest, TheStatusPageShowsTheCustomersUpdatesWithTheirPhotos) {
  const std::string m = machine();
  const std::string photo = uploadPhoto();
  // Three updates, on three days: shown with a photo, kept from the customer, and shown with a
  // path that was never uploaded. The hidden one takes no index, so March 4 is update 0 and March
  // 2 is update 1.
  update(m, "build", "welding", "Frame welded", "Main rails and crossmembers.", photo, true,
         "2026-03-02T15:30:00Z");
  update(m, "build", "paint", "Shop only note", "", "", false, "2026-03-03T10:00:00Z");
  update(m, "inspection_final", "inspection", "", "Passed final inspection.",
         "process_updates/" + org_ + "/missing.png", true, "2026-03-04T09:00:00Z");
  const std::string token = link(m);
  wait(SupaLoom::client()->auth().signOut());

  WidgetTester t;
  openMachine(t, token);
  EXPECT_TRUE(t.exists(find::text("Bodyworks Ltd")));
  EXPECT_TRUE(t.exists(find::text("Machine status")));
  EXPECT_TRUE(t.exists(find::text("Dump body 7")));
  EXPECT_TRUE(t.exists(find::text("VIN 1FTX9 · S/N SN-4 · Ann Lee · In build")));
  EXPECT_TRUE(t.exists(find::text("Updates")));
  EXPECT_FALSE(t.exists(find::text("Shop only note"))) << "an update kept from the customer";
  // Newest first; the failed photo leaves its texts and no picture.
  EXPECT_TRUE(t.exists(find::descendant(key("machine-update-0"),
                                        find::text("Final / after-build inspection · Inspection"))));
  EXPECT_TRUE(t.exists(find::descendant(key("machine-update-0"), find::text("Mar 4, 2026 9:00\u202fAM"))));
  EXPECT_TRUE(t.exists(find::text("Passed final inspection.")));
  EXPECT_TRUE(t.exists(find::descendant(key("machine-update-1"),
                                        find::text("During build · Welding"))));
  EXPECT_TRUE(t.exists(find::text("Frame welded")));
  const auto image = [&](const char* update) {
    return find::descendant(key(update), find::byKind("Image"));
  };
  // Photos load after the texts, so both ends are waited for: bytes in for update 1, and the Image
  // gone from update 0 once its load has failed.
  t.pumpUntil(
      [&] {
        return t.exists(image("machine-update-1")) &&
               t.props<ImageProps>(image("machine-update-1")).loadedBytes &&
               !t.exists(image("machine-update-0"));
      },
      "the photo from the bucket, and the missing one given up");
  EXPECT_TRUE(t.exists(find::text("Powered by Baltrune")));
}

TEST_F(PortalPagesTest, TheStatusPageReachesABrowserAsHtmlAtPhoneAndDesktopWidths) {
  const std::string m = machine();
  const std::string photo = uploadPhoto();
  update(m, "build", "welding", "Frame welded", "Main rails and crossmembers.", photo, true,
         "2026-03-02T15:30:00Z");
  update(m, "build", "paint", "Shop only note", "", "", false, "2026-03-03T10:00:00Z");
  const std::string token = link(m);
  wait(SupaLoom::client()->auth().signOut());
  const char* capture = std::getenv("BALTRUNE_HTML_CAPTURE");
  // 390 is narrower than the page's 720 limit and 1280 is wider, so both the full-width and the
  // centred layout are covered; the second is also dark.
  for (const html::Viewport& v : {html::Viewport{.width = 390, .height = 844},
                                  html::Viewport{.width = 1280, .height = 800, .dark = true}}) {
    SCOPED_TRACE(v.width);
    auto page = statusPage(token, v);
    // The checks below read this page's HTML, so the test stops here if the update never came.
    ASSERT_TRUE(page->waitForText("Frame welded")) << page->session.bodyHtml();
    const std::string html = page->session.bodyHtml();
    for (const char* shown : {"Bodyworks Ltd", "Machine status", "Dump body 7",
                              "VIN 1FTX9 · S/N SN-4 · Ann Lee · In build", "Powered by Baltrune"})
      EXPECT_NE(html.find(shown), std::string::npos) << shown;
    EXPECT_EQ(html.find("Shop only note"), std::string::npos) << "an update kept from the customer";
    // The HTML is read afresh on each try, since the copy above may have been taken before the
    // photo arrived.
    EXPECT_TRUE(page->waitFor([&] { return page->session.bodyHtml().find("<img") != std::string::npos; }))
        << "the photo from the bucket";
    if (capture) html::writeCapture(capture, "machine-status-" + std::to_string(int(v.width)), page->session);
  }
  auto refused = statusPage("nope", {});
  EXPECT_TRUE(refused->waitForText("This status link is invalid or has expired."));
  if (capture) html::writeCapture(capture, "machine-status-refused", refused->session);
}

TEST_F(PortalPagesTest, ACompanyWithoutANameAndAMachineWithoutUpdates) {
  const std::string m = machine();
  // The machine does have an update, a hidden one, so the empty list shows filtering and not
  // merely a lack of rows.
  update(m, "build", "paint", "Hidden", "", "", false, "2026-03-03T10:00:00Z");
  const std::string token = link(m);
  // The name is an empty string, not NULL, and the page must still fall back to its default
  // heading.
  sql("update public.organizations set name = '' where id = $1::uuid", {org_});
  WidgetTester t;
  openMachine(t, token);  // signed in: the token alone decides all the same
  EXPECT_TRUE(t.exists(find::text("Baltrune")));
  EXPECT_TRUE(t.exists(find::text("No customer-visible updates yet.")));
  EXPECT_FALSE(t.exists(find::text("Hidden")));
}

TEST_F(PortalPagesTest, ATradeTemplateIsSavedWithEveryCatalogField) {
  // A stored field outside the catalog, to show both that it loads and that choosing a trade
  // removes it.
  sql("update public.organizations set portal_intake_fields = $2::jsonb where id = $1::uuid",
      {org_, R"([{"key": "gate_code", "label": "Gate code", "type": "text", "enabled": true}])"});
  WidgetTester t;
  openSettings(t);
  EXPECT_TRUE(t.exists(find::text("Client portal intake")));
  EXPECT_TRUE(t.exists(key("intake-field-gate_code"))) << "a custom field saved earlier";
  chooseTrade(t, "Roadside assistance");
  EXPECT_FALSE(t.exists(key("intake-field-gate_code"))) << "a trade drops custom fields";
  t.tap(key("intake-settings-roadside"));
  t.enterText(key("intake-settings-headline"), "  Tell us about your vehicle ");
  t.pumpAndSettle();
  t.ensureVisible(key("intake-settings-save"));
  // The save takes a moment, so the frame after the tap shows it running however fast the
  // backend is.
  {
    // Slows only updates of this organization's row, and only inside the braces, so the later save
    // runs at full speed.
    const supabase::testing::SlowedWrites slow(*env_, "public.organizations", "update",
                                               "new.id = '" + org_ + "'::uuid");
    t.tap(key("intake-settings-save"));
    EXPECT_TRUE(t.exists(find::text("Saving…")));
    t.tap(key("intake-settings-save"));  // ignored while the save runs
    t.pumpUntil([&] { return t.exists(find::text("Save")); }, "the save");
  }
  EXPECT_EQ(t.snackBarText(), "Client portal intake saved.");

  const Json s = stored();
  EXPECT_EQ(s["roadside"], true);
  EXPECT_EQ(s["enabled"], false);
  EXPECT_EQ(s["headline"], "Tell us about your vehicle");
  // An untouched welcome is stored as an empty string, not as null.
  EXPECT_EQ(s["welcome"], "");
  // All 21 are stored, 12 on and 9 off, so a field turned off is still written with its flag.
  ASSERT_EQ(s["fields"].size(), 21u);
  std::vector<std::string> on, required;
  for (const auto& f : s["fields"]) {
    // A missing enabled counts as on and a missing required as off.
    if (f.value("enabled", true)) on.push_back(f["key"]);
    if (f.value("required", false)) required.push_back(f["key"]);
  }
  EXPECT_EQ(on.size(), 12u);
  EXPECT_EQ(required, (std::vector<std::string>{"first_name", "email", "phone"}));

  // A required field switched off keeps its flag; its Required switch cannot change meanwhile.
  t.ensureVisible(key("intake-field-email-shown"));
  // email is required by this template. Hiding it must disable its Required switch yet keep the
  // flag, which the second save then stores.
  t.tap(key("intake-field-email-shown"));
  t.pumpAndSettle();
  EXPECT_FALSE(
      t.props<ToggleProps>(find::descendant(key("intake-field-email-required"), find::byKind("Toggle")))
          .enabled);
  save(t);
  const Json again = stored();
  for (const auto& f : again["fields"]) {
    if (f["key"] != "email") continue;
    EXPECT_EQ(f.value("enabled", true), false);
    EXPECT_EQ(f.value("required", false), true);
  }
}

TEST_F(PortalPagesTest, ATechnicianIsToldOnlyAdminsMaySave) {
  // Taken as the owner, before the sign-in changes, to compare the stored settings as a whole
  // afterwards.
  const Json before = stored();
  signInMember("portal-tech", "technician");
  WidgetTester t;
  openSettings(t);
  // Changing a switch and the trade makes the form differ from what is stored, so an equal result
  // means nothing was written.
  t.tap(key("intake-settings-enabled"));
  chooseTrade(t, "Roadside assistance");
  save(t);
  EXPECT_TRUE(t.exists(find::textContaining("Only admins can update portal intake settings.")));
  EXPECT_EQ(stored(), before);
}

TEST_F(PortalPagesTest, AFailedLoadShowsItsErrorAndTheBackArrowStillWorks) {
  // The client is pointed at a local address with no backend, so the first read fails.
  SupaLoom::reinitialize(env_->anonKey, "http://127.0.0.1:9");
  WidgetTester t;
  openSettings(t);
  ASSERT_TRUE(t.exists(key("intake-settings-error")));
  EXPECT_FALSE(t.exists(key("intake-settings-save")));
  t.tap(key("intake-settings-back"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Home page")));
}

TEST_F(PortalPagesTest, Pictures) {
  const std::string m = machine();
  update(m, "build", "welding", "Frame welded", "Main rails and crossmembers.", uploadPhoto(),
         true, "2026-03-02T15:30:00Z");
  // A second update without title or photo, so the picture shows both kinds.
  update(m, "inspection_in_process", "inspection", "", "Welds checked.", "", true,
         "2026-03-03T15:30:00Z");
  const std::string token = link(m);
  for (auto [brightness, name] :
       {std::pair{Brightness::light, "light"}, std::pair{Brightness::dark, "dark"}}) {
    {
      // Each tester lives in its own block and is gone before the next one opens.
      WidgetTester t;
      openMachine(t, token, brightness);
      t.pumpUntil([&] { return t.exists(find::byKind("Image")); }, "the photo");
      picture(t, std::string("machine-status-") + name);
    }
    {
      WidgetTester t;
      openSettings(t, brightness);
      chooseTrade(t, "Roadside assistance");
      picture(t, std::string("portal-intake-settings-") + name);
    }
  }
}

}  // namespace
}  // namespace app
