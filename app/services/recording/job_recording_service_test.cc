// Unplanned jobs where no database or backend is reached: the refusals, and the texts the row is
// made of.
#include "app/services/recording/job_recording_service.h"

#include <gtest/gtest.h>

#include "app/services/identity/auth_service.h"
#include "app/services/recording/launcher_test_support.h"
#include "base/run_loop.h"

namespace app {
namespace {

using namespace ui;

// Only a RecordingStateError counts as a refusal. Another exception, such as a database error,
// escapes and fails the test instead of being compared as text.
std::string refusal(base::Future<void> f) {
  try {
    base::runUntil(f);
  } catch (const RecordingStateError& e) {
    return e.what();
  }
  return "no refusal";
}

// The context lives in a process-wide service, so TearDown clears it to keep one test's role out
// of the next.
class RecordingRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "technician"});
  }
  void TearDown() override { AuthService::instance().setOrganizationContext(std::nullopt); }
};

TEST_F(RecordingRightsTest, ATechnicianMayNeitherCreateNorAssign) {
  // The app's own instance can be used here because these refusals are thrown before the
  // organization lookup and the database context.
  auto& service = JobRecordingService::instance();
  EXPECT_FALSE(LonaroFieldStart::enabled());
  // The lambda turns a future of RecordedJob into the Future<void> that refusal() takes. It lives
  // until the end of the full expression, and refusal() has run the future to its end by then, so
  // the captures stay valid.
  EXPECT_EQ(refusal([&]() -> base::Future<void> {
              co_await service.createUnplannedJob(std::string("C1"));
            }()),
            "Your group does not have permission to create jobs.");
  EXPECT_EQ(refusal(service.assignClient("C1", "JOB001")),
            "Your group does not have permission to edit jobs.");
  // A missing client is named first, whatever the rights.
  EXPECT_EQ(refusal(service.assignClient("  ", "JOB001")), "Choose a client for this job.");
  EXPECT_EQ(refusal(service.assignClient("C1", "")), "Choose a client for this job.");

  // With the owner role only enabled() is checked, since a permitted create would go on to the
  // database.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "org-1", .role = "owner"});
  EXPECT_TRUE(LonaroFieldStart::enabled());
}

TEST_F(RecordingRightsTest, TheLauncherShowsThePermissionSnackBarAndOpensNothing) {
  // The direct launcher explains its refusal in a snack bar, while startTimer() returns silently
  // because enabled() is false.
  for (bool fieldStart : {false, true}) {
    WidgetTester t;
    testing::LauncherHarness screen;
    screen.open(t, fieldStart);
    t.tap(find::text("Start"));
    t.pumpAndSettle();
    EXPECT_EQ(
        t.exists(find::text("Editing jobs requires permission from an admin for your group.")),
        !fieldStart);  // the field start is simply not offered
    // The harness fills result on the direct path only; after a field start there is nothing to
    // dereference.
    if (!fieldStart) EXPECT_FALSE(base::runUntil(*screen.result));
    EXPECT_FALSE(screen.jobPage);
  }
}

TEST(UnplannedJobRowTest, RowAndTitleOfOneInstant) {
  // The odd 123 ms and 456 µs make a mix-up of milliseconds and microseconds visible, and 14:05
  // checks the 12-hour clock without a leading zero on the month or hour.
  const base::DateTime now = base::DateTime::local(2025, 3, 7, 14, 5, 9, 123, 456);
  const std::string title = unplannedJobTitle(now);
  EXPECT_EQ(title, "Unplanned · 3/7 2:05 PM");

  // The padded id must come out trimmed, and the empty one must switch the note to the timer's.
  struct Case {
    std::string client, wantClient, wantNote;
  } cases[] = {{"  C-7 ", "C-7", "Created via Record Job"}, {"", "", "Started from the timer"}};
  for (const auto& c : cases) {
    const sqlite::Row row = unplannedLocalJobRow(c.client, "JOB004", now, "org-1", title);
    EXPECT_EQ(row["job_id"], sqlite::Value("JOB004"));
    EXPECT_EQ(row["client_id"], sqlite::Value(c.wantClient));
    EXPECT_EQ(row["dispatcher_notes"], sqlite::Value(c.wantNote));
    EXPECT_EQ(row["title"], sqlite::Value(title));
    EXPECT_EQ(row["description"], sqlite::Value(""));
    EXPECT_EQ(row["status"], sqlite::Value("in_progress"));
    EXPECT_EQ(row["job_type"], sqlite::Value("General"));
    EXPECT_EQ(row["scheduled_date"], sqlite::Value(now.microsecondsSinceEpoch()));
    EXPECT_EQ(row["created_at"], sqlite::Value(now.millisecondsSinceEpoch()));
    EXPECT_EQ(row["updated_at"], row["created_at"]);
    EXPECT_EQ(row["organization_id"], sqlite::Value("org-1"));
    EXPECT_EQ(row["homeowner_verification"], sqlite::Value(0));
    EXPECT_EQ(row["synced"], sqlite::Value(0));
    // These columns must be null, unlike description, which is an empty string.
    for (const char* empty : {"estimated_hours", "notes", "access_notes"})
      EXPECT_TRUE(row[empty].isNull()) << empty;
  }
}

}  // namespace
}  // namespace app
