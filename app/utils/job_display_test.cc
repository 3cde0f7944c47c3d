/*
 * Checks the texts and the contact choice shown for a job, each from a table of inputs and wanted
 * results. Together the tables fix one reading of missing data: an absent, blank or "null" text
 * counts as not given, so the next fallback takes over. Nothing is shared between the tests but an
 * empty optional string.
 */
#include "app/utils/job_display.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/time.h"

namespace app {
namespace {

const std::optional<std::string> kNone = std::nullopt;

TEST(JobDisplayTest, ListTitleFallsBackToClientThenDate) {
  // The same day is given in microseconds and in milliseconds, and both must print as 3/7/2025.
  // The instants are built in local time, so the expected day holds in whatever zone the test
  // runs.
  const std::int64_t march7Micros =
      base::DateTime::local(2025, 3, 7, 14, 5).microsecondsSinceEpoch();
  const std::int64_t march7Millis = march7Micros / 1000;
  struct Case {
    std::optional<std::string> name;
    std::int64_t date;
    std::optional<std::string> title;
    std::string want;
  } cases[] = {
      {kNone, march7Micros, "  Fix pump ", "Fix pump"},
      {"Acme Plumbing", march7Micros, "null", "Acme Plumbing"},
      {" Acme Plumbing ", march7Millis, "   ", "Acme Plumbing"},
      {kNone, march7Micros, "null", "3/7/2025"},
      {"NULL", march7Millis, kNone, "3/7/2025"},
      {" ", base::DateTime::local(2025, 11, 23).microsecondsSinceEpoch(), "", "11/23/2025"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(jobListTitle(c.name, c.date, c.title), c.want) << c.title.value_or("<none>");
}

TEST(JobDisplayTest, ClientLabel) {
  EXPECT_EQ(jobClientLabel(kNone), "Unknown client");
  EXPECT_EQ(jobClientLabel(kNone, ""), "");
  EXPECT_EQ(jobClientLabel("null", "No client"), "No client");
  EXPECT_EQ(jobClientLabel("  Ann Lee  "), "Ann Lee");
}

TEST(JobDisplayTest, EstimatedHoursLabel) {
  const double inf = std::numeric_limits<double>::infinity();
  // Not-a-number and infinities give no text at all, and negative zero must lose its sign.
  const std::pair<std::optional<double>, const char*> cases[] = {
      {std::nullopt, ""}, {std::nan(""), ""}, {inf, ""},       {-inf, ""},
      {0.0, "0hrs"},      {-0.0, "0hrs"},     {3.0, "3hrs"},   {2.5, "2.5hrs"},
      {0.1, "0.1hrs"},    {1.25, "1.25hrs"},  {-2.0, "-2hrs"}, {40.0, "40hrs"},
  };
  for (const auto& [hours, want] : cases)
    EXPECT_EQ(jobEstimatedHoursLabel(hours), want) << hours.value_or(-99);
}

TEST(JobDisplayTest, ContactAction) {
  using enum JobContactAction;
  // Phone and email only matter once there is a client id.
  struct Case {
    std::optional<std::string> clientId;
    bool phone, email;
    JobContactAction want;
  } cases[] = {
      {"C1", false, true, reachClient}, {"C1", true, false, reachClient},
      {"C1", false, false, openClient}, {"  ", true, true, pickClient},
      {kNone, true, false, pickClient}, {"null", true, false, pickClient},
  };
  for (const auto& c : cases)
    EXPECT_EQ(jobContactAction(c.clientId, c.phone, c.email), c.want)
        << c.clientId.value_or("<none>") << c.phone << c.email;
}

}  // namespace
}  // namespace app
