// The marketing settings page headless against the local backend: the form filled from the stored
// row and saved as typed, the recipes' switches and timing, the booking link, an admin-only save
// refused, and no organization. Pictures in light and dark go to the build folder.
#include "app/marketing/marketing_settings_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/config/app_config.h"
#include "app/marketing/marketing_screen_test.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using testing::keyed;

// Gives the tests an organization of their own and two ways to look at the outcome. The page is
// driven through the WidgetTester, while row() and config() query the tables directly for org_, so
// an assertion on them proves what was written and not merely what the form displays.
class MarketingSettingsScreenTest : public testing::MarketingScreenTest {
 protected:
  MarketingSettingsScreenTest()
      : MarketingScreenTest({.tag = "mk-settings", .organization = "Settings Co"}) {}

  void open(WidgetTester& t, Brightness b = Brightness::light) {
    show(t,
         {{"MarketingSettings", "/marketing-settings",
           [](BuildContext&, const RouterState&) { return make<MarketingSettingsScreen>(); }},
          standIn("ReviewRequests", "/review-requests", "activity page")},
         "/marketing-settings", b);
    gone(t, "marketing-loading");
  }
  // The seasonal recipe's switch stands for the whole list. A test that taps a recipe straight
  // after open() could run before the switches exist.
  static void recipesShown(WidgetTester& t) {
    t.pumpUntil([&] { return t.exists(keyed("recipe-seasonal_sms")); }, "the recipes");
    t.pumpAndSettle();
  }
  // The object is cast to text so that the row arrives as one value to parse. A column that is
  // null in the table becomes JSON null, which is what the later comparison of "google" with
  // nullptr relies on.
  Json row() {
    return Json::parse(value(
        "select json_build_object('reviews', review_requests_enabled, 'auto', "
        "auto_send_review_after_signoff, 'delay', review_request_delay_hours, 'hours', "
        "job_reminder_hours_before, 'services', booking_services, 'google', google_review_url, "
        "'message', review_request_message, 'booking', portal_booking_enabled)::text "
        "from public.organizations where id = $1::uuid",
        {org_}));
  }
  Json config(const std::string& key) {
    return Json::parse(
        value("select config::text from public.automation_recipes where "
              "organization_id = $1::uuid and recipe_key = $2",
              {org_, key}));
  }
};

TEST_F(MarketingSettingsScreenTest, TheStoredRowFillsTheFormWhichSavesAsTyped) {
  sql("update public.organizations set review_requests_enabled = true, google_review_url = "
      "'https://g.test/r', review_request_delay_hours = 5, booking_services = "
      "'[\"Tune-up\", \"Repair\"]'::jsonb, slug = 'settings-co' where id = $1::uuid",
      {org_});
  WidgetTester t({.size = {900, 1600}});
  open(t);
  EXPECT_EQ(text(t, "marketing-google"), "https://g.test/r");
  EXPECT_EQ(text(t, "marketing-services"), "Tune-up, Repair");
  EXPECT_EQ(text(t, "marketing-delay"), "5");
  // The update above sets no reminder hours, so 24 is the value the page has without one being
  // chosen in this test.
  EXPECT_EQ(text(t, "marketing-hours-before"), "24");
  EXPECT_TRUE(*toggle(t, "marketing-reviews").value);

  // The public booking page's address goes to the clipboard.
  const std::string link = AppConfig::shareableAppOrigin() + "/book/settings-co";
  EXPECT_TRUE(t.exists(find::text(link)));
  tap(t, "marketing-copy-link");
  EXPECT_EQ(said(t), "Booking link copied");
  EXPECT_EQ(t.clipboard().text, link);

  // These inputs each exercise a different rule: " 200 " is trimmed and then capped at 168, blank
  // hours fall back to 24, and the services split at the semicolon and the line break, with the
  // empty piece after the last comma dropped.
  type(t, "marketing-delay", " 200 ");
  type(t, "marketing-hours-before", "");
  type(t, "marketing-services", "Tune-up; Install\nRepair,");
  // Markup has to come back from the table character for character; the save neither strips nor
  // escapes it.
  type(t, "marketing-message", "<script>alert(1)</script>");
  // Off: the auto-send switch and the delay are read-only, and still saved.
  tap(t, "marketing-reviews");
  EXPECT_FALSE(toggle(t, "marketing-auto-send").enabled);
  EXPECT_FALSE(editable(t, "marketing-delay"));
  tap(t, "marketing-save");
  EXPECT_EQ(said(t), "Marketing settings saved.");
  Json stored = row();
  EXPECT_EQ(stored["reviews"], false);
  EXPECT_EQ(stored["auto"], true);
  EXPECT_EQ(stored["delay"], 168);
  EXPECT_EQ(stored["hours"], 24);
  EXPECT_EQ(stored["services"], Json({"Tune-up", "Install", "Repair"}));
  EXPECT_EQ(stored["message"], "<script>alert(1)</script>");
  EXPECT_EQ(text(t, "marketing-delay"), " 200 ");  // not read back

  // Reviews go back on first, because the delay field is read-only while they are off and could
  // not take the next text.
  tap(t, "marketing-reviews");
  // Neither text is a whole number: "two" has no digits and "1e9" contains a letter. The fallbacks
  // differ by field, 0 for the delay and 24 for the reminder hours.
  type(t, "marketing-delay", "two");
  type(t, "marketing-hours-before", "1e9");
  tap(t, "marketing-save");
  EXPECT_EQ(said(t), "Marketing settings saved.");
  stored = row();
  EXPECT_EQ(stored["delay"], 0);
  EXPECT_EQ(stored["hours"], 24);

  tap(t, "marketing-review-activity");
  EXPECT_TRUE(t.exists(find::text("activity page")));
}

