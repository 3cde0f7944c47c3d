/*
 * Turns time-off data into numbers and readable text, keeping no balance or request state between
 * calls. Date arithmetic goes through the day numbers of civilDays, so weekday counts and service
 * years follow calendar dates and not clock time. The cost of a range is its weekday count times
 * the hours of a day, and the sentence builders share one rounding helper so their hours read
 * alike. Error text and leave names are reduced by plain string steps that return an empty string
 * when nothing usable is left.
 */
#include "app/services/time_off/pto_math.h"

#include <charconv>
#include <cmath>
#include <regex>
#include <tuple>

#include "app/services/scheduling/technician_leave_index.h"
#include "app/services/time_off/pto_service.h"
#include "app/utils/money.h"
#include "base/future.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

// Days since 1970-01-01 of a civil date, so counting never steps through clock time.
std::int64_t civilDays(int y, int m, int d) {
  // The year is counted from March, so a leap day comes last and shifts no later month: 2026-01-15
  // is handled as a day of 2025.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The offset makes 1970-01-01 day 0: era 4 and day 135080 within it give 584388 + 135080 -
  // 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t civilDays(const base::DateTime& t) {
  return civilDays(t.year(), t.month(), t.day());
}

bool isWhole(double v) {
  return std::floor(v) == v;
}

// No decimals when whole, else one; halves away from zero on the decimal value, as every
// fixed-decimal text of the app (6.25 hours read 6.3, not the binary rounding's 6.2).
std::string wholeOrTenth(double v) {
  return Money::fromDouble(v).toString(isWhole(v) ? 0 : 1);
}

}  // namespace

bool PtoMath::coversDay(const base::DateTime& start, const base::DateTime& end,
                        const base::DateTime& day) {
  // The app:: prefix picks the free function; without it the name would find this member and
  // recurse.
  return app::coversDay(start, end, day);
}

int PtoMath::weekdayCount(const base::DateTime& start, const base::DateTime& end) {
  const std::int64_t first = civilDays(start), last = civilDays(end);
  if (last < first) return 0;
  int count = 0;
  // 1970-01-01 was a Thursday: (days + 3) mod 7 is 0 on Mondays.
  for (std::int64_t d = first; d <= last; ++d)
    if ((((d + 3) % 7) + 7) % 7 < 5) ++count;
  return count;
}

double PtoMath::hoursForRange(const base::DateTime& start, const base::DateTime& end,
                              double hoursPerDay) {
  return weekdayCount(start, end) * hoursPerDay;
}

int ptoServiceYears(const base::DateTime& hiredOn, const base::DateTime& asOf) {
  const auto asOfDate = std::make_tuple(asOf.year(), asOf.month(), asOf.day());
  if (asOfDate < std::make_tuple(hiredOn.year(), hiredOn.month(), hiredOn.day())) return 0;
  int years = asOf.year() - hiredOn.year();
  // A hire day missing from this year (29 February) falls on the next day that exists.
  const std::int64_t anniversary = civilDays(asOf.year(), hiredOn.month(), 1) + hiredOn.day() - 1;
  // For a hire on 2020-02-29 the 2021 anniversary is 1 February plus 28 days, 1 March, so 28
  // February 2021 still gives 0 years.
  if (civilDays(asOf) < anniversary) --years;
  return years < 0 ? 0 : years;
}

std::string ptoHours(std::optional<double> hours) {
  if (!hours) return "0";
  return wholeOrTenth(*hours);
}

std::string ptoWholeHours(double hours) {
  return std::to_string(static_cast<long long>(std::floor(hours + 0.5)));
}

std::string ptoDateRange(const PtoRequest& request, const char* skeleton) {
  const std::string first = intl::formatDate(skeleton, request.startsOn);
  // The ends are compared by their _isoDate texts, not by their formatted labels, so the choice
  // between one label and two does not depend on the skeleton.
  if (PtoService::_isoDate(request.startsOn) == PtoService::_isoDate(request.endsOn)) return first;
  return first + " \u2013 " + intl::formatDate(skeleton, request.endsOn);
}

std::string ptoPlainReal(double value) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  std::string out(text, ec == std::errc() ? end : text);
  // A whole value such as 40 leaves to_chars as "40" and gets ".0"; text with an exponent, inf and
  // nan stay as they are.
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
  return out;
}

std::string ptoWeeksSentence(double weeks, double hoursPerDay) {
  // Five working days a week: 2 weeks of 8 hours make 80 a year and 6.7 a month. Zero or negative
  // input gives 0 hours.
  const double yearly = weeks > 0 && hoursPerDay > 0 ? 5 * weeks * hoursPerDay : 0;
  const double monthly = yearly > 0 ? yearly / 12 : 0;
  return wholeOrTenth(weeks) + " weeks is " + wholeOrTenth(yearly) + " hours a year, about " +
         wholeOrTenth(monthly) + " hours each month.";
}

std::string ptoBandSentence(const PtoServiceBand& band) {
  const std::string years = band.maxYears ? "Years " + std::to_string(band.minYears) + "\u2013" +
                                                std::to_string(*band.maxYears)
                                          : "Year " + std::to_string(band.minYears) + " and after";
  // The guard avoids a division by zero; 1 hour per 40 worked gives 1 * 2080 / 40 = 52.
  const double yearly = band.perHoursWorked > 0 && band.hoursEarned > 0
                            ? band.hoursEarned * 2080 / band.perHoursWorked
                            : 0;
  return years + " earn " + ptoPlainReal(band.hoursEarned) + " hours per " +
         ptoPlainReal(band.perHoursWorked) + " hours worked, about " + wholeOrTenth(yearly) +
         " hours a year at 2,080 hours.";
}

std::string ptoErrorMessage(const std::string& errorText) {
  // The lazy group ends at the first ", code:" and [\s\S] lets the message span lines, which a dot
  // would not.
  static const std::regex backendShape(R"(message:\s*([\s\S]*?),\s*code:)");
  static const std::regex raisedPrefix(R"(^Exception:\s*)");
  std::smatch m;
  std::string message = std::regex_search(errorText, m, backendShape)
                            ? m[1].str()
                            : std::regex_replace(errorText, raisedPrefix, "",
                                                 std::regex_constants::format_first_only);
  const auto first = message.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = message.find_last_not_of(" \t\r\n");
  return message.substr(first, last - first + 1);
}

std::string ptoErrorMessage(const std::exception_ptr& error) {
  return ptoErrorMessage(base::describeError(error));
}

// Different names can give the same key ("Sick!" and "sick" both give "sick"); nothing here checks
// for a key already in use.
std::string ptoLeaveSlug(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto first = lower.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  lower = lower.substr(first, lower.find_last_not_of(" \t\r\n") - first + 1);
  std::string key;
  for (char c : lower) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (plain)
      key += c;
    else if (key.empty() || key.back() != '_')
      key += '_';
  }
  const auto keep = [](std::string& s) {
    while (!s.empty() && s.back() == '_') s.pop_back();
  };
  keep(key);
  const auto lead = key.find_first_not_of('_');
  if (lead == std::string::npos) return "";
  key = key.substr(lead);
  // Leading underscores are gone by now, so a first character that is no letter is a digit. The
  // prefix goes on before the cut, so it counts towards the 32.
  if (!(key[0] >= 'a' && key[0] <= 'z')) key = "leave_" + key;
  if (key.size() > 32) key.resize(32);
  keep(key);
  return key;
}

}  // namespace app
