// The online booking screen over the real booking service and the local backend, signed in as an
// organization's owner: settings typed before adding hours are still there to save, hours that
// close before they open are refused without a row, and a time zone the database does not know is
// refused with its message while the stored settings stay, as is a member's save.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "app/admin/booking_availability_screen.h"
#include "app/admin/booking_screen_test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::BackendEnv;
using supabase::testing::wait;
using namespace ui;

// Each test gets a freshly signed-up owner and an organization of its own, so row counts and null
// columns can be checked without regard to other tests. Edits go in through the widgets, while
// results are read back with direct SQL.
class BookingScreenBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = BackendEnv::fromEnvironment();
    // A skip, like a failed ASSERT below, leaves SetUp at once and the test body does not run, but
    // TearDown still does, possibly with no client adopted.
    if (!env_) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    client_ = supabase::SupabaseClient::create(env_->url, env_->anonKey);
    const std::string email = supabase::testing::uniqueEmail("booking-screen");
    ASSERT_TRUE(wait(client_->auth().signUp(email, "correct horse 1")).session);
    orgId_ = supabase::testing::organizationOwnedBy(*env_, email, "Booking Screen Org");
    SupaLoom::adopt(client_);
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = orgId_, .role = "owner"});
  }
  // The organization context and the adopted client are process-wide and would otherwise carry
  // over into the next test.
  void TearDown() override {
    AuthService::instance().setOrganizationContext(std::nullopt);
    SupaLoom::dispose();
  }

  Json orgRow() {
    return supabase::testing::sql(
        *env_, "select booking_timezone, booking_buffer_minutes from organizations where id = $1",
        {orgId_})[0];
  }
  // An aggregate without GROUP BY yields one row even when no rule matches, so taking row 0 is
  // valid and an empty table reads as "0".
  std::string ruleCount() {
    return supabase::testing::sql(
        *env_, "select count(*) as n from booking_availability_rules where organization_id = $1",
        {orgId_})[0]["n"];
  }

  // Only the time picker is replaced; the other actions stay empty and therefore reach the real
  // service. The organization context has to be set before this call.
  void open() {
    BookingAvailabilityActions real;
    // Each call consumes the next queued time, so times_ must hold one entry for every picker the
    // test opens; front() on an empty vector is undefined.
    real.pickTime = [this](BuildContext&, TimeOfDay) -> base::Future<std::optional<TimeOfDay>> {
      TimeOfDay next = times_.front();
      times_.erase(times_.begin());
      co_return next;
    };
    t_.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                       .home = make<BookingAvailabilityScreen>(real)}));
    t_.pumpUntil([&] { return !t_.exists(find::byKind("Progress")); }, "the screen's load");
  }
  void tap(const std::string& key) { ui_.tap(key); }
  void type(const std::string& key, const std::string& text) { ui_.type(key, text); }
  // Order matters: the first time answers "hours-opens" and the second "hours-closes", so {{17,
  // 0}, {8, 0}} means opening at 17:00 and closing at 8:00. The day is left at the dialog's
  // initial choice.
  void addHours(std::vector<TimeOfDay> times) {
    times_ = std::move(times);
    tap("booking-add-hours");
    tap("hours-opens");
    tap("hours-closes");
    tap("hours-add");
  }
  // Returns as soon as any message is showing, so an earlier one must be gone before waiting for
  // the next.
  std::string waitForSnack(const std::string& what) {
    t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, what);
    return t_.snackBarText();
  }
  std::string fieldText(const std::string& key) { return ui_.fieldText(key); }

  std::optional<BackendEnv> env_;
  std::shared_ptr<supabase::SupabaseClient> client_;
  std::string orgId_;
  std::vector<TimeOfDay> times_;
  WidgetTester t_{{.size = {1000, 2600}}};
  // Built from t_, so it must stay declared after it: members are initialized in declaration
  // order.
  testing::BookingScreenDriver ui_{t_};
};

TEST_F(BookingScreenBackendTest, SettingsTypedBeforeAddingHoursAreStillSaved) {
  open();
  type("booking-field-buffer", "25");
  addHours({{9, 0}, {12, 0}});
  // The new block on screen shows that the add has finished and the list has changed, which is the
  // moment when typed but unsaved text could be lost.
  t_.pumpUntil([&] { return t_.exists(find::text("Monday 9am – 12pm")); }, "the new block");
  EXPECT_EQ(fieldText("booking-field-buffer"), "25");
  tap("booking-save");
  EXPECT_EQ(waitForSnack("the save"), "Booking settings saved.");
  EXPECT_EQ(orgRow()["booking_buffer_minutes"], "25");
}

TEST_F(BookingScreenBackendTest, HoursClosingBeforeTheyOpenAddNothing) {
  open();
  addHours({{17, 0}, {8, 0}});
  EXPECT_NE(waitForSnack("the refusal").find("Closing time must be after opening time."),
            std::string::npos);
  EXPECT_EQ(ruleCount(), "0");
  EXPECT_TRUE(
      t_.exists(find::text("No hours set, so nothing is bookable. Add at least one block.")));
}

TEST_F(BookingScreenBackendTest, AnUnknownTimeZoneIsRefusedWithTheBackendsMessage) {
  open();
  // Storing a valid zone first gives the final check a known value to find unchanged after the
  // refusal.
  type("booking-field-timezone", "America/Chicago");
  tap("booking-save");
  EXPECT_EQ(waitForSnack("the first save"), "Booking settings saved.");
  // Lets the first save's message expire; otherwise the next wait would return "Booking settings
  // saved." immediately.
  t_.pump(std::chrono::seconds(5));
  t_.pumpAndSettle();

  type("booking-field-timezone", "Mars/Olympus");
  tap("booking-save");
  const std::string refusal = waitForSnack("the refusal");
  EXPECT_NE(refusal.find("Unknown time zone \"Mars/Olympus\""), std::string::npos) << refusal;
  EXPECT_EQ(fieldText("booking-field-timezone"), "Mars/Olympus") << "the edit stays";
  EXPECT_EQ(orgRow()["booking_timezone"], "America/Chicago");
}

TEST_F(BookingScreenBackendTest, AMembersSaveIsRefusedAndTheEditsStay) {
  auto member = wait(
      client_->auth().signUp(supabase::testing::uniqueEmail("booking-member"), "correct horse 1"));
  ASSERT_TRUE(member.session);
  supabase::testing::sql(*env_,
                         "insert into public.organization_members (organization_id, user_id, role) "
                         "values ($1, $2, 'member')",
                         {orgId_, member.session->user.id});
  // Replaces the owner context from SetUp so the app's role agrees with the membership row just
  // inserted.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = orgId_, .role = "member"});
  open();
  type("booking-field-buffer", "45");
  tap("booking-save");
  EXPECT_EQ(waitForSnack("the refusal"), "Only owners and admins can change booking settings.");
  EXPECT_EQ(fieldText("booking-field-buffer"), "45");
  // The column is still null because this test's organization has never had a buffer saved; a
  // write that got through would show 45.
  EXPECT_TRUE(orgRow()["booking_buffer_minutes"].is_null()) << "nothing written";
}

}  // namespace
}  // namespace app
