// The change request screens headless against the local backend: the list's filter, counts and
// refresh keys, the raise sheet with its photos, and the detail's decisions for owners only.
#include <gtest/gtest.h>

#include <string>

#include "app/manufacturing/ecr_list_screen.h"
#include "app/services/engineering/ecr_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/testing/sample_images.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using supabase::testing::wait;
using namespace ui;

// Each control is found by its key, so a test still finds it when its label changes.
Finder keyNamed(const std::string& key) { return find::byKey(ValueKey(key)); }

class EcrScreensTest : public app::testing::OwnerBackendTest {
 protected:
  EcrScreensTest() : OwnerBackendTest({.tag = "ecr-screens", .organization = "Request Co"}) {}

  // The request is created through the service. Any status other than open is then written
  // straight into the table, so a test gets a decided request without going through the dialogs.
  // The id returned is the one the detail route takes.
  std::int64_t newRequest(const std::string& title, const std::string& status) {
    const auto r = wait(EcrService::instance().create({.title = title}));
    if (status != "open")
      sql("update public.engineering_change_requests set status = $2 where id = $1::bigint",
          {std::to_string(r.id), status});
    return r.id;
  }
  // The screens read from the backend asynchronously, so a test pumps until the finder matches;
  // the finder's description labels the wait.
  void until(app::testing::RouterHarness& h, const Finder& f) {
    h.t.pumpUntil([&] { return h.t.exists(f); }, f.description);
  }
};

TEST_F(EcrScreensTest, TheListFiltersOpenRequestsAndCountsThemAll) {
  {
    app::testing::RouterHarness h;
    h.go("/engineering-change-requests");
    until(h, find::text("No change requests yet."));
    // With no requests at all the filter must not change the message. The other text is for a list
    // whose requests are all decided.
    h.tapKey("ecr-filter");
    EXPECT_TRUE(h.shows("No change requests yet."));
  }
  // Each status doubles as the title, so looking for the text "closed" below tells whether that
  // row is shown.
  for (const char* status : {"closed", "rejected", "converted"}) newRequest(status, status);
  {
    app::testing::RouterHarness h;
    h.go("/engineering-change-requests");
    until(h, find::text("Nothing open. Tap the filter to see closed ones."));
  }
  newRequest("Hinge rubs", "open");
  newRequest("Wrong washer", "under_review");
  app::testing::RouterHarness h;
  h.go("/engineering-change-requests");
  until(h, keyNamed("ecr-count"));
  // Open and under_review both count as open: two of those plus the three decided ones give 2 of
  // 5. The count stays the same when the filter is tapped.
  EXPECT_TRUE(h.shows("2 open of 5"));
  EXPECT_TRUE(h.shows("Hinge rubs"));
  EXPECT_FALSE(h.shows("closed"));
  h.tapKey("ecr-filter");
  EXPECT_TRUE(h.shows("2 open of 5"));
  EXPECT_TRUE(h.shows("closed"));
  EXPECT_TRUE(h.t.exists(find::textContaining("Became a change order")));
}

// F5 and Ctrl+R read the list again without a click on it first, also after a read that
// replaced the list.
TEST_F(EcrScreensTest, TheRefreshKeysReadTheListAgain) {
  newRequest("Hinge rubs", "open");
  app::testing::RouterHarness h;
  h.go("/engineering-change-requests");
  until(h, keyNamed("ecr-count"));
  EXPECT_TRUE(h.shows("1 open of 1"));
  const struct {
    const char* title;
    bool control;
    const char* count;
  } presses[] = {{"Wrong washer", false, "2 open of 2"}, {"Loose bolt", true, "3 open of 3"}};
  for (const auto& press : presses) {
    // The row is added behind the screen's back, so the count can only move from 1 to 2 and then
    // to 3 if the key causes a new read.
    newRequest(press.title, "open");
    EXPECT_EQ(h.t.sendKey(press.control ? LogicalKey::keyR : LogicalKey::f5, false, press.control),
              KeyEventResult::handled)
        << press.title;
    until(h, find::text(press.count));
    EXPECT_TRUE(h.shows(press.title));
  }
}

