// The campaign composer headless against the local backend: templates and the save rules, a
// service's audience lines, the reach figure, an edited campaign's filter and automation, a
// campaign that no longer exists, and a one-time send.
#include "app/marketing/campaign_composer_widget.h"

#include <gtest/gtest.h>

#include <string>

#include "app/marketing/marketing_screen_test.h"
#include "app/services/marketing/service_catalog_service.h"
#include "engine/widgets/chip.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using supabase::testing::wait;
using testing::keyed;

// Each test opens the composer through a router, as a user would, then checks both the screen and
// the rows left in marketing_campaigns. Reads and writes are bound to org_, so rows of other
// organizations don't disturb the counts.
class CampaignComposerTest : public testing::MarketingScreenTest {
 protected:
  CampaignComposerTest()
      : MarketingScreenTest({.tag = "mk-composer", .organization = "Composer Co"}) {}

  // The composer pushed over a start page, as the hub opens it.
  void open(WidgetTester& t, const std::string& location, Json extra = nullptr,
            Brightness b = Brightness::light) {
    // The start page lies beneath the composer, so "start page" coming into view is how the tests
    // know that the composer has closed.
    show(t,
         {standIn("Start", "/start", "start page"),
          {"CampaignComposer", "/campaigns/new",
           [](BuildContext&, const RouterState&) { return make<CampaignComposerWidget>(); }},
          {"CampaignComposerEdit", "/campaigns/edit",
           [](BuildContext&, const RouterState& s) {
             // An absent campaignId reads as null, and anything that is not an integer becomes
             // nullopt, which opens a new campaign. An id must therefore be passed as a number: 12
             // opens the editor on that campaign, "12" in quotes would not.
             const Json id = s.extraMap().value("campaignId", Json());
             return make<CampaignComposerWidget>(
                 id.is_number_integer() ? std::optional(id.get<std::int64_t>()) : std::nullopt);
           }},
          standIn("ServiceCatalog", "/services", "services page")},
         "/start", b);
    // The push completes only when the composer is popped, so waiting for it here would block the
    // test before it could touch the form.
    base::unawaited(router_->push(location, std::move(extra)));
    t.pumpAndSettle();
  }
  // Gives the form the three texts after which both the send and the save button are enabled. No
  // service, audience or day count is touched.
  void fill(WidgetTester& t) {
    type(t, "composer-name", "Spring");
    type(t, "composer-subject", "Hi {{first_name}}");
    type(t, "composer-message", "Hello {{first_name}}");
  }
  std::string client(const std::string& first, const std::string& email) {
    // The client_id is random, so the same name can be added repeatedly without clashing. No city
    // is written, which the reach test relies on.
    return value(
        "insert into public.clients (organization_id, client_id, first_name, email) "
        "values ($1::uuid, gen_random_uuid()::text, $2, $3) returning id::text",
        {org_, first, email});
  }
  Json stored(const std::string& where = "true") {
    // json_agg over no rows gives null, so coalesce turns that into an empty array and size() is 0
    // instead of the parse failing. The condition is pasted into the statement as SQL text, for
    // example "id = 12"; the default "true" keeps every campaign of the organization. Ordering by
    // id puts the lowest id at index 0.
    return Json::parse(value(
        "select coalesce(json_agg(json_build_object('name', name, 'status', status, 'trigger', "
        "automation_trigger, 'days', automation_trigger_days, 'filter', segment_filter, "
        "'service', service_id) order by id), '[]')::text from public.marketing_campaigns where "
        "organization_id = $1::uuid and " +
            where,
        {org_}));
  }
  static bool chosen(WidgetTester& t, const std::string& key) { return *toggle(t, key).value; }
};

