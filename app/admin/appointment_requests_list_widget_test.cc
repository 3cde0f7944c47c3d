// The appointment requests inbox headless over stand-ins of the booking service: what a card says,
// a conversion (once, however often it is chosen while running), the status entries, and a list
// that cannot be read.
#include "app/admin/appointment_requests_list_widget.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using base::Json;
using namespace ui;

// Each row is checked for its title and its lines in order. The second row mixes an empty string,
// a null and an unreadable time, which must all vanish; the third has no status and still gets a
// bare status line.
TEST(AppointmentCardTest, TitleAndLines) {
  struct Case {
    Json row;
    std::string title;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{{"id", 1},
        {"customer_name", "Ann Lee"},
        {"service_requested", "Oil change"},
        {"preferred_date", "2027-03-10"},
        {"customer_phone", "555-0100"},
        {"customer_email", "ann@example.com"},
        {"preferred_time_notes", "morning"},
        {"notes", "Gate code"},
        {"job_id", 55},
        {"status", "scheduled"}},
       "Ann Lee · Oil change · 2027-03-10",
       {"555-0100", "ann@example.com", "morning", "Gate code", "Job #55", "Status: scheduled"}},
      {{{"id", 2},
        {"customer_name", ""},
        {"service_requested", nullptr},
        {"status", "declined"},
        {"created_at", "not a time"}},
       "Flexible date",
       {"Status: declined"}},
      {{{"id", 3}, {"service_requested", "Tune-up"}}, "Tune-up · Flexible date", {"Status: "}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(appointmentTitle(c.row), c.title) << c.row.dump();
    EXPECT_EQ(appointmentLines(c.row), c.lines) << c.row.dump();
  }
  // A creation time that reads shows before the status.
  const auto lines = appointmentLines({{"created_at", "2027-03-10T15:30:00Z"}, {"status", "x"}});
  // The size is asserted first because the next line indexes into the vector. Only the year is
  // looked for, so the test does not depend on how the time is formatted.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("2027"), std::string::npos);
}

class AppointmentInboxTest : public ::testing::Test {
 protected:
  std::vector<Json> rows_ = {
      {{"id", 11}, {"customer_name", "Ann Lee"}, {"status", "pending"}},
      {{"id", 12}, {"customer_name", "Bo Park"}, {"status", "declined"}, {"job_id", 90}}};
  std::function<base::Future<AppointmentConversionResult>(Json)> convert_ =
      [](Json) -> base::Future<AppointmentConversionResult> {
    co_return AppointmentConversionResult{.jobId = 77, .jobNumber = "JOB041"};
  };
  bool failLoad_ = false;
  int loads_ = 0;
  std::vector<std::string> statuses_;
  std::vector<Json> converted_;

  void open() {
    AppointmentRequestsActions actions{
        .list = [this]() -> base::Future<std::vector<Json>> {
          // Counted before the throw, so failed reads are included in loads_.
          ++loads_;
          if (failLoad_) throw std::runtime_error("connection refused");
          co_return rows_;
        },
        .setStatus = [this](std::int64_t id, std::string status) -> base::Future<void> {
          statuses_.push_back(std::to_string(id) + ":" + status);
          co_return;
        },
        .convert =
            [this](Json row) {
              // The row is recorded before the call is passed on, so a conversion that fails or
              // stays pending is still counted.
              converted_.push_back(row);
              return convert_(std::move(row));
            }};
    t_.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                       .home = make<AppointmentRequestsListWidget>(std::move(actions))}));
    t_.pumpAndSettle();
  }
  // Goes through the real menu: the first settle lets it open, the second lets the chosen action
  // and its reload finish.
  void choose(int id, const std::string& entry) {
    t_.tap(find::byKey(ValueKey("appointment-menu-" + std::to_string(id))));
    t_.pumpAndSettle();
    t_.tap(find::text(entry));
    t_.pumpAndSettle();
  }
  bool shows(const std::string& text) { return t_.exists(find::text(text)); }

  WidgetTester t_{{.size = {1000, 900}}};
};

TEST_F(AppointmentInboxTest, EveryRequestWithItsStatus) {
  open();
  EXPECT_TRUE(shows("Appointment requests"));
  EXPECT_TRUE(shows("Ann Lee · Flexible date"));
  EXPECT_TRUE(shows("Status: declined"));
  EXPECT_TRUE(shows("Job #90"));
  rows_.clear();
  open();
  EXPECT_TRUE(shows("No appointment requests yet."));
}