TEST_F(MarketingSettingsScreenTest, RecipeSwitchesAndTimingAreWrittenClamped) {
  WidgetTester t({.size = {900, 1600}});
  open(t);
  recipesShown(t);
  EXPECT_TRUE(t.exists(find::text("sms · Months 3,4,9,10 · 60d idle")));

  tap(t, "recipe-timing-seasonal_sms");
  EXPECT_EQ(text(t, "timing-months"), "3,4,9,10");
  // The pieces are 10, 4, 4, 13, x and 3. The second 4 is a duplicate, 13 is beyond 12 and x is no
  // number, which leaves 3, 4 and 10 in ascending order.
  type(t, "timing-months", "10, 4 4 13 x 3");
  // The key sits on the number field as a whole, so the text goes to the EditableText inside it.
  // The 5 typed here is below the minimum and is stored as 7.
  t.enterText(find::descendant(keyed("timing-min-days"), find::byKind("EditableText")), "5");
  t.tap(keyed("timing-save"));
  t.pumpUntil([&] { return t.exists(find::text("sms · Months 3,4,10 · 7d idle")); },
              "the new timing");
  Json seasonal = config("seasonal_sms");
  EXPECT_EQ(seasonal["months"], Json({3, 4, 10}));
  EXPECT_EQ(seasonal["days_since_last_job"], 7);

  // Cancel leaves the config as it was.
  const Json winBack = config("win_back_sms");
  tap(t, "recipe-timing-win_back_sms");
  t.enterText(find::descendant(keyed("timing-days"), find::byKind("EditableText")), "1000");
  t.tap(keyed("timing-cancel"));
  t.pumpAndSettle();
  EXPECT_EQ(config("win_back_sms"), winBack);
  tap(t, "recipe-timing-win_back_sms");
  t.enterText(find::descendant(keyed("timing-days"), find::byKind("EditableText")), "1000");
  t.tap(keyed("timing-save"));
  // The table is polled because the write finishes some time after the tap. 1000 is stored as 730,
  // the upper limit, and the default of 0 keeps the wait going if the key is absent.
  t.pumpUntil([&] { return config("win_back_sms").value("days_since_last_job", 0) == 730; },
              "the win-back timing");

  // The starting position is read instead of assumed, so the test holds whichever way the recipe
  // is first stored.
  const bool was = *toggle(t, "recipe-win_back_sms").value;
  tap(t, "recipe-win_back_sms");
  t.pumpUntil([&] { return *toggle(t, "recipe-win_back_sms").value != was; }, "the switch");
  EXPECT_EQ(value("select enabled::text from public.automation_recipes where organization_id = "
                  "$1::uuid and recipe_key = 'win_back_sms'",
                  {org_}),
            was ? "false" : "true");
  EXPECT_FALSE(t.exists(keyed("recipe-timing-invoice_overdue_sms")));
}

TEST_F(MarketingSettingsScreenTest, AMemberIsRefusedAndNoOrganizationSavesNothing) {
  signInMember();
  {
    // The inner block ends this page before the organization is cleared below, so the second page
    // starts from nothing.
    WidgetTester t({.size = {900, 1600}});
    open(t);
    type(t, "marketing-google", "https://g.test/other");
    tap(t, "marketing-save");
    EXPECT_EQ(said(t), "Only admins can update marketing settings.");
    // A refusal leaves the typed text in place, while the table still has no link.
    EXPECT_EQ(text(t, "marketing-google"), "https://g.test/other");
  }
  EXPECT_EQ(row()["google"], nullptr);

  // Without an organization there is no row to load, and the form shows its defaults: 24 hours, no
  // delay, reviews off and auto-send on.
  AuthService::instance().setOrganizationContext(std::nullopt);
  WidgetTester t({.size = {900, 1600}});
  open(t);
  EXPECT_EQ(text(t, "marketing-hours-before"), "24");
  EXPECT_EQ(text(t, "marketing-delay"), "0");
  EXPECT_FALSE(*toggle(t, "marketing-reviews").value);
  EXPECT_TRUE(*toggle(t, "marketing-auto-send").value);
  EXPECT_FALSE(t.exists(keyed("marketing-booking-link")));
  tap(t, "marketing-save");
  // A second is allowed to pass so that a late message would have time to appear before its
  // absence is checked.
  t.pump(std::chrono::seconds(1));
  EXPECT_EQ(t.snackBarText(), "");
}

TEST_F(MarketingSettingsScreenTest, AFailedLoadShowsItsErrorAndRetryLoadsAgain) {
  sql("update public.organizations set google_review_url = 'https://g.test/r' where id = "
      "$1::uuid",
      {org_});
  failReads("organizations", "id");
  WidgetTester t({.size = {900, 900}});
  open(t);
  EXPECT_TRUE(t.exists(find::textContaining("Could not load marketing settings.\n")));
  // With no save button after a failed load, values that were never read cannot be written over
  // the stored row.
  EXPECT_FALSE(t.exists(keyed("marketing-save")));
  // Reads must work again before the tap, since the retry starts a new load.
  allowReads("organizations");
  tap(t, "marketing-retry");
  t.pumpUntil([&] { return t.exists(keyed("marketing-google")); }, "the form");
  EXPECT_EQ(text(t, "marketing-google"), "https://g.test/r");
}

TEST_F(MarketingSettingsScreenTest, Pictures) {
  for (const auto b : {Brightness::light, Brightness::dark}) {
    WidgetTester t({.size = {900, 1900}});
    open(t, b);
    // Waiting for the recipes keeps them from being missing in the picture.
    recipesShown(t);
    picture(t, b == Brightness::light ? "marketing_settings_light" : "marketing_settings_dark");
  }
}

}  // namespace
}  // namespace app