TEST_F(CampaignComposerTest, TemplatesFillTheFormAndAutomationNeedsItsDays) {
  WidgetTester t({.size = {900, 1800}});
  open(t, "/campaigns/new");
  EXPECT_TRUE(t.exists(find::text("New Campaign")));
  EXPECT_FALSE(enabled(t, "composer-send"));
  fill(t);
  EXPECT_TRUE(enabled(t, "composer-send"));
  EXPECT_TRUE(enabled(t, "composer-save"));
  type(t, "composer-name", "");

  // The name was emptied just before, so the template supplies one. The subject typed by fill() is
  // replaced all the same.
  tap(t, "template-win_back");
  EXPECT_EQ(text(t, "composer-name"), "Win-back (haven't seen you in a while)");
  EXPECT_EQ(text(t, "composer-subject"), "We miss you!");
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the message begins with this text.
  EXPECT_EQ(text(t, "composer-message").rfind("Hi {{first_name}},\n\nIt's been a while", 0), 0u);
  EXPECT_EQ(text(t, "composer-min-days"), "90");
  EXPECT_TRUE(toggle(t, "composer-automated").value);
  // Automation replaces the one-time send: the send button leaves the form, the save button reads
  // "Start Automation", and the upper day limit is locked.
  EXPECT_FALSE(t.exists(keyed("composer-send")));
  EXPECT_TRUE(t.exists(find::text("Start Automation")));
  EXPECT_FALSE(editable(t, "composer-max-days"));
  EXPECT_TRUE(t.exists(find::text("Not used for automations")));
  type(t, "composer-min-days", "soon");
  // The refused save leaves the composer open with its contents, so the rest of the test goes on
  // with the same form.
  tap(t, "composer-save");
  EXPECT_TRUE(t.exists(find::text("Enter a number.")));
  EXPECT_EQ(stored().size(), 0u);
  // The blanks are deliberate: the field keeps " 120 " as typed, while the stored trigger is the
  // number 120.
  type(t, "composer-min-days", " 120 ");

  type(t, "composer-name", "Lapsed");
  // A second template replaces the subject but leaves alone the typed name, the typed days and the
  // automation switch.
  tap(t, "template-seasonal");
  EXPECT_EQ(text(t, "composer-name"), "Lapsed");
  EXPECT_EQ(text(t, "composer-subject"), "Time for your seasonal check-up?");
  EXPECT_EQ(text(t, "composer-min-days"), " 120 ");
  EXPECT_TRUE(*toggle(t, "composer-automated").value);
  picture(t, "composer_light");

  tap(t, "composer-save");
  t.pumpUntil([&] { return t.exists(find::text("start page")); }, "the composer closed");
  EXPECT_EQ(t.snackBarText(), "Automated campaign is now running.");
  const Json rows = stored();
  // An assertion that stops the test, because the lines after it read rows[0].
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["name"], "Lapsed");
  EXPECT_EQ(rows[0]["trigger"], "days_since_last_job");
  EXPECT_EQ(rows[0]["days"], 120);
}