// Twelve cards are meant to overflow the 900-high window, so the last menu has to be scrolled to
// before it can be tapped.
TEST_F(AppointmentInboxTest, ALongListScrollsToItsLastRequest) {
  rows_.clear();
  for (int id = 1; id <= 12; ++id)
    rows_.push_back(
        {{"id", id}, {"customer_name", "Customer " + std::to_string(id)}, {"status", "pending"}});
  open();
  const Finder last = find::byKey(ValueKey("appointment-menu-12"));
  t_.ensureVisible(last);
  t_.tap(last);
  t_.pumpAndSettle();
  EXPECT_TRUE(shows("Mark scheduled"));
}

TEST_F(AppointmentInboxTest, AListThatCannotBeReadOffersRetry) {
  failLoad_ = true;
  open();
  EXPECT_TRUE(t_.exists(find::textContaining("connection refused")));
  failLoad_ = false;
  t_.tap(find::byKey(ValueKey("appointments-retry")));
  t_.pumpAndSettle();
  EXPECT_TRUE(shows("Ann Lee · Flexible date"));
  // One failed read at opening and one good read from the retry button.
  EXPECT_EQ(loads_, 2);
}

// The ids arrive as numbers and the menu labels as status values, so "Decline" on request 11 is
// recorded as "11:declined".
TEST_F(AppointmentInboxTest, StatusEntriesSetTheStatusAndReload) {
  open();
  choose(11, "Decline");
  choose(12, "Completed");
  choose(11, "Mark scheduled");
  EXPECT_EQ(statuses_, (std::vector<std::string>{"11:declined", "12:completed", "11:scheduled"}));
  // One read at opening and one after each of the three changes.
  EXPECT_EQ(loads_, 4);
  EXPECT_TRUE(converted_.empty());
}

TEST_F(AppointmentInboxTest, AConversionSaysWhichJobAndOffersToOpenIt) {
  open();
  choose(11, "Convert → client + job");
  ASSERT_EQ(converted_.size(), 1u);
  EXPECT_EQ(converted_[0]["id"], 11);
  EXPECT_TRUE(shows("Scheduled job JOB041"));
  EXPECT_TRUE(shows("Open"));
  // The second read is the reload that follows a successful conversion.
  EXPECT_EQ(loads_, 2);
  // The message stays until dismissed.
  t_.pump(std::chrono::seconds(30));
  t_.pumpAndSettle();
  EXPECT_TRUE(shows("Scheduled job JOB041"));
}

// With no jobNumber in the result, the message falls back on the id, so 90 shows as "#90".
TEST_F(AppointmentInboxTest, ARequestWithItsJobAlreadyNamesItByNumber) {
  convert_ = [](Json) -> base::Future<AppointmentConversionResult> {
    co_return AppointmentConversionResult{.jobId = 90};
  };
  open();
  choose(12, "Convert → client + job");
  EXPECT_TRUE(shows("Scheduled job #90"));
}

// The completer keeps the first conversion unfinished while two more are chosen. Both are dropped,
// including the one for request 12, since the guard covers the screen and not a single row.
TEST_F(AppointmentInboxTest, ADoubleConvertRunsOnce) {
  auto pending = std::make_shared<base::Completer<AppointmentConversionResult>>();
  convert_ = [pending](Json) { return pending->future(); };
  open();
  choose(11, "Convert → client + job");
  choose(11, "Convert → client + job");
  choose(12, "Convert → client + job");
  EXPECT_EQ(converted_.size(), 1u);
  // Completing the future lets the waiting coroutine resume, clear its guard and show the message
  // for the first conversion.
  pending->complete(AppointmentConversionResult{.jobId = 77, .jobNumber = "JOB041"});
  t_.pumpAndSettle();
  EXPECT_TRUE(shows("Scheduled job JOB041"));
  // Once it is done, another conversion may start.
  convert_ = [](Json) -> base::Future<AppointmentConversionResult> {
    co_return AppointmentConversionResult{.jobId = 78, .jobNumber = "JOB042"};
  };
  choose(12, "Convert → client + job");
  EXPECT_EQ(converted_.size(), 2u);
}

// A failure must give its reason and leave the list as it was.
TEST_F(AppointmentInboxTest, AFailedConversionSaysWhy) {
  convert_ = [](Json) -> base::Future<AppointmentConversionResult> {
    throw std::runtime_error("Client not found.");
  };
  open();
  choose(11, "Convert → client + job");
  EXPECT_EQ(t_.snackBarText(), "Could not convert booking: Client not found.");
  EXPECT_TRUE(shows("Ann Lee · Flexible date"));
  // Still the opening read alone, because a failed conversion returns before the reload.
  EXPECT_EQ(loads_, 1);
}

}  // namespace
}  // namespace app