TEST_F(EcrScreensTest, TheSheetRefusesABlankTitleAndUploadsThePhotosLeft) {
  int picks = 0;
  // Picks are numbered as they come, so the three taps below give cam1.PNG, lib2.PNG and lib3.PNG.
  const EcrPhotoPicker picker = [&picks](bool camera) -> base::Future<std::optional<PendingEcrPhoto>> {
    const auto& png = ui::testing::onePixelPng();
    ++picks;
    co_return PendingEcrPhoto{std::string(png.begin(), png.end()),
                              (camera ? "cam" : "lib") + std::to_string(picks) + ".PNG"};
  };
  app::testing::RouterHarness h;
  // The screen is set as home directly because its constructor is where the picker goes in; a
  // route path has no place for one.
  h.t.pumpWidget(App({.home = std::make_shared<EcrListScreen>(picker)}));
  h.t.pumpUntil([&] { return h.t.exists(find::text("No change requests yet.")); }, "the list");
  h.tapKey("ecr-raise");
  until(h, keyNamed("ecr-title"));
  // The title is still blank, so the tap must be refused with the sheet left open: the steps after
  // it go on using its buttons.
  h.tapKey("ecr-submit");
  EXPECT_EQ(h.t.snackBarText(), "Give it a short title.");

  for (const char* button : {"ecr-photo", "ecr-choose", "ecr-choose"}) h.tapKey(button);
  until(h, keyNamed("ecr-pending-2"));
  // Pending photos are numbered from 0, so this drops lib2.PNG. The one after it moves down to 1,
  // which is why key 2 must be gone.
  h.tapKey("ecr-pending-remove-1");
  EXPECT_FALSE(h.t.exists(keyNamed("ecr-pending-2")));
  // The spaces around both values are there to be trimmed; the row read back must hold them
  // without.
  h.type("ecr-title", "  Bracket holes 4mm out ");
  h.type("ecr-part", " BR-7 ");
  h.waitOutSnackBar();
  h.tapKey("ecr-submit");
  h.t.pumpUntil([&] { return !h.t.exists(keyNamed("ecr-title")); }, "the sheet to close");
  until(h, keyNamed("ecr-count"));
  EXPECT_TRUE(h.shows("1 open of 1"));
  // The left join keeps a request without photos as a row with count 0, so lost photos show as a
  // wrong count and not as a missing row. The last four characters of each url show that .PNG was
  // stored in lower case. The reason was never touched in the sheet, so it shows the default.
  const auto rows = sql(
      "select r.title, r.part_number, r.reason, count(p.id)::text as photos, "
      "string_agg(right(p.url, 4), ',' order by p.id) as ends from "
      "public.engineering_change_requests r left join public.engineering_change_request_photos p "
      "on p.ecr_id = r.id where r.organization_id = $1::uuid group by r.id",
      {org_});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("title"), "Bracket holes 4mm out");
  EXPECT_EQ(rows[0].at("part_number"), "BR-7");
  EXPECT_EQ(rows[0].at("reason"), "does_not_fit");
  EXPECT_EQ(rows[0].at("photos"), "2");
  EXPECT_EQ(rows[0].at("ends"), ".png,.png");
}

TEST_F(EcrScreensTest, OnlyOwnersAndAdminsDecideOpenRequests) {
  const std::int64_t open = newRequest("Guard too short", "open");
  const std::int64_t closed = newRequest("Old one", "closed");
  // The id is kept to compare with the bom_id of the change order raised at the end.
  const std::string bom = value(
      "insert into public.assembly_boms (organization_id, name, is_active) values ($1::uuid, "
      "'Tipper', true) returning id::text",
      {org_});
  struct Case {
    std::int64_t id;
    const char* role;
    bool buttons;
  } cases[] = {{open, "owner", true}, {closed, "owner", false}, {open, "member", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " " + std::to_string(c.id));
    // The role is set before the harness exists, so the screen is built and loaded under it.
    actAs(c.role);
    app::testing::RouterHarness h;
    h.go("/engineering-change-requests/" + std::to_string(c.id));
    // Waiting for a label of the loaded detail matters most for the two cases without buttons:
    // they would also be absent while the request is still loading.
    until(h, find::text("Raised"));
    EXPECT_EQ(h.t.exists(keyNamed("ecr-promote")), c.buttons);
    EXPECT_EQ(h.t.exists(keyNamed("ecr-reject")), c.buttons);
  }

  // The loop ended as a member, who has no promote button.
  actAs("owner");
  app::testing::RouterHarness h;
  h.go("/engineering-change-requests/" + std::to_string(open));
  until(h, keyNamed("ecr-promote"));
  h.tapKey("ecr-promote");
  until(h, keyNamed("ecr-promote-bom"));
  h.tapKey("ecr-promote-bom");
  // The name can match more than once while the menu is open, so the last match is taken.
  h.t.tap(find::text("Tipper (rev A)").last());
  h.settle();
  h.tapKey("ecr-dialog-save");
  // Any message ends this wait, a failure too; the next check tells them apart and prints the
  // text.
  h.t.pumpUntil([&] { return !h.t.snackBarText().empty(); }, "the promotion");
  EXPECT_NE(h.t.snackBarText().find(" raised from "), std::string::npos) << h.t.snackBarText();
  until(h, find::text("Became"));
  EXPECT_FALSE(h.t.exists(keyNamed("ecr-promote")));
  EXPECT_EQ(value("select bom_id::text from public.engineering_change_orders where ecr_id = "
                  "$1::bigint",
                  {std::to_string(open)}),
            bom);

  // No request has id 0, so the detail has to settle on its message and not keep loading.
  h.go("/engineering-change-requests/0");
  until(h, find::text("Not found."));
}

}  // namespace
}  // namespace app