// Letters in a day count used to drop the filter and a minus sign went through; both are refused
// under the field now, which keeps what was typed, and nothing is stored.
TEST_F(CampaignComposerTest, ADayCountThatIsNoWholeNumberIsRefusedUnderItsField) {
  // Created before the composer opens, so that its chip can serve as the sign that the services
  // have loaded.
  const auto mowing =
      wait(ServiceCatalogService::instance().create("Mowing", "recurring", {}, {}, "Fresh cuts."));
  ASSERT_TRUE(mowing);
  WidgetTester t({.size = {900, 1800}});
  // Filled in once the services are in, so that no load is left behind when it is shown again.
  const auto openFilled = [&] {
    // A refused composer is still open: closed first, so that its push is not left waiting.
    if (router_ && router_->canPop()) {
      router_->pop();
      t.pumpAndSettle();
    }
    open(t, "/campaigns/new");
    const std::string chip = "composer-service-" + std::to_string(*mowing);
    t.pumpUntil([&] { return t.exists(keyed(chip)); }, "the services");
    fill(t);
  };
  struct Walk {
    const char* field;
    const char* typed;
    const char* error;
  };
  // The rows cover three kinds of refusal: text that is no number, a number with a fraction
  // (30.5), and a whole number below zero (-30, -1). Both day fields take part, and each row
  // starts from a newly opened form, so an earlier error can't satisfy a later check.
  for (const Walk& w : {Walk{"composer-min-days", "ten", "Enter a number."},
                        Walk{"composer-max-days", "sixty days", "Enter a number."},
                        Walk{"composer-min-days", "30.5", "Enter a whole number."},
                        Walk{"composer-min-days", "-30", "Negative numbers are not allowed."},
                        Walk{"composer-max-days", "-1", "Negative numbers are not allowed."}}) {
    openFilled();
    type(t, w.field, w.typed);
    tap(t, "composer-save");
    EXPECT_TRUE(t.exists(find::text(w.error))) << w.field << " " << w.typed;
    EXPECT_EQ(text(t, w.field), w.typed);
    // Nothing is cleared between rounds, so a row stored by any earlier round would also show up
    // here.
    EXPECT_EQ(stored().size(), 0u) << w.field << " " << w.typed;
  }
}

TEST_F(CampaignComposerTest, AServiceMovesTheAudienceAndTheReachIsCounted) {
  client("Ann", "ann@mail.test");
  client("Bob", "bob@mail.test");
  const auto mowing =
      wait(ServiceCatalogService::instance().create("Mowing", "recurring", {}, {}, "Fresh cuts."));
  ASSERT_TRUE(mowing);
  WidgetTester t({.size = {900, 1800}});
  open(t, "/campaigns/new");
  const std::string chip = "composer-service-" + std::to_string(*mowing);
  t.pumpUntil([&] { return t.exists(keyed(chip)); }, "the services");
  EXPECT_TRUE(chosen(t, "audience-everyone"));
  // With no service chosen there is nothing for a customer to be missing, so this audience can't
  // be picked yet.
  EXPECT_FALSE(toggle(t, "audience-missing").enabled);
  EXPECT_TRUE(t.exists(find::text("Customers not on it yet")));

  // One tap does three things: it moves the audience from everyone to those without the service,
  // puts both counts in the audience lines, and builds the message around the service's
  // description, "Fresh cuts."
  tap(t, chip);
  EXPECT_TRUE(chosen(t, "audience-missing"));
  EXPECT_TRUE(t.exists(find::text("Customers not on Mowing yet")));
  EXPECT_TRUE(t.exists(find::text("2 to sell to. Anyone who already said no is left out.")));
  EXPECT_TRUE(t.exists(find::text("0 subscribed. For a price change or a seasonal notice.")));
  EXPECT_EQ(text(t, "composer-message"),
            "Hi {{first_name}},\n\nFresh cuts.\n\nReply to this email if you'd like us to get you "
            "on the schedule.");
  tap(t, "composer-check");
  t.pumpUntil([&] { return t.exists(find::text("Reaches 2 customers")); }, "the reach");
  EXPECT_TRUE(t.exists(find::text("Recheck")));
  // Any narrowing clears the figure.
  type(t, "composer-city", "%_");
  EXPECT_TRUE(t.exists(find::text("Check who this reaches")));
  // Neither client was given a city, so asking for one takes the figure from 2 to 0.
  tap(t, "composer-check");
  t.pumpUntil([&] { return t.exists(find::text("Reaches 0 customers")); }, "no one in \"%_\"");

  tap(t, "audience-subscribers");
  // Tapping the chosen chip again lets go of the service, and the audience falls back to everyone
  // although subscribers had been picked in between.
  tap(t, chip);
  EXPECT_TRUE(chosen(t, "audience-everyone"));
}

