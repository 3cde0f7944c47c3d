// The time adjustments screen headless over requests held in memory: what each user sees with and
// without a session, the hours check, what a submission sends and shows, reviews, and a failed
// load with its retry.
#include "app/admin/time_adjustments_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/services/time_adjustments/time_adjustment_service.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Requests in memory; every call is recorded.
class FakeAdjustments : public TimeAdjustmentService {
 public:
  // Records the call before answering, so refused submissions are counted too. With no
  // submitAnswer it acts as a success and puts a pending row at the front, which the screen shows
  // only once it lists again.
  base::Future<std::optional<std::string>> submitSessionDurationChange(
      std::string jobId, std::int64_t newMs, std::int64_t oldMs, std::string reason,
      std::string sessionId) override {
    submitted.push_back({jobId, newMs, oldMs, reason, sessionId});
    if (!submitAnswer) {
      // The id grows with the list: the first row added to an empty list gets 50, which the
      // submission test relies on.
      rows.insert(rows.begin(), Json{{"id", 50 + static_cast<int>(rows.size())},
                                     {"delta_minutes", deltaMinutes(newMs, oldMs)},
                                     {"status", "pending"},
                                     {"reason", reason},
                                     {"created_at", "2026-12-16T06:30:00.000Z"}});
    }
    co_return submitAnswer;
  }
  // Counts the call before it can fail, so `lists` includes failed loads. The throw ends in the
  // catch of the screen's _load.
  base::Future<std::vector<Json>> listRequests() override {
    ++lists;
    if (listError) throw std::runtime_error(*listError);
    co_return rows;
  }
  // Records the decision but leaves `rows` as they are, so a request stays pending after approval
  // and its buttons can be pressed again.
  base::Future<std::optional<std::string>> reviewRequest(bool approve,
                                                         std::int64_t id) override {
    reviews.push_back(std::string(approve ? "approve " : "decline ") + std::to_string(id));
    co_return reviewAnswer;
  }

  // The defaulted comparison lets a test check all submissions, every argument included, in one
  // EXPECT_EQ.
  struct Submitted {
    std::string jobId;
    std::int64_t newMs, oldMs;
    std::string reason, sessionId;
    bool operator==(const Submitted&) const = default;
  };
  std::vector<Json> rows;
  // Each is empty for success. listError is thrown, while the other two are returned as the
  // refusal text.
  std::optional<std::string> listError, submitAnswer, reviewAnswer;
  int lists = 0;
  std::vector<Submitted> submitted;
  std::vector<std::string> reviews;
};

// Passing nullopt leaves the key out of the row altogether, rather than setting it to null, to
// exercise the card's fallbacks.
Json request(int id, std::optional<std::string> status, std::optional<int> delta = 12) {
  Json row{{"id", id}, {"reason", "forgot to stop"}, {"created_at", "2026-12-15T17:02:11+00:00"}};
  if (status) row["status"] = *status;
  if (delta) row["delta_minutes"] = *delta;
  return row;
}

