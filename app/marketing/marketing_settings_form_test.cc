/*
 * Calls the static functions of MarketingSettingsForm directly, with no widgets and no backend.
 * The tables pair typed text or a stored config with the expected result, and most rows sit on an
 * edge: out of range, unreadable, duplicated or empty input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/marketing/marketing_settings_screen.h"

namespace app {
namespace {

using base::Json;
using Form = MarketingSettingsForm;

// A number counts if the whole text is one: "1e9" and "3.5" are refused, not cut short. The twenty
// nines exceed 64 bits and give nothing instead of the largest value.
TEST(MarketingSettingsForm, WholeNumbers) {
  const struct {
    const char* text;
    std::optional<std::int64_t> want;
  } cases[] = {{" 200 ", 200},
               {"-5", -5},
               {"+7", 7},
               {"two", std::nullopt},
               {"", std::nullopt},
               {"1e9", std::nullopt},
               {"3.5", std::nullopt},
               {"--3", std::nullopt},
               {"99999999999999999999", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(Form::wholeNumber(c.text), c.want) << c.text;
}

TEST(MarketingSettingsForm, MonthsAndServices) {
  // 13 is out of range, x is no number and the second 4 is merged; the rest comes back sorted.
  EXPECT_EQ(Form::months("10, 4 4 13 x 3"), (std::vector<int>{3, 4, 10}));
  EXPECT_EQ(Form::months("spring"), (std::vector<int>{3, 4, 9, 10}));
  EXPECT_EQ(Form::months(",,0\t12\n1"), (std::vector<int>{1, 12}));
  EXPECT_EQ(Form::services("Tune-up; Install\nRepair,"),
            (std::vector<std::string>{"Tune-up", "Install", "Repair"}));
  EXPECT_EQ(Form::services(" ;\r\n, "), std::vector<std::string>{});
  EXPECT_TRUE(Form::hasTiming("win_back_sms"));
  EXPECT_FALSE(Form::hasTiming("invoice_overdue_sms"));
}

// A readable "0" is clamped up to 1, while the unreadable "soon" takes the fallback 3.
// "review_ask" has no timing, so its config comes back unchanged.
TEST(MarketingSettingsForm, TimingIsClampedAndKeepsOtherKeys) {
  const Json base = {{"template", "Hi"}};
  const struct {
    const char* key;
    Form::Timing typed;
    Json want;
  } cases[] = {
      {"estimate_followup", {"0", "", ""}, {{"template", "Hi"}, {"delay_days", 1}}},
      {"estimate_followup", {"soon", "", ""}, {{"template", "Hi"}, {"delay_days", 3}}},
      {"stale_lead_nudge", {" 400 ", "", ""}, {{"template", "Hi"}, {"delay_days", 365}}},
      {"stale_lead_nudge", {"x", "", ""}, {{"template", "Hi"}, {"delay_days", 3}}},
      {"win_back_sms", {"3", "", ""}, {{"template", "Hi"}, {"days_since_last_job", 7}}},
      {"win_back_sms", {"1000", "", ""}, {{"template", "Hi"}, {"days_since_last_job", 730}}},
      {"win_back_sms", {"1e9", "", ""}, {{"template", "Hi"}, {"days_since_last_job", 90}}},
      {"seasonal_sms",
       {"", "10, 4 4 13 x 3", "5"},
       {{"template", "Hi"}, {"months", {3, 4, 10}}, {"days_since_last_job", 7}}},
      {"seasonal_sms",
       {"", "abc", "none"},
       {{"template", "Hi"}, {"months", {3, 4, 9, 10}}, {"days_since_last_job", 60}}},
      {"review_ask", {"9", "1", "9"}, {{"template", "Hi"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Form::withTiming(c.key, base, c.typed), c.want) << c.key << " " << c.typed.days;
}

// With days_since_last_job alone, 120 fills both day inputs; the months stay at their default
// until the config has a list.
TEST(MarketingSettingsForm, TimingInputsComeFromTheConfig) {
  const struct {
    Json config;
    std::string days, months, minDays;
  } cases[] = {
      {Json::object(), "7", "3,4,9,10", "60"},
      {{{"delay_days", 5}}, "5", "3,4,9,10", "60"},
      {{{"days_since_last_job", 120}}, "120", "3,4,9,10", "120"},
      {{{"months", {11, 12}}, {"days_since_last_job", 45}}, "45", "11,12", "45"},
  };
  for (const auto& c : cases) {
    const auto t = Form::timingOf(c.config);
    EXPECT_EQ(t.days, c.days) << c.config.dump();
    EXPECT_EQ(t.months, c.months) << c.config.dump();
    EXPECT_EQ(t.minDays, c.minDays) << c.config.dump();
  }
}

}  // namespace
}  // namespace app
