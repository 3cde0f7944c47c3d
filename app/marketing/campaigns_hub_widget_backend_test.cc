// The campaigns hub headless against the local backend: the 30-day card and the e-mail list, each
// status's line and sheet, sending after the question (and refused for a member), pausing and
// deleting, and the postcard tab without the new-campaign button.
#include "app/marketing/campaigns_hub_widget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/marketing/marketing_screen_test.h"
#include "engine/widgets/fab.h"

namespace app {
namespace {

using namespace ui;
using testing::keyed;

// Rows are written straight into the tables, so a test can set up statuses that the screens don't
// produce, then the hub is opened on them and worked through its sheet.
class CampaignsHubTest : public testing::MarketingScreenTest {
 protected:
  CampaignsHubTest() : MarketingScreenTest({.tag = "mk-hub", .organization = "Hub Co"}) {}

  void open(WidgetTester& t, Brightness b = Brightness::light) {
    show(t,
         {{"CampaignsHub", "/campaigns",
           [](BuildContext&, const RouterState&) { return make<CampaignsHubWidget>(); }},
          standIn("CampaignComposer", "/campaigns/new", "composer page"),
          standIn("CampaignComposerEdit", "/campaigns/edit", "editor page")},
         "/campaigns", b);
    // Returns once the spinner has gone, so a test starts from either the list or the load
    // failure.
    gone(t, "campaigns-loading");
  }
  // A campaign row as the service stores it; "" leaves a column null.
  std::string campaign(const std::string& name, const std::string& status,
                       const std::string& channel = "email", const std::string& days = "",
                       const std::string& sentCount = "") {
    // nullif runs before the cast, so "" becomes null and never reaches ::int, where it would be
    // an error; "90" becomes 90. Only a row with status 'sent' gets a sending time.
    return value(
        "insert into public.marketing_campaigns (organization_id, name, subject, body_text, "
        "channel, status, automation_trigger_days, sent_count, sent_at) values ($1::uuid, $2, "
        "'Hi', 'Hello', $3, $4, nullif($5, '')::int, nullif($6, '')::int, case when $4 = 'sent' "
        "then timestamptz '2026-03-05 12:00Z' end) returning id::text",
        {org_, name, channel, status, days, sentCount});
  }
  std::string statusOf(const std::string& id) {
    // max makes this return one row even when the campaign no longer exists. Its null then becomes
    // 'gone', which is how the tests see a deletion.
    return value(
        "select coalesce(max(status), 'gone') from public.marketing_campaigns where id "
        "= $1::bigint",
        {id});
  }
  // Waits for the delete button because it is on the sheet for every status. For a sent campaign
  // the sheet opens only after its bookings have been read, so the tap alone is not enough.
  static void sheetOf(WidgetTester& t, const std::string& id) {
    tap(t, "campaign-" + id);
    t.pumpUntil([&] { return t.exists(keyed("campaign-delete")); }, "the sheet");
    t.pumpAndSettle();
  }
  // Deletes through the sheet, answering the question with the given button.
  static void deleteVia(WidgetTester& t, const std::string& answer) {
    tap(t, "campaign-delete");
    tap(t, answer);
  }
  // Waits for this exact text, since "Sending…" may still be showing before it.
  static void snackSays(WidgetTester& t, const std::string& text) {
    t.pumpUntil([&] { return t.snackBarText() == text; }, "the snack bar \"" + text + "\"");
    t.pump(std::chrono::seconds(10));  // it goes
    t.pumpAndSettle();
  }
  // Counts the send requests of this organization only, as text, because value() hands back a
  // string.
  std::string mails() {
    return value(
        "select count(*)::text from public.function_outbox where function_name = "
        "'send-marketing-campaign' and body->>'organization_id' = $1",
        {org_});
  }
};

// The postcard row sits in the same table as the e-mail campaigns, so an empty list here shows
// that the hub filters by channel.
TEST_F(CampaignsHubTest, EmptyHubShowsZerosWithoutPostcardRowsAndTheButtonOnEmailOnly) {
  campaign("Cards", "exported", "postcard");
  WidgetTester t({.size = {900, 900}});
  open(t);
  for (const char* figure : {"0 sent", "0 failed", "0 booked"})
    EXPECT_TRUE(t.exists(find::text(figure))) << figure;
  EXPECT_TRUE(t.exists(find::text("No campaigns yet")));
  EXPECT_FALSE(t.exists(find::text("Cards")));
  picture(t, "campaigns_hub_empty_light");

  EXPECT_TRUE(t.exists(keyed("campaigns-new")));
  t.tap(find::text("Postcards"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(keyed("campaigns-new")));
  t.tap(find::text("Email"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(keyed("campaigns-new")));
  tap(t, "campaigns-new");
  EXPECT_TRUE(t.exists(find::text("composer page")));
}

TEST_F(CampaignsHubTest, EachStatusHasItsLineAndItsActions) {
  // One row for each branch except a sent campaign, which the next test covers. Running without
  // days shows "?", Broken has no action besides delete, and Odd carries an unknown status that
  // must behave like a draft.
  const struct {
    const char* name;
    const char* status;
    const char* days;
    const char* sentCount;
    const char* line;
    std::vector<const char*> actions;
  } cases[] = {
      {"Draft one", "draft", "", "", "Draft — not sent yet", {"campaign-edit", "campaign-send"}},
      {"Running",
       "automated_active",
       "",
       "",
       "Automated — running every ? days · 0 sent so far",
       {"campaign-pause"}},
      {"Running 90",
       "automated_active",
       "90",
       "4",
       "Automated — running every 90 days · 4 sent so far",
       {"campaign-pause"}},
      {"Resting",
       "automated_paused",
       "",
       "3",
       "Automated — paused · 3 sent so far",
       {"campaign-resume"}},
      {"Broken", "failed", "", "", "Send failed", {}},
      {"Odd", "queued", "", "", "Draft — not sent yet", {"campaign-edit", "campaign-send"}},
  };
  std::vector<std::string> ids;
  // Keeps ids in the order of cases, so that ids[i] belongs to cases[i].
  for (const auto& c : cases)
    ids.push_back(campaign(c.name, c.status, "email", c.days, c.sentCount));
  WidgetTester t({.size = {900, 1200}});
  open(t);
  picture(t, "campaigns_hub_light");
  const char* all[] = {"campaign-edit", "campaign-send", "campaign-pause", "campaign-resume"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    // Looks inside the campaign's own tile, because Draft one and Odd share the same line and
    // either could satisfy a search of the whole page.
    EXPECT_TRUE(t.exists(find::descendant(keyed("campaign-" + ids[i]), find::text(c.line))));
    sheetOf(t, ids[i]);
    // Goes through all four keys and not just the expected ones, so a button too many fails as
    // well as a missing one.
    for (const char* key : all) {
      // string_view makes the search compare characters; two const char* would be compared by
      // address.
      const bool wanted =
          std::find(c.actions.begin(), c.actions.end(), std::string_view(key)) != c.actions.end();
      EXPECT_EQ(t.exists(keyed(key)), wanted) << key;
    }
    // Cancelling the question deletes nothing.
    deleteVia(t, "campaigns-confirm-cancel");
    EXPECT_EQ(statusOf(ids[i]), c.status);
  }
}

TEST_F(CampaignsHubTest, SendPauseAndDeleteGoThroughTheService) {
  // Gives the send one recipient, which is where "1 delivered, 0 failed" comes from further down.
  value(
      "insert into public.clients (organization_id, client_id, first_name, email) values "
      "($1::uuid, gen_random_uuid()::text, 'Ann', 'ann@mail.test') returning id::text",
      {org_});
  const auto draft = campaign("Spring", "draft");
  const auto running = campaign("Win back", "automated_active", "email", "60");
  // The member's hub lives in its own block and is gone before the owner signs in, so the owner
  // starts with a newly loaded screen.
  signInMember();
  {
    WidgetTester t({.size = {900, 900}});
    open(t);
    sheetOf(t, draft);
    tap(t, "campaign-send");
    EXPECT_TRUE(
        t.exists(find::text("This will email everyone currently matching \"Spring\"'s segment.")));
    tap(t, "campaigns-confirm-yes");
    snackSays(t, "Only admins can send campaigns.");
  }
  // The refusal has to come before anything is queued, so the message alone is not enough.
  EXPECT_EQ(mails(), "0");

  signInOwner();
  WidgetTester t({.size = {900, 900}});
  open(t);
  sheetOf(t, draft);
  tap(t, "campaign-send");
  // Answering no must leave both the status and the outbox untouched; the same draft is then sent
  // for real.
  tap(t, "campaigns-confirm-cancel");
  EXPECT_EQ(statusOf(draft), "draft");
  EXPECT_EQ(mails(), "0");
  sheetOf(t, draft);
  tap(t, "campaign-send");
  tap(t, "campaigns-confirm-yes");
  snackSays(t, "Campaign sent.");
  // The list is loaded again after the message appears, so the new line has to be waited for
  // separately.
  t.pumpUntil([&] { return t.exists(find::textContaining("1 delivered, 0 failed")); },
              "the sent line");
  EXPECT_EQ(statusOf(draft), "sent");
  EXPECT_EQ(mails(), "1");
  sheetOf(t, draft);
  // The line appears with a 0, which shows that the bookings were read; had that failed, it would
  // be missing.
  EXPECT_TRUE(t.exists(find::text("0 client(s) booked a new job after this send.")));
  deleteVia(t, "campaigns-confirm-yes");
  // Both conditions are needed: "Spring" is also absent while the spinner replaces the list, and
  // the other campaign's tile proves that the reload has finished.
  t.pumpUntil(
      [&] { return t.exists(keyed("campaign-" + running)) && !t.exists(find::text("Spring")); },
      "the list without it");
  EXPECT_EQ(statusOf(draft), "gone");

  sheetOf(t, running);
  tap(t, "campaign-pause");
  t.pumpUntil([&] { return t.exists(find::text("Automated — paused · 0 sent so far")); },
              "the paused line");
  EXPECT_EQ(statusOf(running), "automated_paused");
}

TEST_F(CampaignsHubTest, AFailedLoadShowsItsErrorAndRetryLoadsAgain) {
  campaign("Spring", "draft");
  // Set before the hub opens, so that its very first load fails. The database's own message,
  // "division by zero", has to reach the screen below the heading.
  failReads("marketing_campaigns", "organization_id");
  WidgetTester t({.size = {900, 700}});
  open(t);
  EXPECT_TRUE(t.exists(find::textContaining("Could not load campaigns.\n")));
  EXPECT_TRUE(t.exists(find::textContaining("division by zero")));
  // Reads are restored before the tap, so the retry can succeed and must replace the error with
  // the list.
  allowReads("marketing_campaigns");
  tap(t, "campaigns-retry");
  t.pumpUntil([&] { return t.exists(find::text("Spring")); }, "the list");
}

TEST_F(CampaignsHubTest, DarkPicture) {
  campaign("Spring", "draft");
  WidgetTester t({.size = {900, 700}});
  open(t, Brightness::dark);
  picture(t, "campaigns_hub_dark");
}

}  // namespace
}  // namespace app
