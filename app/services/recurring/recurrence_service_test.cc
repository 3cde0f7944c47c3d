// The service's own arithmetic and its reading of answers, with the backend played by a local
// server: the preview window, the dates kept from an answer, and calls that must not be sent.
#include "app/services/recurring/recurrence_service.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/fake_backend_test.h"
#include "base/debug_log.h"
#include "platform/http/testing/local_server.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using http::testing::LocalServer;
using supabase::testing::wait;

// The result is compared as a local date, so whole calendar days count and not hours. The first
// three cases share a start and a pattern: with no end date the window closes after 2 x 6 weeks,
// an end date of 1 February cuts it short, and one of 1 June lies past the 84 days and changes
// nothing.
TEST(RecurrencePreviewWindow, IsIntervalTimesCountPeriodsOrTheEndDate) {
  // tzset makes the C library reread TZ. The zone must be one with clock changes, or the autumn
  // case could not tell calendar days from steps of 24 hours.
  setenv("TZ", "America/Chicago", 1);
  tzset();
  struct Case {
    RecurrenceFrequency frequency;
    std::int64_t interval, count;
    std::string start;
    std::optional<std::string> endsOn;
    std::string windowEnd;
  };
  const std::vector<Case> cases = {
      {RecurrenceFrequency::weekly, 2, 6, "2027-01-04", std::nullopt, "2027-03-29"},  // 84 days
      {RecurrenceFrequency::weekly, 2, 6, "2027-01-04", "2027-02-01", "2027-02-01"},
      {RecurrenceFrequency::weekly, 2, 6, "2027-01-04", "2027-06-01", "2027-03-29"},
      {RecurrenceFrequency::monthlyDay, 1, 12, "2027-01-04", std::nullopt, "2028-01-11"},  // 372
      {RecurrenceFrequency::monthlyWeekday, 1, 12, "2027-01-04", std::nullopt, "2028-01-11"},
      {RecurrenceFrequency::yearly, 1, 3, "2027-01-04", std::nullopt, "2030-01-06"},  // 1098
      {RecurrenceFrequency::daily, 3, 4, "2027-01-04", std::nullopt, "2027-01-16"},
      // Across the autumn clock change a day of 24 hours would end the window a day early.
      {RecurrenceFrequency::weekly, 2, 6, "2026-09-28", std::nullopt, "2026-12-21"},
  };
  for (const auto& c : cases) {
    RecurrencePreviewRequest r{.frequency = c.frequency,
                               .interval = c.interval,
                               .count = c.count,
                               .startsOn = base::DateTime::parse(c.start)};
    if (c.endsOn) r.endsOn = base::DateTime::parse(*c.endsOn);
    EXPECT_EQ(RecurrenceService::dateOnly(RecurrenceService::previewWindowEnd(r)), c.windowEnd)
        << c.start << " " << recurrenceFrequencyKey(c.frequency);
  }
  // The year is padded to four digits, and a time just before midnight stays on its own day.
  EXPECT_EQ(RecurrenceService::dateOnly(base::DateTime::local(27, 3, 5, 23, 59)), "0027-03-05");
}

// Answers each request with whatever status_ and answer_ hold at that moment, so a test sets them
// before its call and may change them between calls. Bodies are kept in order of arrival, which
// makes bodies_.back() the latest request.
class RecurrenceAnswersTest : public testing::FakeBackendTest {
 protected:
  void handle(SoupServerMessage* msg, const std::string&) override {
    bodies_.push_back(LocalServer::body(msg));
    LocalServer::respondJson(msg, status_, answer_);
  }

  std::string answer_ = "[]";
  int status_ = 200;
  std::vector<std::string> bodies_;
};

