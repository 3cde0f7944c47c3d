// The pure arithmetic and sentences of time off: days of a range, what a range costs, years of
// service, the sentences that describe policies and bands, readable errors and new kind keys.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "app/services/time_off/pto_records.h"
#include "base/time.h"

namespace app {

class PtoMath {
 public:
  static bool coversDay(const base::DateTime& start, const base::DateTime& end,
                        const base::DateTime& day);
  // Monday to Friday among the calendar dates from start to end, both included.
  static int weekdayCount(const base::DateTime& start, const base::DateTime& end);
  static double hoursForRange(const base::DateTime& start, const base::DateTime& end,
                              double hoursPerDay = 8);
};

int ptoServiceYears(const base::DateTime& hiredOn, const base::DateTime& asOf);

// "0" for none, no decimals when whole, else one.
std::string ptoHours(std::optional<double> hours);
// Whole hours, a half going up.
std::string ptoWholeHours(double hours);
// A request's first day, or its first and last joined by an en dash, in the given date skeleton.
std::string ptoDateRange(const PtoRequest& request, const char* skeleton);
// The shortest text that reads back to the same value, always with a decimal point.
std::string ptoPlainReal(double value);
std::string ptoWeeksSentence(double weeks, double hoursPerDay);
std::string ptoBandSentence(const PtoServiceBand& band);

std::string ptoErrorMessage(const std::string& errorText);
std::string ptoErrorMessage(const std::exception_ptr& error);
inline std::string friendlyPtoError(const std::exception_ptr& error) {
  return ptoErrorMessage(error);
}
inline std::string friendlyPtoError(const std::string& text) {
  return ptoErrorMessage(text);
}

// The key of a new leave kind made from its name; empty when the name gives none.
std::string ptoLeaveSlug(const std::string& name);

}  // namespace app