// service_ belongs to the fixture and so outlives the tester each test makes, which matters
// because the screen holds only a pointer to it.
class TimeAdjustmentsScreenTest : public ::testing::Test {
 protected:
  // Gives a job id only along with a session, then settles so that the first load has finished and
  // the spinner is gone before a test looks.
  void open(WidgetTester& t, bool admin, std::optional<std::string> session = "s1",
            std::optional<std::int64_t> current = 7'920'000) {
    t.pumpWidget(App({.home = make<TimeAdjustmentsScreen>(
                          session, session ? std::optional<std::string>("JOB-9") : std::nullopt,
                          current, &service_, [admin] { return admin; })}));
    t.pumpAndSettle();
  }
  // Joins the texts inside the snack bar and gives "" when none is shown, so a missing bar fails a
  // comparison rather than a lookup.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  // Ten seconds outlasts the bar's four, and settling then finishes its exit. Without this the
  // next check could read the previous message.
  static void dismissSnack(WidgetTester& t) {
    t.pump(std::chrono::seconds(10));
    t.pumpAndSettle();
  }
  static std::string fieldText(WidgetTester& t, const char* key) {
    return t.props<EditableTextProps>(
                find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText")))
        .text;
  }

  FakeAdjustments service_;
};

// Runs the screen once per case with a fresh tester, so no state carries over from one role or
// session to the next.
TEST_F(TimeAdjustmentsScreenTest, TheFormFollowsTheSessionAndTheRole) {
  struct Case {
    std::string name;
    bool admin;
    std::optional<std::string> session;
    std::optional<std::int64_t> current;
    std::vector<std::string> shown, absent;
    std::string hours;
  };
  // The third case checks that a missing duration is not shown as zero. The last one uses an
  // administrator to show that the form depends on the session and not on the role.
  const std::vector<Case> cases{
      {"member with a session",
       false,
       "s1",
       7'920'000,
       {"Request change", "Current: 2.20 h",
        "Changes over the shop limit stay pending until an admin approves them.",
        "New duration (hours)", "Reason for change", "Submit adjustment", "Requests"},
       {"Adjust time", "Apply change", "Reason (optional)"},
       "2.20"},
      {"admin with a session",
       true,
       "s1",
       7'920'000,
       {"Adjust time", "Current: 2.20 h", "As an admin this applies now. A reason is optional.",
        "Reason (optional)", "Apply change"},
       {"Request change", "Submit adjustment"},
       "2.20"},
      {"session without a duration",
       false,
       "s1",
       std::nullopt,
       {"Request change", "Submit adjustment"},
       {"Current: 0.00 h"},
       ""},
      {"no session",
       true,
       std::nullopt,
       std::nullopt,
       {"Time adjustments", "Requests", "No time adjustment requests yet."},
       {"Adjust time", "Request change", "New duration (hours)"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester t;
    open(t, c.admin, c.session, c.current);
    for (const auto& text : c.shown) EXPECT_TRUE(t.exists(find::text(text))) << text;
    for (const auto& text : c.absent) EXPECT_FALSE(t.exists(find::text(text))) << text;
    // The hours field is read only when there is a session, since without one it must not exist at
    // all.
    if (c.session) EXPECT_EQ(fieldText(t, "time-adjust-hours"), c.hours);
    if (!c.session) EXPECT_FALSE(t.exists(find::byKey(ValueKey("time-adjust-hours"))));
  }
}

TEST_F(TimeAdjustmentsScreenTest, CardsShowTheirLinesAndOnlyAnAdminReviewsPendingOnes) {
  // One row for each status, plus a fifth with neither status nor change. That one must read "0
  // min change" with nothing after the dot.
  service_.rows = {request(1, "pending"), request(2, "approved", 30), request(3, "rejected"),
                   request(4, "auto_approved"), request(5, std::nullopt, std::nullopt)};
  for (bool admin : {true, false}) {
    SCOPED_TRACE(admin ? "admin" : "member");
    WidgetTester t;
    // Opened without a session, which shows that reviewing does not depend on the change form.
    open(t, admin, std::nullopt);
    EXPECT_TRUE(t.exists(find::text("12 min change \u00b7 pending")));
    EXPECT_TRUE(t.exists(find::text("30 min change \u00b7 approved")));
    EXPECT_TRUE(t.exists(find::text("0 min change \u00b7 ")));
    EXPECT_TRUE(t.exists(find::text("forgot to stop\n2026-12-15T17:02:11+00:00")));
    for (int id : {1, 2, 3, 4, 5}) {
      // Only row 1 is pending, so only it may have buttons, and only for the administrator. Both
      // keys are checked for all five ids.
      const bool buttons = admin && id == 1;
      EXPECT_EQ(t.exists(find::byKey(ValueKey("time-adjust-approve-" + std::to_string(id)))),
                buttons)
          << id;
      EXPECT_EQ(t.exists(find::byKey(ValueKey("time-adjust-decline-" + std::to_string(id)))),
                buttons)
          << id;
    }
  }
}

TEST_F(TimeAdjustmentsScreenTest, HoursThatAreNoDurationSendNothing) {
  WidgetTester t;
  open(t, false);
  // Covers different ways to fail: not a number, negative, too large for a double (1e999), finite
  // but too long in milliseconds (1e300), blank, trailing text, and the words nan and inf.
  for (const char* text : {"abc", "-1", "1e999", "1e300", "", "  ", "2.5h", "nan", "inf"}) {
    SCOPED_TRACE(text);
    t.enterText(find::byKey(ValueKey("time-adjust-hours")), text);
    t.tap(find::byKey(ValueKey("time-adjust-submit")));
    t.pumpAndSettle();
    EXPECT_EQ(snackText(t), "Enter a valid duration in hours.");
    // The field keeps what was typed and says why under itself.
    const auto& field = t.props<EditableTextProps>(find::byKey(ValueKey("time-adjust-hours")));
    EXPECT_EQ(field.text, text);
    EXPECT_EQ(field.decoration.errorText,
              std::optional<std::string>("Enter a valid duration in hours."));
    // Every input gives the same message, so an old bar left on screen would hide a missing new
    // one.
    dismissSnack(t);
  }
  // Checked after all the inputs, so a single one getting through to the service fails the test.
  EXPECT_TRUE(service_.submitted.empty());
}

TEST_F(TimeAdjustmentsScreenTest, ASubmissionSendsTheChangeAndShowsItsOutcome) {
  WidgetTester t;
  // Starts from 7,200,000 ms, or 2 hours. Changing it to 2.5 hours sends 9,000,000, a difference
  // of 30 minutes.
  open(t, false, "s1", 7'200'000);
  t.enterText(find::byKey(ValueKey("time-adjust-hours")), " 2.5 ");
  t.enterText(find::byKey(ValueKey("time-adjust-reason")), "  left late  ");
  t.tap(find::byKey(ValueKey("time-adjust-submit")));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Time adjustment submitted.");
  // The reason arrives trimmed and the hours are parsed despite their spaces, while the old
  // duration comes from the screen's argument and not from the field.
  EXPECT_EQ(service_.submitted, (std::vector<FakeAdjustments::Submitted>{
                                    {"JOB-9", 9'000'000, 7'200'000, "left late", "s1"}}));
  // The new row can only be seen through the reload after the submission, as the screen adds
  // nothing itself.
  EXPECT_TRUE(t.exists(find::text("30 min change \u00b7 pending")));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("time-adjust-approve-50"))));
  EXPECT_EQ(fieldText(t, "time-adjust-reason"), "");
  // The reason is emptied after success but the hours keep even their spaces.
  EXPECT_EQ(fieldText(t, "time-adjust-hours"), " 2.5 ");
  dismissSnack(t);