TEST_F(RecurrenceAnswersTest, PreviewKeepsTheFirstCountDatesAndSkipsWhatIsNoDate) {
  struct Case {
    std::string answer;
    std::int64_t count;
    std::vector<std::string> dates;
  };
  // Entries that are no date do not use up the count: in the second case "soon" and 7 are passed
  // over and 6 January still becomes the second of two. An object or null in place of the list
  // gives no dates.
  const std::vector<Case> cases = {
      {R"(["2027-01-04","2027-01-05","2027-01-06","2027-01-07","2027-01-08","2027-01-09",
           "2027-01-10","2027-01-11","2027-01-12","2027-01-13"])",
       6,
       {"2027-01-04", "2027-01-05", "2027-01-06", "2027-01-07", "2027-01-08", "2027-01-09"}},
      {R"(["2027-01-04","soon",7,"2027-01-06"])", 2, {"2027-01-04", "2027-01-06"}},
      {R"({"dates":["2027-01-04"]})", 6, {}},
      {"null", 6, {}},
  };
  for (const auto& c : cases) {
    answer_ = c.answer;
    const auto dates = wait(
        RecurrenceService::instance().previewDates({.frequency = RecurrenceFrequency::daily,
                                                    .count = c.count,
                                                    .startsOn = base::DateTime::parse("2027-01-04"),
                                                    .weekdays = {4, 1}}));
    std::vector<std::string> got;
    for (const auto& d : dates) got.push_back(RecurrenceService::dateOnly(d));
    EXPECT_EQ(got, c.dates) << c.answer;
  }
  // This is the last case's request, with a count of 6: daily at interval 1 runs 1 x 6 days from 4
  // January, hence the 10th. The weekdays went in as 4, 1 and must go out sorted.
  const auto sent = base::Json::parse(bodies_.back());
  EXPECT_EQ(paths_.back(), "/rest/v1/rpc/recurrence_dates");
  EXPECT_EQ(sent["p_weekdays"], base::Json({1, 4}));
  EXPECT_EQ(sent["p_starts_on"], "2027-01-04");
  EXPECT_EQ(sent["p_from"], "2027-01-04");
  EXPECT_EQ(sent["p_to"], "2027-01-10");
  EXPECT_TRUE(sent["p_month_day"].is_null());
}

// A server error must come back as an empty list or a zero and not as an exception, with one
// console line per call in the order of the calls. Only the prefix is compared, so the error text
// after it may vary.
TEST_F(RecurrenceAnswersTest, FailuresGiveNothingAndAreLoggedByOperation) {
  status_ = 500;
  answer_ = R"({"message":"boom"})";
  EXPECT_TRUE(wait(RecurrenceService::instance().previewDates({})).empty());
  EXPECT_EQ(wait(RecurrenceService::instance().generateVisits("r1")), 0);
  EXPECT_EQ(wait(RecurrenceService::instance().generateDueVisits()), 0);
  ASSERT_EQ(console_.size(), 3u);
  EXPECT_EQ(console_[0].rfind("RecurrenceService.previewDates: ", 0), 0u) << console_[0];
  EXPECT_EQ(console_[1].rfind("RecurrenceService.generateVisits: ", 0), 0u) << console_[1];
  EXPECT_EQ(console_[2].rfind("RecurrenceService.generateDueVisits: ", 0), 0u) << console_[2];
}

// A fractional count loses its fraction, so 4.9 reads as 4 and not 5. An answer without the
// expected key reads as 0.
TEST_F(RecurrenceAnswersTest, CountsAreReadTruncatedAndAbsentOnesAreZero) {
  status_ = 200;
  answer_ = R"({"created": 4.9})";
  EXPECT_EQ(wait(RecurrenceService::instance().generateVisits("r1")), 4);
  answer_ = R"({"other": 3})";
  EXPECT_EQ(wait(RecurrenceService::instance().end("r1", true)), 0);
  EXPECT_EQ(base::Json::parse(bodies_.back())["p_keep_scheduled"], true);
}

TEST_F(RecurrenceAnswersTest, WithoutAnOrganizationNothingIsSent) {
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(RecurrenceService::instance().generateDueVisits()), 0);
  EXPECT_TRUE(wait(RecurrenceService::instance().listForOrganization()).empty());
  // create throws where the two calls above return an empty result. The inner catch checks the
  // message and rethrows, so EXPECT_THROW still sees the exception and its type.
  EXPECT_THROW(
      {
        try {
          wait(RecurrenceService::instance().create({.title = "Mow"}));
        } catch (const std::logic_error& e) {
          EXPECT_STREQ(e.what(), "No organization context.");
          throw;
        }
      },
      std::logic_error);
  EXPECT_TRUE(paths_.empty());
}

// An empty object leaves no column to write, so the one request is the re-planning procedure,
// starting from today's local date with the 90 days of kHorizonDays.
TEST_F(RecurrenceAnswersTest, AnEmptyChangeWritesNothingButStillReplans) {
  answer_ = "null";
  wait(RecurrenceService::instance().update(base::Json::object(), "r1"));
  ASSERT_EQ(paths_.size(), 1u);
  EXPECT_EQ(paths_[0], "/rest/v1/rpc/reschedule_recurrence");
  const auto sent = base::Json::parse(bodies_[0]);
  EXPECT_EQ(sent["p_horizon_days"], 90);
  EXPECT_EQ(sent["p_from"], RecurrenceService::dateOnly(base::DateTime::now()));
}

}  // namespace
}  // namespace app