TEST_F(CampaignComposerTest, AnEditedCampaignComesBackAndAMissingOneCloses) {
  WidgetTester t({.size = {900, 1800}});
  open(t, "/campaigns/edit", {{"campaignId", 987654321}});
  t.pumpUntil([&] { return t.exists(find::text("start page")); }, "the composer closed");
  EXPECT_EQ(t.snackBarText(), "Campaign not found.");
  // Gives the first snack bar time to run out, so that the later check reads the message of the
  // second composer.
  t.pump(std::chrono::seconds(10));
  t.pumpAndSettle();

  const auto mowing = wait(ServiceCatalogService::instance().create("Mowing", "recurring"));
  ASSERT_TRUE(mowing);
  // The filter alone says which service and audience the draft had. From not_service_ids the
  // composer has to work out both the selected chip and the "missing" audience.
  const std::string id = value(
      "insert into public.marketing_campaigns (organization_id, name, subject, body_text, "
      "segment_filter, status) values ($1::uuid, 'Old', 'S', 'B', jsonb_build_object("
      "'not_service_ids', jsonb_build_array($2::bigint), 'min_days_since_job', 45, "
      "'require_email', true), 'draft') returning id::text",
      {org_, std::to_string(*mowing)});
  // The id comes back from the database as text and is turned into a number, since the edit route
  // takes only integers.
  open(t, "/campaigns/edit", {{"campaignId", std::stoll(id)}});
  t.pumpUntil([&] { return t.exists(find::text("Customers not on Mowing yet")); }, "the service");
  EXPECT_TRUE(t.exists(find::text("Edit Campaign")));
  EXPECT_EQ(text(t, "composer-name"), "Old");
  EXPECT_EQ(text(t, "composer-min-days"), "45");
  EXPECT_TRUE(chosen(t, "audience-missing"));
  EXPECT_TRUE(t
                  .props<ChipPrimitiveProps>(find::descendant(
                      keyed("composer-service-" + std::to_string(*mowing)), find::byKind("Chip")))
                  .selected);

  // Switched on while a draft, the campaign starts running.
  tap(t, "composer-automated");
  tap(t, "composer-save");
  t.pumpUntil([&] { return t.exists(find::text("start page")); }, "the composer closed");
  EXPECT_EQ(t.snackBarText(), "Automated campaign is now running.");
  // Looked up by the id of the inserted draft, which shows that saving changed that row. Its
  // trigger days, 45, come from the filter's min_days_since_job.
  const Json row = stored("id = " + id)[0];
  EXPECT_EQ(row["status"], "automated_active");
  EXPECT_EQ(row["trigger"], "days_since_last_job");
  EXPECT_EQ(row["days"], 45);
  EXPECT_EQ(row["filter"]["not_service_ids"], Json({*mowing}));
}

TEST_F(CampaignComposerTest, SendNowCreatesTheDraftAndSendsIt) {
  client("Ann", "ann@mail.test");
  WidgetTester t({.size = {900, 1800}});
  open(t, "/campaigns/new");
  fill(t);
  tap(t, "composer-send");
  t.pumpUntil([&] { return t.exists(find::text("start page")); }, "the composer closed");
  EXPECT_EQ(t.snackBarText(), "Campaign sent.");
  EXPECT_EQ(stored()[0]["status"], "sent");
  // A send leaves a request in function_outbox. Exactly one is expected, so sending twice would
  // fail here as well as not sending.
  EXPECT_EQ(value("select count(*)::text from public.function_outbox where function_name = "
                  "'send-marketing-campaign' and body->>'organization_id' = $1",
                  {org_}),
            "1");
}

TEST_F(CampaignComposerTest, DarkPicture) {
  WidgetTester t({.size = {900, 1800}});
  open(t, "/campaigns/new", nullptr, Brightness::dark);
  // Fills the form from a template first, so that the dark picture shows texts and not just empty
  // fields.
  tap(t, "template-promo");
  picture(t, "composer_dark");
}

}  // namespace
}  // namespace app