  // The hours left in the field are still valid, so this second press passes the check and reaches
  // the service, whose refusal must be shown word for word.
  service_.submitAnswer = "A reason is required for time changes.";
  t.tap(find::byKey(ValueKey("time-adjust-submit")));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "A reason is required for time changes.");
}

TEST_F(TimeAdjustmentsScreenTest, AnAdminsChangeIsReportedAsMadeAndAnUnknownDurationIsZero) {
  WidgetTester t;
  // No current duration, so the field starts empty and the old value must be sent as 0.
  open(t, true, "s1", std::nullopt);
  // Comes to 3,600,000.36 ms, which must be rounded to a whole number.
  t.enterText(find::byKey(ValueKey("time-adjust-hours")), "1.0000001");
  t.tap(find::byKey(ValueKey("time-adjust-submit")));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Time updated.");
  ASSERT_EQ(service_.submitted.size(), 1u);
  EXPECT_EQ(service_.submitted[0].newMs, 3'600'000);  // nearest whole millisecond
  EXPECT_EQ(service_.submitted[0].oldMs, 0);
}

TEST_F(TimeAdjustmentsScreenTest, ReviewsReloadOnSuccessAndShowARefusal) {
  service_.rows = {request(7, "pending")};
  WidgetTester t;
  open(t, true, std::nullopt);
  // Opening has already loaded the list, so later loads are counted from here.
  const int before = service_.lists;
  t.tap(find::byKey(ValueKey("time-adjust-approve-7")));
  t.pumpAndSettle();
  EXPECT_EQ(service_.lists, before + 1);
  // From here the service refuses. The decline button is still there because the fake left row 7
  // pending.
  service_.reviewAnswer = "Request already reviewed.";
  t.tap(find::byKey(ValueKey("time-adjust-decline-7")));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Request already reviewed.");
  // A refusal changed nothing, so it must not cause another load.
  EXPECT_EQ(service_.lists, before + 1);
  // Both presses reached the service with the right decision and id, the refused one included.
  EXPECT_EQ(service_.reviews, (std::vector<std::string>{"approve 7", "decline 7"}));
}

TEST_F(TimeAdjustmentsScreenTest, AFailedLoadShowsTheErrorAndRetries) {
  // Set before opening, so the very first load fails.
  service_.listError = "network down";
  WidgetTester t;
  open(t, false);
  EXPECT_TRUE(t.exists(find::textContaining("network down")));
  EXPECT_TRUE(t.exists(find::text("Request change")));  // the form stays usable
  // The retry finds the service working again, with a row that was not there before. The error
  // must give way to that card.
  service_.listError.reset();
  service_.rows = {request(3, "pending")};
  t.tap(find::byKey(ValueKey("time-adjustments-retry")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::textContaining("network down")));
  EXPECT_TRUE(t.exists(find::text("12 min change \u00b7 pending")));
}

// Checks the static formatter without building a screen; 9,000,000 / 3,600,000 is 2.5, and the
// second decimal is kept as a zero.
TEST(TimeAdjustmentsScreenHours, TwoDecimalsAndTheUnit) {
  EXPECT_EQ(TimeAdjustmentsScreen::formatMsToHours(7'920'000), "2.20 h");
  EXPECT_EQ(TimeAdjustmentsScreen::formatMsToHours(0), "0.00 h");
  EXPECT_EQ(TimeAdjustmentsScreen::formatMsToHours(9'000'000), "2.50 h");
}

}  // namespace
}  // namespace app
