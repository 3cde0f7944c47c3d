/*
 * Checks the job sheet's value helpers directly, with no screen or database behind them. Expected
 * messages are spelled out in full, so a change of wording fails here too.
 */
#include "app/jobs/job_sheet_values.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(JobSheetValues, JobIdCheck) {
  struct Case {
    std::string text;
    // None means the text is accepted.
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"JOB-007", std::nullopt},
      {"a_1", std::nullopt},
      {"  JOB7  ", std::nullopt},
      {"JOB 007", "Letters, numbers, _ or - only"},
      {"JOB#7", "Letters, numbers, _ or - only"},
      {std::string(40, 'A'), std::nullopt},
      {std::string(41, 'A'), "Too long"},
      {"   ", "Required"},
      {"", "Required"},
  };
  // The text is printed in quotes so that the blank and the empty case can be told apart in a
  // failure.
  for (const auto& c : cases) EXPECT_EQ(validateJobId(c.text), c.error) << '"' << c.text << '"';
}

TEST(JobSheetValues, StoredValues) {
  // The same moment stored in milliseconds and in microseconds.
  const auto ms = scheduledDateFromStored(sqlite::Value(1'700'000'000'000LL));
  const auto us = scheduledDateFromStored(sqlite::Value(1'700'000'000'000'000LL));
  ASSERT_TRUE(ms && us);
  EXPECT_EQ(*ms, *us);
  EXPECT_EQ(ms->millisecondsSinceEpoch(), 1'700'000'000'000LL);
  // The same digits as text are refused: the type decides, not the content.
  EXPECT_FALSE(scheduledDateFromStored(sqlite::Value("1700000000000")));
  EXPECT_FALSE(scheduledDateFromStored(sqlite::Value()));

  struct Flag {
    sqlite::Value stored;
    bool current, expected;
  };
  // The stored 2 turns a current true into false, which shows that a number other than 1 means
  // off; the null rows return whatever `current` was.
  for (const auto& f : std::vector<Flag>{{sqlite::Value(1), false, true},
                                         {sqlite::Value(0), true, false},
                                         {sqlite::Value(2), true, false},
                                         {sqlite::Value(), true, true},
                                         {sqlite::Value(), false, false}})
    EXPECT_EQ(homeownerVerificationFromStored(f.stored, f.current), f.expected);

  EXPECT_EQ(parseEstimatedHours(" 2.5 "), 2.5);
  EXPECT_EQ(parseEstimatedHours("abc"), std::nullopt);
  EXPECT_EQ(parseEstimatedHours(""), std::nullopt);
  // A number followed by other characters is refused whole, not cut down to 2.5.
  EXPECT_EQ(parseEstimatedHours("2.5h"), std::nullopt);
}

TEST(JobSheetValues, StatusLabels) {
  std::vector<std::string> labels;
  for (const auto& s : jobSheetStatuses()) labels.push_back(jobStatusLabel(s));
  EXPECT_EQ(labels, (std::vector<std::string>{"Estimate", "Quote", "Pending", "Accepted",
                                              "In progress", "Complete"}));
  // A status outside the list still gets a label; its underscore stays.
  EXPECT_EQ(jobStatusLabel("on_hold"), "On_hold");
}

TEST(JobSheetValues, SaveFailureMessages) {
  // The parameter is generic so that make_exception_ptr keeps the error's own type; passed as a
  // std::exception it would be sliced and miss the JobSheetUserError branch.
  auto message = [](auto error) {
    return saveFailureMessage(std::make_exception_ptr(error), "JOB9");
  };
  EXPECT_EQ(message(JobSheetUserError("Sign in first.")), "Sign in first.");
  EXPECT_EQ(message(std::runtime_error("violates uq_jobs_org_job_id")),
            "Job ID \"JOB9\" is already in use. Choose another ID.");
  // Has no constraint name, so it is the capitalised "Duplicate" that must be recognised.
  EXPECT_EQ(message(std::runtime_error("UNIQUE constraint: Duplicate key")),
            "Job ID \"JOB9\" is already in use. Choose another ID.");
  EXPECT_EQ(message(std::runtime_error("disk I/O error")), "Failed to save job: disk I/O error");
  EXPECT_EQ(jobIdInUseText("JOB9"),
            "Job ID \"JOB9\" is already in use. Choose another or tap refresh.");
}

TEST(JobSheetValues, ScheduledDateText) {
  // Single-digit day, hour and month name fix the format: no padding on the day or hour, but 5
  // minutes shown as "05".
  EXPECT_EQ(scheduledDateText(base::DateTime::local(2026, 3, 3, 9, 5)),
            "Tue, Mar 3, 2026  \u00b7  9:05 AM");
}

}  // namespace
}  // namespace app
