/*
 * Checks the formatted text against exact strings, so the expected values depend on the locale
 * data of the ICU in use as well as on the code. Some cases change the TZ and LC_ALL variables or
 * the default locale, which belong to the whole process, so a new case should name its locale or
 * set what it relies on.
 */
#include "platform/intl/intl.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace intl {
namespace {

// 2026-03-05 14:03:07 UTC, a Thursday.
const base::DateTime kWhen = base::DateTime::utc(2026, 3, 5, 14, 3, 7);

TEST(IntlDateTest, PatternsInEnglishAndSpanish) {
  struct Case {
    const char* pattern;
    const char* locale;
    const char* want;
  } cases[] = {
      {"yMMMM", "en", "March 2026"},
      {"yMMMM", "es", "marzo de 2026"},
      {"M/d h:mm a", "en", "3/5 2:03 PM"},
      {"M/d/y h:mm a", "en", "3/5/2026 2:03 PM"},
      {"EEEE, MMM d", "en", "Thursday, Mar 5"},
      {"EEEE, MMM d", "es", "jueves, mar 5"},
      {"yMMMd", "en", "Mar 5, 2026"},
      {"yMMMd", "es", "5 mar 2026"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatDate(c.pattern, kWhen, c.locale), c.want) << c.pattern << " " << c.locale;
}

TEST(IntlDateTest, LocalValuesUseTheLocalZone) {
  setenv("TZ", "America/Chicago", 1);
  // Chicago is six hours behind UTC on this date, so 14:03 becomes 8:03. The next check formats
  // the same instant as a UTC value, which must ignore TZ.
  EXPECT_EQ(formatDate("M/d h:mm a", kWhen.toLocal(), "en"), "3/5 8:03 AM");
  EXPECT_EQ(formatDate("M/d h:mm a", kWhen, "en"), "3/5 2:03 PM");
  setenv("TZ", "UTC", 1);
  setDefaultLocale("es");
  // No locale is passed and no date locale has been set here, so this goes through both fallbacks
  // to the default.
  EXPECT_EQ(formatDate("yMMMM", kWhen), "marzo de 2026");
  // The default is shared by the cases that follow, so it has to be put back.
  setDefaultLocale("en");
}

TEST(IntlNumberTest, DecimalsAndCurrency) {
  EXPECT_EQ(formatDecimal(1234.5, 2, 2, "en"), "1,234.50");
  EXPECT_EQ(formatDecimal(1234.5, 0, 2, "es"), "1.234,5");
  EXPECT_EQ(formatDecimal(2.345, 0, 2, "en"), "2.35");
  EXPECT_EQ(formatCurrency(1234.5, "USD", "en-US"), "$1,234.50");
  EXPECT_EQ(formatCurrency(-3, "USD", "en-US"), "-$3.00");
}

TEST(IntlNumberTest, CurrencyFromDecimalText) {
  struct Case {
    const char *amount, *locale, *want;
  } cases[] = {
      // As doubles 1.005 and 1234.565 lie below their halves; the texts are exact.
      {"1.005", "en-US", "$1.01"},
      {"1234.565", "en-US", "$1,234.57"},
      {"-0.125", "en-US", "-$0.13"},
      {"100", "en-US", "$100.00"},
      {"123456789012345678.25", "en-US", "$123,456,789,012,345,678.25"},
      {"1234.5", "es", "1.234,50\u00a0US$"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatCurrency(std::string_view(c.amount), "USD", c.locale), c.want) << c.amount;
  // Leading digits are not enough: the whole text has to be a number.
  EXPECT_THROW(formatCurrency(std::string_view("12abc"), "USD", "en-US"), std::invalid_argument);
}

TEST(IntlTimeAgoTest, EnglishWording) {
  const base::DateTime now = base::DateTime::utc(2026, 6, 1, 12);
  auto ago = [&](base::Duration d) { return timeAgo(now.subtract(d), now); };
  using namespace std::chrono;
  // The values sit on both sides of the limits: 44 seconds is the last whole second of "a moment",
  // 45 the first of "a minute".
  struct Case {
    base::Duration elapsed;
    const char* want;
  } cases[] = {
      {seconds(0), "a moment ago"},
      {seconds(44), "a moment ago"},
      {seconds(45), "a minute ago"},
      {seconds(89), "a minute ago"},
      {seconds(90), "2 minutes ago"},
      {minutes(44), "44 minutes ago"},
      {minutes(45), "about an hour ago"},
      {minutes(90), "2 hours ago"},
      {hours(23), "23 hours ago"},
      {hours(24), "a day ago"},
      {hours(48), "2 days ago"},
      {hours(24 * 29), "29 days ago"},
      {hours(24 * 30), "about a month ago"},
      {hours(24 * 60), "2 months ago"},
      {hours(24 * 365), "about a year ago"},
      {hours(24 * 730), "2 years ago"},
  };
  for (const auto& c : cases) EXPECT_EQ(ago(c.elapsed), c.want) << c.elapsed.count();
  // A time five hours ahead gives a negative difference, which is treated as zero.
  EXPECT_EQ(timeAgo(now.add(hours(5)), now), "a moment ago");
}

TEST(IntlLocaleTest, LanguageTagFromTheEnvironment) {
  // LC_ALL is looked up first, so the LANG of the machine running the test has no influence.
  setenv("LC_ALL", "es_MX.UTF-8", 1);
  EXPECT_EQ(currentLocaleTag(), "es-MX");
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(currentLocaleTag(), "en-US");
}

}  // namespace
}  // namespace intl
